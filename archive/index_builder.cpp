#include "archive/index_builder.h"

#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "archive/piece_deflate.h"
#include "codecs/cipher.h"
#include "common/bytes.h"
#include "pipeline/work_pool.h"

namespace varnol {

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

size_t placeVersion2IndexRecord(uint8_t* at, const TableEntry& entry, uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, ENTRY_FILENAME_LEN);
    std::memmove(at, entry.name, nameLength);  // the name may lie where the record goes
    at[nameLength] = 0;
    uint8_t* tail = at + nameLength + 1;
    writeLe32(tail, entry.compressedLength);
    writeLe32(tail + 4, entry.alignedLength);
    writeLe32(tail + 8, entry.realLength);
    tail[12] = entry.flags;
    writeLe32(tail + 13, relativeOffset);
    return nameLength + 1 + kVersion2RecordTail;
}

void appendVersion2IndexRecord(std::vector<uint8_t>& out, const TableEntry& entry, uint32_t relativeOffset) {
    const size_t start = out.size();
    out.resize(start + strnlen(entry.name, ENTRY_FILENAME_LEN) + 1 + kVersion2RecordTail);
    placeVersion2IndexRecord(out.data() + start, entry, relativeOffset);
}

struct IndexDeflater {
    z_stream stream{};
    bool ready = false;
    // Aside: the thread that deflates the chunks handed to it, in order; it
    // alone touches the stream and failedAside until it is joined. Each
    // chunk's output is its own, taken in order by the builder's thread once
    // the thread aside is done with it.
    std::unique_ptr<WorkPool> aside;
    bool failedAside = false;
    struct Output {
        std::vector<uint8_t> bytes;
        bool done = false;
    };
    std::deque<std::shared_ptr<Output>> outputs;
    std::mutex mutex;
    std::condition_variable outputDone;
    ~IndexDeflater() {
        aside.reset();  // finishes and joins first: the stream is still in use until then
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

// Hands length bytes to the stream (and the end of the stream, when last) and
// appends what comes out to block. False when zlib refuses.
bool deflateChunk(z_stream& stream, const uint8_t* bytes, size_t length, bool last, std::vector<uint8_t>& block) {
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    uint8_t out[kIndexChunk];
    int result = Z_OK;
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) return false;
        block.insert(block.end(), out, out + (sizeof out - stream.avail_out));
    } while (stream.avail_out == 0);
    return stream.avail_in == 0 && (!last || result == Z_STREAM_END);
}

// Hands bytes of the stream on, on the builder's thread: to the spill (the
// builder fails when it refuses), or behind the stream in the block.
void takeStream(IndexBuilder& builder, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || builder.failed) return;
    if (!builder.spill) {
        builder.block.insert(builder.block.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!builder.spill(bytes.data(), bytes.size())) {
        builder.failed = true;
        return;
    }
    builder.spilled += bytes.size();
}

// Takes the outputs of the chunks deflated aside, in order, until at most
// waiting are left (waiting for those not done yet).
void takeOutputs(IndexBuilder& builder, size_t waiting) {
    IndexDeflater& deflater = *builder.deflater;
    while (deflater.outputs.size() > waiting) {
        std::shared_ptr<IndexDeflater::Output> output = deflater.outputs.front();
        {
            std::unique_lock<std::mutex> lock(deflater.mutex);
            deflater.outputDone.wait(lock, [&output] { return output->done; });
        }
        deflater.outputs.pop_front();
        takeStream(builder, output->bytes);
    }
}

// Chunks whose output the builder's thread leaves waiting before it takes
// it: as many as may wait for the thread aside, so that it rarely waits.
constexpr size_t kChunksWaiting = 16;

// Hands the gathered records to the stream (all of it, and the end of the
// stream, when last): here, or to the thread aside, whose output for the
// chunk is taken a few chunks later.
void deflateRecords(IndexBuilder& builder, bool last) {
    IndexDeflater& deflater = *builder.deflater;
    if (!deflater.aside) {
        if (!deflateChunk(deflater.stream, builder.raw.data(), builder.raw.size(), last, builder.block)) {
            builder.failed = true;
        }
        builder.raw.clear();
        if (builder.spill) {
            // The block holds only this chunk's output: on to the spill.
            std::vector<uint8_t> out;
            out.swap(builder.block);
            takeStream(builder, out);
        }
        return;
    }
    auto chunk = std::make_shared<std::vector<uint8_t>>();
    chunk->reserve(kIndexChunk + kLongestRecord);
    chunk->swap(builder.raw);
    auto output = std::make_shared<IndexDeflater::Output>();
    deflater.outputs.push_back(output);
    deflater.aside->submit([&deflater, chunk, output, last] {
        if (!deflater.failedAside &&
            !deflateChunk(deflater.stream, chunk->data(), chunk->size(), last, output->bytes)) {
            deflater.failedAside = true;
        }
        std::lock_guard<std::mutex> lock(deflater.mutex);
        output->done = true;
        deflater.outputDone.notify_all();
    });
    takeOutputs(builder, kChunksWaiting);
}

// Waits for the thread aside to finish its chunks, and takes its verdict.
void joinAside(IndexBuilder& builder) {
    if (!builder.deflater || !builder.deflater->aside) return;
    builder.deflater->aside.reset();
    if (builder.deflater->failedAside) builder.failed = true;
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
    builder.deflater.reset();  // a stream still deflating aside ends first
    builder.family = family;
    builder.deflate = deflate;
    builder.count = 0;
    builder.rawLength = 0;
    builder.failed = false;
    builder.raw.clear();
    builder.block.clear();
    if (family == kVersion1Family) {
        // Every record is held until the end.
        if (expectedRawLength <= SIZE_MAX) builder.raw.reserve(static_cast<size_t>(expectedRawLength));
        return;
    }
    // Room for a chunk and its last record; the block's room is only
    // address space until the stream fills it (with a spill, the block holds
    // only what a chunk gives before it is spilled).
    builder.raw.reserve(kIndexChunk + kLongestRecord);
    if (!builder.spill) {
        if (expectedRawLength <= UINT32_MAX) {
            builder.block.reserve(kVersion2IndexHead + compressBound(static_cast<uLong>(expectedRawLength)));
        }
        builder.block.resize(kVersion2IndexHead);
    }
    builder.deflater = std::make_unique<IndexDeflater>();
    builder.deflater->ready = deflateInit(&builder.deflater->stream, Z_DEFAULT_COMPRESSION) == Z_OK;
    builder.failed = !builder.deflater->ready;
    builder.spilled = 0;
    // A second thread only where a second core can run it; a few chunks may
    // wait for it.
    if (deflate == IndexDeflate::oneStreamAside && !builder.failed && threadsToUse(0) > 1) {
        builder.deflater->aside = std::make_unique<WorkPool>(1, kChunksWaiting);
        if (builder.deflater->aside->workers() == 0) builder.deflater->aside.reset();
    }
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
    if (builder.family == kVersion1Family) return;
    if (builder.failed) {
        builder.raw.clear();  // the index is lost already: nothing more is held for it
        return;
    }
    if (builder.raw.size() < kIndexChunk) return;
    deflateRecords(builder, false);
}

bool finishIndex(IndexBuilder& builder, std::vector<uint8_t>& block) {
    block.clear();
    if (builder.family == kVersion1Family) {
        block.swap(builder.raw);
        return true;
    }
    if (!builder.failed) deflateRecords(builder, true);
    joinAside(builder);
    if (builder.deflater) takeOutputs(builder, 0);
    if (builder.failed) return false;
    if (builder.spill) {
        // The block is the two lengths alone; the stream went to the spill.
        builder.block.resize(kVersion2IndexHead);
        builder.block.shrink_to_fit();
        if (!writeVersion2Lengths(builder.block.data(), builder.spilled, builder.rawLength)) return false;
        block.swap(builder.block);
        return true;
    }
    const uint64_t compressedLength = builder.block.size() - kVersion2IndexHead;
    if (!writeVersion2Lengths(builder.block.data(), compressedLength, builder.rawLength)) return false;
    block.swap(builder.block);
    return true;
}

void Version2RecordRewriter::rewrite(const TableEntry& entry) {
    // The table's names lie in an inflated index that is memory of this
    // program's own, not constant.
    if (first_ == nullptr) first_ = at_ = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(entry.name));
    at_ += placeVersion2IndexRecord(at_, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
}

namespace {

// The two lengths put in front of the deflated records' parts.
bool frameVersion2Index(size_t length, std::vector<std::vector<uint8_t>>& parts) {
    uint64_t compressedLength = 0;
    for (const std::vector<uint8_t>& part : parts) compressedLength += part.size();
    uint8_t head[kVersion2IndexHead];
    try {
        // The lengths go in front of the first part, which is small (the
        // stream's header) unless it is the whole stream of one piece.
        if (writeVersion2Lengths(head, compressedLength, length)) {
            parts.front().insert(parts.front().begin(), head, head + kVersion2IndexHead);
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    parts.clear();
    return false;
}

}  // namespace

bool deflateVersion2Index(const uint8_t* records, size_t length, std::vector<std::vector<uint8_t>>& parts) {
    return deflateInParts(records, length, parts) && frameVersion2Index(length, parts);
}

bool deflateVersion2IndexReleasing(uint8_t* records, size_t length, std::vector<std::vector<uint8_t>>& parts) {
    return deflateInPartsReleasing(records, length, parts) && frameVersion2Index(length, parts);
}

void indexHeaderFields(uint8_t fields[kIndexFieldsLength], uint32_t family, uint32_t indexOffset, uint32_t count,
                       uint32_t version2CountBias) {
    const uint32_t countBias =
        family == kVersion1Family ? (count + 7) * kVersion1CountBiasFactor : version2CountBias;
    writeLe32(fields, indexOffset);
    writeLe32(fields + 4, countBias);
    writeLe32(fields + 8, countBias + count + 7);
}

}  // namespace varnol
