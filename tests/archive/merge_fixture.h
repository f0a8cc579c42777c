// Helpers for the in-place update tests: archives laid out by hand (gaps,
// overlapping entries, indexes anywhere), the expected bytes of updated files,
// and a reference updater that places every entry the plain way: the free
// room looked up in a map of the occupied bytes and the table re-sorted for
// every placement. The fast updater must write exactly the same bytes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "codecs/cipher.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "common/bytes.h"
#include "archive_fixture.h"

namespace varnol::mergefx {

using ::varnol::Bytes;
using ScratchDir = ::varnol::TempDir;

inline Bytes readFile(const std::string& path) { return readFileBytes(path); }
inline void writeFile(const std::string& path, const Bytes& bytes) { writeFileBytes(path, bytes); }
inline Bytes textBytes(const std::string& text) { return bytesOf(text); }

inline uint32_t familyOf(uint32_t version) { return version & 0xFF00; }

// The stored form of data as the updater and the writer produce it.
struct Encoded {
    Bytes stored;
    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    uint32_t realLength = 0;
};

inline Encoded encode(const std::string& name, const Bytes& data, uint32_t family) {
    Encoded e;
    uint32_t c = 0;
    uint32_t a = 0;
    EXPECT_TRUE(encodeEntryData(name.c_str(), data.data(), static_cast<uint32_t>(data.size()), family, e.stored, c, a));
    e.compressedLength = c;
    e.alignedLength = a;
    e.realLength = static_cast<uint32_t>(data.size());
    e.stored.resize(a);
    return e;
}

inline ArchiveEntry record(const std::string& name, uint32_t offset, uint32_t compressedLength,
                           uint32_t alignedLength, uint32_t realLength, uint8_t flags) {
    ArchiveEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.name, name.c_str(), kMaxEntryNameLength);
    entry.compressedLength = compressedLength;
    entry.alignedLength = alignedLength;
    entry.realLength = realLength;
    entry.flags = flags;
    entry.offset = offset;
    return entry;
}

inline ArchiveEntry record(const std::string& name, uint32_t offset, const Encoded& e, uint8_t flags) {
    return record(name, offset, e.compressedLength, e.alignedLength, e.realLength, flags);
}

// One entry of a hand-laid archive: its index record (absolute offset) and
// the bytes put at that offset (empty for directories).
struct Placed {
    ArchiveEntry entry;
    Bytes stored;
};

inline uint32_t endOf(const Placed& placed) { return placed.entry.offset + placed.entry.alignedLength; }

// Bytes that do not compress, the same for the same seed.
inline Bytes noise(size_t length, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

inline Placed file(const std::string& name, uint32_t offset, const Bytes& data, uint32_t family,
                   uint8_t flags = 1) {
    const Encoded e = encode(name, data, family);
    return Placed{record(name, offset, e, flags), e.stored};
}

inline Placed directory(const std::string& name, uint8_t storedFlags) {
    return Placed{record(name, 0, 0, 0, 0, storedFlags), {}};
}

inline void putBytes(Bytes& out, uint64_t position, const uint8_t* bytes, size_t length) {
    if (out.size() < position + length) out.resize(position + length, 0);
    if (length > 0) std::memcpy(out.data() + position, bytes, length);
}

inline void putBytes(Bytes& out, uint64_t position, const Bytes& bytes) {
    putBytes(out, position, bytes.data(), bytes.size());
}

inline void putLe32At(Bytes& out, uint64_t position, uint32_t value) {
    uint8_t b[4];
    writeLe32(b, value);
    putBytes(out, position, b, 4);
}

// The index block of a table, exactly as an updater writes it.
inline Bytes version2IndexBlock(const std::vector<ArchiveEntry>& table) {
    Bytes raw;
    for (const ArchiveEntry& entry : table) appendVersion2IndexRecord(raw, entry, entry.offset - 46);
    uLongf length = compressBound(raw.size());
    Bytes block(8 + length);
    EXPECT_EQ(compress(block.data() + 8, &length, raw.data(), raw.size()), Z_OK);
    block.resize(8 + length);
    writeLe32(block.data(), static_cast<uint32_t>(length));
    writeLe32(block.data() + 4, static_cast<uint32_t>(raw.size()));
    return block;
}

inline Bytes version1Index(const std::vector<ArchiveEntry>& table) {
    Bytes index;
    for (const ArchiveEntry& entry : table) appendVersion1IndexRecord(index, entry, entry.offset - 46);
    return index;
}

inline Bytes header(uint32_t indexOffset, uint32_t countBias, uint32_t countField, uint32_t version) {
    GrfHeader h;
    h.indexOffset = indexOffset;
    h.countBias = countBias;
    h.countField = countField;
    h.version = version;
    Bytes bytes(kHeaderSize);
    formatGrfHeader(bytes.data(), h);
    return bytes;
}

// An archive laid out by hand: each entry's bytes at its own offset (later
// entries overwrite earlier ones where they overlap), the index at
// indexPosition (0: behind the highest data byte). Directory entries keep the
// flags given, so a version-1 directory can be stored with flags 0.
inline Bytes layout(uint32_t version, const std::vector<Placed>& entries, uint32_t indexPosition = 0,
                    uint32_t countBias = 0) {
    Bytes out = header(0, 0, 0, version);
    uint64_t dataEnd = kHeaderSize;
    for (const Placed& placed : entries) {
        if (placed.stored.empty()) continue;
        putBytes(out, placed.entry.offset, placed.stored);
        dataEnd = std::max<uint64_t>(dataEnd, placed.entry.offset + placed.stored.size());
    }
    if (indexPosition == 0) indexPosition = static_cast<uint32_t>(dataEnd);
    std::vector<ArchiveEntry> table;
    for (const Placed& placed : entries) table.push_back(placed.entry);
    const uint32_t count = static_cast<uint32_t>(entries.size());
    Bytes index;
    if (familyOf(version) == 0x100) {
        index = version1Index(table);
        countBias = (count + 7) * 1984;
    } else {
        index = version2IndexBlock(table);
    }
    out.resize(std::max<uint64_t>(out.size(), indexPosition), 0);
    putBytes(out, indexPosition, index);
    if (familyOf(version) == 0x100) out.resize(indexPosition + index.size());  // the index ends the file
    putLe32At(out, 30, indexPosition - 46);
    putLe32At(out, 34, countBias);
    putLe32At(out, 38, countBias + count + 7);
    return out;
}

// A patch written by the archive writer.
inline void writePatch(const std::string& path, uint16_t version,
                       const std::vector<std::pair<std::string, Bytes>>& files) {
    ArchiveSet writer(consoleReporter());
    ASSERT_TRUE(writer.createArchive(path.c_str(), version));
    for (const auto& [name, data] : files) writer.addFile(name.c_str(), data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(writer.finishArchive());
}

// The table of an archive file as the reader sees it.
inline std::vector<ArchiveEntry> tableOf(const std::string& path) {
    ArchiveSet set(consoleReporter());
    EXPECT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    std::vector<ArchiveEntry> table;
    for (int i = 0; i < set.entryCount(); ++i) table.push_back(toArchiveEntry(set.entryAt(i)));
    return table;
}

inline std::string namesOf(const std::vector<ArchiveEntry>& table) {
    std::string names;
    for (const ArchiveEntry& entry : table) names += std::string(entry.name) + ";";
    return names;
}

// The names of an archive's index in the order they are stored.
inline std::string storedOrder(const std::string& path) {
    const Bytes bytes = readFile(path);
    EntryTable table;  // a version-2 table keeps its inflated index as the names
    const IndexResult loaded =
        loadGrfIndexAsStored(memorySource(bytes.data(), bytes.size()), parseGrfHeader(bytes.data()), table);
    EXPECT_EQ(loaded.status, IndexStatus::ok) << path;
    std::string names;
    for (const TableEntry& entry : table.entries) names += std::string(entry.name) + ";";
    return names;
}

// ---- free space, from a map of occupied bytes ----

// The answer of a free-space search over spans (offset, length) that all
// end below 16 MiB, found byte by byte: the room from 46 to the lowest span
// when it holds size bytes; else the first run of bytes that no span covers,
// lying between two spans, that holds size bytes (and at least one). Every
// place where a span starts or ends bounds a run, so a span of no bytes
// divides the run around it. What lies behind the furthest span is never
// offered. 0 when nothing fits.
inline uint32_t occupancyFind(const std::vector<std::pair<uint32_t, uint32_t>>& spans, uint32_t size) {
    if (spans.empty()) return 0;
    uint64_t lowest = UINT64_MAX;
    uint64_t limit = 0;
    for (const auto& [offset, length] : spans) {
        lowest = std::min<uint64_t>(lowest, offset);
        limit = std::max<uint64_t>(limit, uint64_t{offset} + length);
    }
    if (limit > (uint64_t{1} << 24)) {
        ADD_FAILURE() << "the occupancy map is for small archives";
        return 0;
    }
    if (lowest > 46 && lowest - 46 >= size) return 46;
    std::vector<bool> used(limit, false);
    std::vector<bool> bound(limit + 1, false);
    for (const auto& [offset, length] : spans) {
        for (uint64_t at = offset; at < uint64_t{offset} + length; ++at) used[at] = true;
        bound[offset] = true;
        bound[offset + length] = true;
    }
    const uint64_t wanted = std::max<uint64_t>(size, 1);
    uint64_t at = lowest;
    while (at < limit) {
        if (used[at]) {
            ++at;
            continue;
        }
        uint64_t end = at + 1;
        while (end < limit && !used[end] && !bound[end]) ++end;
        if (end - at >= wanted) return static_cast<uint32_t>(at);
        at = end;
    }
    return 0;
}

inline uint32_t occupancyFind(const std::vector<ArchiveEntry>& table, uint32_t size) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const ArchiveEntry& entry : table) {
        if (entry.flags != 2) spans.emplace_back(uint32_t{entry.offset}, uint32_t{entry.alignedLength});
    }
    return occupancyFind(spans, size);
}

// ---- the reference updater ----

class ReferenceUpdate {
public:
    explicit ReferenceUpdate(const std::string& path) : path_(path), bytes_(readFile(path)) {
        ArchiveSet set(consoleReporter());
        EXPECT_NE(set.openArchive(path.c_str()), OpenResult::rejected);
        family_ = familyOf(static_cast<uint32_t>(set.archiveVersion(0)));
        for (int i = 0; i < set.entryCount(); ++i) table_.push_back(toArchiveEntry(set.entryAt(i)));
    }

    const Bytes& bytes() const { return bytes_; }
    const std::vector<ArchiveEntry>& table() const { return table_; }

    // Where the updater puts size bytes: the first free room, found in a map
    // of the bytes the table's entries occupy.
    uint32_t findFreeSpace(uint32_t size) const { return occupancyFind(table_, size); }

    void merge(const std::string& patchPath) {
        ArchiveSet patch(consoleReporter());
        ASSERT_NE(patch.openArchive(patchPath.c_str()), OpenResult::rejected);
        if (patch.entryCount() == 0) return;
        appendAtEnd_ = family_ != 0x100;
        for (int i = 0; i < patch.entryCount(); ++i) {
            const TableEntry& entry = patch.entryAt(i);
            if (entry.flags == 2) continue;
            if (!patch.readEntry(entry.name)) continue;
            put(entry.name, patch.entryData(), patch.entryDataLength());
        }
        finish();
    }

    void remove(ArchiveSet& other, int mode) {
        ArchiveSet self(consoleReporter());  // reads of this archive's entries, by name
        ASSERT_NE(self.openArchive(path_.c_str()), OpenResult::rejected);
        for (size_t i = table_.size(); i-- > 0;) {
            if (table_[i].flags == 2) continue;
            if (!other.readEntry(table_[i].name) || other.entryDataLength() == 0) continue;
            if (mode == 2) {
                self.readEntry(table_[i].name);
                if (!ArchiveSet::dataEquals(self.entryData(), self.entryDataLength(), other.entryData(),
                                            other.entryDataLength())) {
                    continue;
                }
            }
            table_[i] = table_.back();
            table_.pop_back();
        }
        appendAtEnd_ = true;
        finish();
    }

private:
    uint32_t le32(uint64_t position) const { return readLe32(bytes_.data() + position); }

    void put(const char* name, const uint8_t* data, uint32_t length) {
        if (family_ != 0x100 && family_ != 0x200) return;
        uint32_t c = 0;
        uint32_t a = 0;
        Bytes stored;
        ASSERT_TRUE(encodeEntryData(name, data, length, family_, stored, c, a));
        uint32_t position = findFreeSpace(a);
        if (position == 0) {
            if (appendAtEnd_) {
                position = static_cast<uint32_t>(bytes_.size());
            } else {
                position = le32(30) + 46;
                appendAtEnd_ = true;
            }
        }
        putBytes(bytes_, position, stored.data(), a);
        const uint8_t flags = family_ == 0x100 ? (hasLeadingBlocksExtension(name) ? 5 : 3) : 1;
        ArchiveEntry placed = record(name, position, c, a, length, flags);
        const auto hit = std::lower_bound(table_.begin(), table_.end(), placed,
                                          [](const ArchiveEntry& x, const ArchiveEntry& y) {
                                              return std::strcmp(x.name, y.name) < 0;
                                          });
        if (hit != table_.end() && std::strcmp(hit->name, placed.name) == 0) {
            placed.archiveIndex = hit->archiveIndex;
            *hit = placed;
        } else {
            table_.insert(hit, placed);
        }
    }

    void finish() {
        const uint32_t count = static_cast<uint32_t>(table_.size());
        if (family_ == 0x100) {
            const Bytes index = version1Index(table_);
            const int64_t length = static_cast<int64_t>(index.size());
            const int64_t end = static_cast<int64_t>(bytes_.size());
            if (appendAtEnd_) {
                putLe32At(bytes_, 30, static_cast<uint32_t>(end - 46));
                putBytes(bytes_, end, index);
            } else {
                const int64_t start = static_cast<int64_t>(le32(30)) + 46;
                if (length < end - start) {
                    putLe32At(bytes_, 30, static_cast<uint32_t>(end - length - 46));
                    putBytes(bytes_, end - length, index);
                } else {
                    putBytes(bytes_, start, index);
                }
            }
            const uint32_t countBias = (count + 7) * 1984;
            putLe32At(bytes_, 34, countBias);
            putLe32At(bytes_, 38, countBias + count + 7);
        } else if (family_ == 0x200) {
            const Bytes block = version2IndexBlock(table_);
            uint32_t position = findFreeSpace(static_cast<uint32_t>(block.size()));
            if (position == 0) position = static_cast<uint32_t>(bytes_.size());
            putLe32At(bytes_, 30, position - 46);
            putBytes(bytes_, position, block);
            putLe32At(bytes_, 38, count + le32(34) + 7);
        }
    }

    std::string path_;
    Bytes bytes_;
    uint32_t family_ = 0;
    bool appendAtEnd_ = true;
    std::vector<ArchiveEntry> table_;
};

}  // namespace varnol::mergefx
