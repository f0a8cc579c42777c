#include "archive/index_builder.h"

#include <zlib.h>

#include <cstring>

#include "archive/piece_deflate.h"
#include "codecs/cipher.h"
#include "common/bytes.h"

uint64_t indexRecordLength(uint32_t family, const TableEntry& entry) {
    const size_t nameLength = strnlen(entry.name, ENTRY_FILENAME_LEN);
    if (family == kVersion1Family) {
        return kVersion1RecordHead + encodedEntryNameLength(nameLength) + kVersion1RecordTail;
    }
    return nameLength + 1 + kVersion2RecordTail;
}

void appendVersion1IndexRecord(std::vector<uint8_t>& out, const TableEntry& entry, uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, ENTRY_FILENAME_LEN);
    const size_t n = encodedEntryNameLength(nameLength);
    const size_t start = out.size();
    out.resize(start + kVersion1RecordHead + n + kVersion1RecordTail, 0);
    uint8_t* record = out.data() + start;
    writeLe32(record, static_cast<uint32_t>(n + kVersion1RecordHead));
    writeLe16(record + 4, kVersion1RecordMark);
    std::memcpy(record + kVersion1RecordHead, entry.name, nameLength);
    encodeEntryName(record + kVersion1RecordHead, n);
    uint8_t* tail = record + kVersion1RecordHead + n;  // four zero bytes come first
    writeLe32(tail + 4, entry.compressedLength + entry.realLength + kVersion1LengthBias);
    writeLe32(tail + 8, entry.alignedLength + kVersion1AlignedBias);
    writeLe32(tail + 12, entry.realLength);
    tail[16] = entry.flags;
    writeLe32(tail + 17, relativeOffset);
}

void appendVersion2IndexRecord(std::vector<uint8_t>& out, const TableEntry& entry, uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, ENTRY_FILENAME_LEN);
    const size_t start = out.size();
    out.resize(start + nameLength + 1 + kVersion2RecordTail, 0);
    uint8_t* record = out.data() + start;
    std::memcpy(record, entry.name, nameLength);
    uint8_t* tail = record + nameLength + 1;
    writeLe32(tail, entry.compressedLength);
    writeLe32(tail + 4, entry.alignedLength);
    writeLe32(tail + 8, entry.realLength);
    tail[12] = entry.flags;
    writeLe32(tail + 13, relativeOffset);
}

struct IndexDeflater {
    z_stream stream{};
    bool ready = false;
    ~IndexDeflater() {
        if (ready) deflateEnd(&stream);
    }
};

IndexBuilder::IndexBuilder() = default;
IndexBuilder::~IndexBuilder() = default;

namespace {

// Records are handed to zlib in chunks of about this many bytes.
constexpr size_t kIndexChunk = 1 << 16;
// The longest version-2 record: a chunk's buffer holds the chunk and the
// record that passes its end.
constexpr size_t kLongestRecord = kMaxEntryNameLength + 1 + kVersion2RecordTail;

bool streaming(const IndexBuilder& builder) {
    return builder.family != kVersion1Family && builder.deflate == IndexDeflate::oneStream;
}

// Hands the gathered records to the stream (all of it, and the end of the
// stream, when last) and appends what comes out to the block.
void deflateRecords(IndexBuilder& builder, bool last) {
    z_stream& stream = builder.deflater->stream;
    stream.next_in = builder.raw.data();
    stream.avail_in = static_cast<uInt>(builder.raw.size());
    uint8_t out[kIndexChunk];
    int result = Z_OK;
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
            builder.failed = true;
            return;
        }
        builder.block.insert(builder.block.end(), out, out + (sizeof out - stream.avail_out));
    } while (stream.avail_out == 0);
    if (stream.avail_in != 0 || (last && result != Z_STREAM_END)) builder.failed = true;
    builder.raw.clear();
}

// The two lengths in front of a version-2 index's stream; false when either
// does not fit its field.
bool writeVersion2Lengths(uint8_t head[kVersion2IndexHead], uint64_t compressedLength, uint64_t rawLength) {
    if (compressedLength > UINT32_MAX || rawLength > UINT32_MAX) return false;
    writeLe32(head, static_cast<uint32_t>(compressedLength));
    writeLe32(head + 4, static_cast<uint32_t>(rawLength));
    return true;
}

}  // namespace

void beginIndex(IndexBuilder& builder, uint32_t family, uint64_t expectedRawLength, IndexDeflate deflate) {
    builder.family = family;
    builder.deflate = deflate;
    builder.count = 0;
    builder.rawLength = 0;
    builder.failed = false;
    builder.raw.clear();
    builder.block.clear();
    builder.deflater.reset();
    if (!streaming(builder)) {
        // Every record is held until the end.
        if (expectedRawLength <= SIZE_MAX) builder.raw.reserve(static_cast<size_t>(expectedRawLength));
        return;
    }
    // Room for a chunk and its last record; the block's room is only
    // address space until the stream fills it.
    builder.raw.reserve(kIndexChunk + kLongestRecord);
    if (expectedRawLength <= UINT32_MAX) {
        builder.block.reserve(kVersion2IndexHead + compressBound(static_cast<uLong>(expectedRawLength)));
    }
    builder.block.resize(kVersion2IndexHead);
    builder.deflater = std::make_unique<IndexDeflater>();
    builder.deflater->ready = deflateInit(&builder.deflater->stream, Z_DEFAULT_COMPRESSION) == Z_OK;
    builder.failed = !builder.deflater->ready;
}

void addIndexRecord(IndexBuilder& builder, const TableEntry& entry, uint32_t relativeOffset) {
    const size_t before = builder.raw.size();
    if (builder.family == kVersion1Family) {
        appendVersion1IndexRecord(builder.raw, entry, relativeOffset);
    } else {
        appendVersion2IndexRecord(builder.raw, entry, relativeOffset);
    }
    builder.rawLength += builder.raw.size() - before;
    ++builder.count;
    if (streaming(builder) && builder.raw.size() >= kIndexChunk && !builder.failed) deflateRecords(builder, false);
}

bool finishIndex(IndexBuilder& builder, std::vector<uint8_t>& block) {
    block.clear();
    if (builder.family == kVersion1Family) {
        block.swap(builder.raw);
        return true;
    }
    if (streaming(builder)) {
        if (!builder.failed) deflateRecords(builder, true);
        if (builder.failed) return false;
        const uint64_t compressedLength = builder.block.size() - kVersion2IndexHead;
        if (!writeVersion2Lengths(builder.block.data(), compressedLength, builder.rawLength)) return false;
        block.swap(builder.block);
        return true;
    }
    std::vector<uint8_t> stream;
    if (builder.rawLength > UINT32_MAX || !deflateInPieces(builder.raw.data(), builder.raw.size(), stream)) {
        return false;
    }
    block.resize(kVersion2IndexHead + stream.size());
    if (!writeVersion2Lengths(block.data(), stream.size(), builder.rawLength)) {
        block.clear();
        return false;
    }
    std::memcpy(block.data() + kVersion2IndexHead, stream.data(), stream.size());
    builder.raw = std::vector<uint8_t>();
    return true;
}

void indexHeaderFields(uint8_t fields[12], uint32_t family, uint32_t indexOffset, uint32_t count,
                       uint32_t version2CountBias) {
    const uint32_t countBias =
        family == kVersion1Family ? (count + 7) * kVersion1CountBiasFactor : version2CountBias;
    writeLe32(fields, indexOffset);
    writeLe32(fields + 4, countBias);
    writeLe32(fields + 8, countBias + count + 7);
}
