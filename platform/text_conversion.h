// A converter from EUC-KR to UTF-8 that stays open across calls, for
// converting many short names quickly (labels of a large tree).
#pragma once

#include <string>

namespace platform {

class EucKrToUtf8 {
public:
    EucKrToUtf8();
    EucKrToUtf8(const EucKrToUtf8&) = delete;
    EucKrToUtf8& operator=(const EucKrToUtf8&) = delete;
    ~EucKrToUtf8();
    // False when the text is not valid EUC-KR (utf8 is then unspecified).
    bool convert(const std::string& eucKr, std::string& utf8);

private:
    void* descriptor_;
};

}  // namespace platform
