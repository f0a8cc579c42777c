// A whole PAK archive image: the trailer, the index with names as stored,
// and every entry's LZSS data.
#include "archive_harness.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveKind kind;
    kind.recognised = true;
    kind.version = kPakVersion;
    readWholeArchive(data, size, kind);
    return 0;
}
