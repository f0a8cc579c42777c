// A whole archive image read with a version-2 index: the header, the
// compressed index and its records, and every entry's data (plain or
// enciphered by its flags).
#include "archive_harness.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image = withVersion(data, size, 0x200);
    ArchiveKind kind;
    kind.recognised = true;
    kind.version = 0x200;
    readWholeArchive(image.data(), image.size(), kind);
    return 0;
}
