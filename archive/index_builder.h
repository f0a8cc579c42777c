// The index of a GRF/GPF archive, built record by record: the one place that
// knows the records of both index versions, how long they are, how a
// version-2 index is framed, and which header fields point to an index. The
// writer of new archives, the in-place updater and the repack all build their
// index here, so the three write the very same records for the same entries.
//
// Sizes, as they appear in the file:
//   version-1 record  4 (length field L) + 2 (mark) + n (coded name, L - 6)
//                     + 21 (a zero word, three lengths, flags, offset)
//                     = n + 27, where n is the name and its zero rounded up
//                     to whole 8-byte blocks, with one more block when they
//                     fill their last block exactly;
//   version-2 record  the name, its zero, then 17 (three lengths, flags,
//                     offset);
//   version-1 index   the records back to back, up to the end of the file;
//   version-2 index   8 (compressed length, raw length) + the zlib stream of
//                     the records.
//
// Records are written with the flags the entry holds: a directory of the
// entry table (flags 2) is written with 2 in both versions, which version-1
// readers take for a directory as they take 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/entry_table.h"
#include "archive/grf_format.h"

namespace varnol {

// A version-1 record starts with its length field and its mark.
constexpr size_t kVersion1RecordHead = 6;

// Bytes of the record of an entry in an index of the family.
uint64_t indexRecordLength(uint32_t family, const TableEntry& entry);

// Index records as this system writes them; relativeOffset counts from the end
// of the header.
void appendVersion1IndexRecord(std::vector<uint8_t>& out, const TableEntry& entry, uint32_t relativeOffset);
void appendVersion2IndexRecord(std::vector<uint8_t>& out, const TableEntry& entry, uint32_t relativeOffset);
// The version-2 record written at `at`; its length. The entry's name may lie
// at `at` or anywhere behind it (it is moved), so the records of an
// inflated index can be rewritten where they lie, front to back.
size_t placeVersion2IndexRecord(uint8_t* at, const TableEntry& entry, uint32_t relativeOffset);

// How a version-2 index is deflated, both at zlib's default level.
enum class IndexDeflate {
    // As the records come, a chunk at a time, so the raw index is never held
    // whole; the stream is byte for byte the one zlib's compress makes of all
    // the records at once (deflate's output does not depend on how its input
    // is cut). The writer uses it.
    oneStream,
    // The same stream, deflated on a second thread while the records are
    // still being gathered (on a machine of one core, as oneStream). The
    // in-place updater uses it: its index is deflated while it places data.
    oneStreamAside,
};

// The zlib stream of a version-2 index being built (index_builder.cpp).
struct IndexDeflater;

// Where a version-2 index may put its stream instead of holding it: called
// on the builder's thread with the stream's bytes in order, as they come
// (deflated aside: a few chunks behind the records). False stops the index:
// finishIndex then fails.
using IndexSpill = std::function<bool(const uint8_t* bytes, size_t length)>;

struct IndexBuilder {
    IndexBuilder();
    ~IndexBuilder();
    IndexBuilder(const IndexBuilder&) = delete;
    IndexBuilder& operator=(const IndexBuilder&) = delete;

    uint32_t family = 0;
    IndexDeflate deflate = IndexDeflate::oneStream;
    uint32_t count = 0;          // records added
    uint64_t rawLength = 0;      // bytes of the records added
    std::vector<uint8_t> raw;    // version 1: every record; else those not deflated yet
    std::vector<uint8_t> block;  // one stream: room for the two lengths, then the stream so far
    std::unique_ptr<IndexDeflater> deflater;
    bool failed = false;         // zlib refused (or the spill did): finishIndex fails
    IndexSpill spill;            // set before beginIndex: the stream goes there, not to block
    uint64_t spilled = 0;        // bytes of the stream handed to spill
};

// Starts an index for the family. expectedRawLength (may be 0; the sum of
// indexRecordLength over the entries to come) sizes the buffers.
void beginIndex(IndexBuilder& builder, uint32_t family, uint64_t expectedRawLength,
                IndexDeflate deflate = IndexDeflate::oneStream);
void addIndexRecord(IndexBuilder& builder, const TableEntry& entry, uint32_t relativeOffset);
// The block to write where the index goes: version 1 the records; version 2
// the compressed length, the raw length and the compressed records (with a
// spill, only the two lengths: the stream went to the spill). False when
// compression or the spill fails or a length does not fit its 32-bit field.
bool finishIndex(IndexBuilder& builder, std::vector<uint8_t>& block);

// Rewrites the records of a version-2 table loaded in stored order (its names
// lie in the inflated index the table keeps, in order) where they lie, one
// entry at a time in table order, with the entries' offsets, which are
// absolute: each goes where the one before it ended, so it stays or moves
// towards the front (where entries were left out of the table) and never
// onto a record still to come. An entry's name is no longer its own once it
// is rewritten.
class Version2RecordRewriter {
public:
    void rewrite(const TableEntry& entry);
    // Where the records rewritten so far start (null before the first) and
    // their length.
    uint8_t* records() const { return first_; }
    size_t length() const { return static_cast<size_t>(at_ - first_); }

private:
    uint8_t* first_ = nullptr;
    uint8_t* at_ = nullptr;
};
// The block of a version-2 index whose records lie back to back at records,
// in parts that are written one after the other (archive/piece_deflate.h):
// the two lengths and the records deflated in pieces on every core (one
// ordinary zlib stream, compress()'s own while the records fit in one
// piece). The releasing form hands the records' pages back to the system as
// they are deflated, for a caller that is done with them. False when zlib or
// memory fails or a length does not fit its field.
bool deflateVersion2Index(const uint8_t* records, size_t length, std::vector<std::vector<uint8_t>>& parts);
bool deflateVersion2IndexReleasing(uint8_t* records, size_t length, std::vector<std::vector<uint8_t>>& parts);

// Header bytes 30 to 41 (index offset, count bias, count field) for an index
// of count entries at indexOffset (relative to the end of the header).
// Version 1 derives the bias from the count, (count + 7) * 1984; version 2
// keeps the bias given (0 for a new archive). The count field is the bias +
// count + 7.
void indexHeaderFields(uint8_t fields[kIndexFieldsLength], uint32_t family, uint32_t indexOffset, uint32_t count,
                       uint32_t version2CountBias);

}  // namespace varnol
