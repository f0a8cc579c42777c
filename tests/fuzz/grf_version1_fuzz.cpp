// A whole archive image read with a version-1 index: the header, the index
// records with their coded names, and every entry's enciphered data.
#include "archive_harness.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image = withVersion(data, size, 0x103);
    ArchiveKind kind;
    kind.recognised = true;
    kind.version = 0x103;
    readWholeArchive(image.data(), image.size(), kind);
    return 0;
}
