// Writes the bundled sample archive: a few small text files of our own under
// Korean directory and file names, stored as EUC-KR as real archives do.
//
//   make_sample_archive OUTPUT [VERSION]     (VERSION 0x200 by default)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "codecs/charset.h"

namespace {

struct SampleFile {
    const char* name;  // UTF-8 here; converted to EUC-KR for the archive
    const char* text;
};

const SampleFile kSampleFiles[] = {
    {"data\\readme.txt",
     "This sample archive was written by make_sample_archive for the README's first command.\n"},
    {"data\\텍스트\\안녕하세요.txt", "Hello from a file whose name is Korean.\n"},
    {"data\\텍스트\\목록.txt", "1 sword\n2 shield\n3 potion\n"},
    {"data\\스프라이트\\몬스터\\설명.txt",
     "A directory tree two levels deep, every level named in Hangul.\n"},
    {"data\\sprite\\notes.act", "Not a real animation: an entry with a special extension.\n"},
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("usage: %s OUTPUT [VERSION]\n", argv[0]);
        return 2;
    }
    const uint16_t version = static_cast<uint16_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0x200);
    ArchiveSet writer;
    if (!writer.createArchive(argv[1], version)) {
        std::printf("can not create %s.\n", argv[1]);
        return 1;
    }
    for (const SampleFile& file : kSampleFiles) {
        const std::string utf8 = file.name;
        std::vector<char> eucKr(utf8.size() + 1);
        if (utf8ToEucKr(eucKr.data(), eucKr.size(), utf8.c_str(), utf8.size()) != 0) {
            std::printf("can not convert %s to EUC-KR.\n", file.name);
            return 1;
        }
        const std::string text = file.text;
        if (!writer.addFile(eucKr.data(), reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()))) {
            return 1;
        }
    }
    return writer.finishArchive() ? 0 : 1;
}
