// A whole headerless archive image: the trailer, the index with
// nibble-swapped names, and every entry's LZSS data. The image is also
// probed as the reader would, since its last byte decides what it is.
#include "archive_harness.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    probeArchive(memorySource(data, size), false);
    ArchiveKind kind;
    kind.recognised = true;
    kind.version = kHeaderlessVersion;
    readWholeArchive(data, size, kind);
    return 0;
}
