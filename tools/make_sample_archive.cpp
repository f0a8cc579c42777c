// Writes the bundled sample archive: a few small text files of our own under
// Korean directory and file names, and a small cast of characters drawn here
// (sprites, animations and their sounds), all stored under EUC-KR names as
// real archives are.
//
//   make_sample_archive OUTPUT [VERSION]     (VERSION 0x200 by default)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "tools/sample_art/cast.h"

namespace varnol {

namespace {

struct SampleText {
    const char* name;  // UTF-8 here; converted to EUC-KR for the archive
    const char* text;
};

const SampleText kSampleTexts[] = {
    {"data\\readme.txt",
     "This sample archive was written by make_sample_archive for the README's first command.\n"},
    {"data\\텍스트\\안녕하세요.txt", "Hello from a file whose name is Korean.\n"},
    {"data\\텍스트\\목록.txt", "1 sword\n2 shield\n3 potion\n"},
    {"data\\스프라이트\\몬스터\\설명.txt",
     "A directory tree two levels deep, every level named in Hangul.\n"},
    {"data\\sprite\\notes.act", "Not a real animation: an entry with a special extension.\n"},
};

bool addFile(ArchiveSet& writer, const std::string& utf8Name, const uint8_t* data, size_t length) {
    std::vector<char> eucKr(utf8Name.size() + 1);
    if (utf8ToEucKr(eucKr.data(), eucKr.size(), utf8Name.c_str(), utf8Name.size()) != 0) {
        std::printf("can not convert %s to EUC-KR.\n", utf8Name.c_str());
        return false;
    }
    return writer.addFile(eucKr.data(), data, static_cast<uint32_t>(length));
}

}  // namespace

}  // namespace varnol

using namespace varnol;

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
    for (const SampleText& file : kSampleTexts) {
        const std::string text = file.text;
        if (!addFile(writer, file.name, reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 1;
    }
    for (const sample_art::SampleFile& file : sample_art::sampleCast()) {
        if (!addFile(writer, file.name, file.bytes.data(), file.bytes.size())) return 1;
    }
    return writer.finishArchive() ? 0 : 1;
}
