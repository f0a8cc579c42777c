#include "extraction/file_names.h"

#include <vector>

#include "codecs/charset.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// Converts through a buffer sized for the longest result the input can give.
bool convertName(int (*convert)(char*, size_t, const char*, size_t), const std::string& in, std::string& out,
                 size_t factor) {
    std::vector<char> buffer(in.size() * factor + 4);
    if (convert(buffer.data(), buffer.size(), in.data(), in.size()) != 0) return false;
    out.assign(buffer.data());
    return true;
}

}  // namespace

bool nativeNameFromEucKr(const std::string& eucKr, std::string& native) {
    // A two-byte EUC-KR character becomes at most three UTF-8 bytes.
    return convertName(eucKrToUtf8, eucKr, native, 2);
}

bool eucKrFromNativeName(const std::string& native, std::string& eucKr) {
    return convertName(utf8ToEucKr, native, eucKr, 1);
}

std::string numberedFileName(int number, const std::string& entryName) {
    std::string result = std::to_string(number);
    result.append(entryName, entryName.size() > 4 ? entryName.size() - 4 : 0, std::string::npos);
    for (char& c : result) {
        if (platform::isPathSeparator(c)) c = '_';
    }
    return result;
}

}  // namespace varnol
