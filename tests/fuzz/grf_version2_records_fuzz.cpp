// A version-2 archive whose index records come straight from the input, so
// that mutations reach the records instead of breaking the compressed
// stream: the input is a 4-byte length n, n bytes of data area, then the raw
// index records. The harness compresses the records into an archive image
// (header, data area, index) and reads it whole.
#include <zlib.h>

#include "archive_harness.h"
#include "common/bytes.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t dataArea = std::min<size_t>(readLe32(data), size - 4);
    const uint8_t* records = data + 4 + dataArea;
    const size_t recordsLength = size - 4 - dataArea;
    uLongf compressedLength = compressBound(recordsLength);
    std::vector<uint8_t> image(46 + dataArea + 8 + compressedLength);
    if (compress2(image.data() + 46 + dataArea + 8, &compressedLength, records, recordsLength, 1) != Z_OK) return 0;
    image.resize(46 + dataArea + 8 + compressedLength);
    GrfHeader header;
    header.indexOffset = static_cast<uint32_t>(dataArea);
    header.countField = 7;
    header.version = 0x200;
    formatGrfHeader(image.data(), header);
    std::copy(data + 4, data + 4 + dataArea, image.begin() + 46);
    writeLe32(image.data() + 46 + dataArea, static_cast<uint32_t>(compressedLength));
    writeLe32(image.data() + 46 + dataArea + 4, static_cast<uint32_t>(recordsLength));
    ArchiveKind kind;
    kind.recognised = true;
    kind.version = 0x200;
    readWholeArchive(image.data(), image.size(), kind);
    return 0;
}
