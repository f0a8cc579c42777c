/*
 * Turns a file's bytes into an entry's stored form and builds the record describing it. The
 * lengths from encodeEntryData and the flags from placedFileFlags are what placedEntry takes. No
 * state is kept between calls.
 */
#include "archive/grf_writer.h"

#include <zlib.h>

#include <cstring>

#include "codecs/cipher.h"

namespace varnol {

bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength) {
    uLongf bound = compressBound(length);
    out.resize(bound + 8);
    // compress overwrites bound with the bytes produced; the limit keeps the narrowing below
    // lossless.
    if (compress(out.data(), &bound, data, length) != Z_OK || bound > UINT32_MAX - 8) return false;
    compressedLength = static_cast<uint32_t>(bound);
    if (family != kVersion1Family) {
        alignedLength = compressedLength;
        out.resize(alignedLength);
        return true;
    }
    alignedLength = version1AlignedLength(compressedLength);
    out.resize(alignedLength);
    // A reused out may still hold old bytes here, since resize clears only what it adds.
    std::memset(out.data() + compressedLength, 0, alignedLength - compressedLength);
    // The digits are counted on the compressed length, before padding; 0 selects leading blocks
    // only.
    const int digits = hasLeadingBlocksExtension(name) ? 0 : decimalDigits(compressedLength);
    encryptEntryData(out.data(), alignedLength, digits == 0, digits);
    return true;
}

ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset) {
    ArchiveEntry entry;
    // strncpy writes no terminator for a name cut at the limit, so this zeroing supplies it.
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.name, name, kMaxEntryNameLength);
    entry.compressedLength = compressedLength;
    entry.alignedLength = alignedLength;
    entry.realLength = realLength;
    entry.flags = flags;
    entry.offset = offset;
    return entry;
}

uint8_t placedFileFlags(uint32_t family, const char* name, Placement placement) {
    if (family != kVersion1Family || placement == Placement::newArchive) return kPlainFlags;
    return hasLeadingBlocksExtension(name) ? kLeadingBlocksFlags : kVersion1MixedFlags;
}

}  // namespace varnol
