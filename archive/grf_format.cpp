/*
 * Converts the archive header between bytes and fields, and works out how an entry's data is
 * enciphered. Both cipher functions reduce the version to its family, so 0x0102 and 0x0103 act
 * alike. isEnciphered tells whether a cipher applies at all; entryCipherCycle picks the mode
 * without checking that.
 */
#include "archive/grf_format.h"

#include <cstring>

#include "codecs/cipher.h"
#include "common/bytes.h"

namespace varnol {

bool hasArchiveMagic(const uint8_t* bytes, size_t length) {
    return length >= kMagicLength && std::memcmp(bytes, kArchiveMagic, kMagicLength) == 0;
}

// Does not check the magic, which is left to hasArchiveMagic; all 46 bytes must be readable.
GrfHeader parseGrfHeader(const uint8_t bytes[kHeaderSize]) {
    GrfHeader header;
    header.indexOffset = readLe32(bytes + kIndexOffsetField);
    header.countBias = readLe32(bytes + kCountBiasField);
    header.countField = readLe32(bytes + kCountField);
    header.version = readLe32(bytes + kVersionField);
    return header;
}

void formatGrfHeader(uint8_t bytes[kHeaderSize], const GrfHeader& header) {
    std::memcpy(bytes, kArchiveMagic, kMagicLength);
    // Bytes 15 to 29; with the magic before and the four fields after, every header byte is set.
    for (uint8_t i = 0; i < 15; ++i) bytes[kMagicLength + i] = i;  // the reserved bytes
    writeLe32(bytes + kIndexOffsetField, header.indexOffset);
    writeLe32(bytes + kCountBiasField, header.countBias);
    writeLe32(bytes + kCountField, header.countField);
    writeLe32(bytes + kVersionField, header.version);
}

int entryCipherCycle(const TableEntry& entry, int32_t version) {
    const uint32_t family = versionFamily(static_cast<uint32_t>(version));
    // The name field may be full; never look past it.
    if (family == kVersion1Family && hasLeadingBlocksExtension(entry.name, ENTRY_FILENAME_LEN)) return 0;
    if (family == kVersion2Family && entry.flags == kLeadingBlocksFlags) return 0;
    return decimalDigits(entry.compressedLength);
}

bool isEnciphered(const TableEntry& entry, int32_t version) {
    return entry.flags != kPlainFlags || versionFamily(static_cast<uint32_t>(version)) == kVersion1Family;
}

}  // namespace varnol
