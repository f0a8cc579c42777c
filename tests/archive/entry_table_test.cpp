// The reader's entry table: small records whose names live in storage the
// table owns (a version-2 archive's inflated index, or copied names), mixed
// from archives of every format, and changed by updates.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/entry_table.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

std::vector<std::string> namesOf(const std::vector<TableEntry>& table) {
    std::vector<std::string> names;
    for (const TableEntry& entry : table) names.emplace_back(entry.name);
    return names;
}

Bytes contentsOf(ArchiveReader& reader, const TableEntry& entry) {
    EntryBuffer buffer;
    EXPECT_TRUE(reader.readEntry(entry, buffer)) << entry.name;
    return Bytes(buffer.bytes.get(), buffer.bytes.get() + buffer.length);
}

ArchiveEntry fullRecord(const std::string& name, uint32_t offset, uint32_t realLength) {
    ArchiveEntry entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.compressedLength = 11;
    entry.alignedLength = 16;
    entry.realLength = realLength;
    entry.flags = 1;
    entry.offset = offset;
    entry.archiveIndex = 7;
    return entry;
}

}  // namespace

// A version-1, a version-2 (index out of name order) and a headerless archive
// in one table: sorted as unsigned bytes, every duplicate kept, the archive
// opened last found, and each duplicate reads its own archive's bytes.
TEST(EntryTable, NamesFromSeveralArchivesAndFormats) {
    TempDir dir;
    writeFileBytes(dir.file("one.grf"),
                   buildVersion1Archive({version1Entry("data\\shared", bytesOf("version one")),
                                         version1Entry("data\\d", bytesOf("d")),
                                         version1Entry("data\\b", bytesOf("b"))}));
    writeFileBytes(dir.file("two.grf"),
                   buildVersion2Archive({version2Entry("data\\\xB0\xA1", bytesOf("high"), 1),
                                         version2Entry("data\\shared", bytesOf("version two"), 1),
                                         version2Entry("data\\c", bytesOf("c"), 0),
                                         version2Entry("data\\a", bytesOf("a"), 1)}));
    const Bytes third = bytesOf("headerless");
    writeFileBytes(dir.file("three.bin"),
                   buildTrailerArchive({{"data\\shared", lzssLiterals(third), static_cast<uint32_t>(third.size()), 1},
                                        {"data\\e", lzssLiterals(bytesOf("e")), 1, 1}},
                                       true));
    ArchiveReader reader;
    for (const char* name : {"one.grf", "two.grf", "three.bin"}) {
        ASSERT_EQ(reader.open(dir.file(name).c_str()), OpenResult::opened) << name;
    }
    EXPECT_EQ(namesOf(reader.entries()),
              (std::vector<std::string>{"data\\a", "data\\b", "data\\c", "data\\d", "data\\e", "data\\shared",
                                        "data\\shared", "data\\shared", "data\\\xB0\xA1"}));
    const TableEntry* found = reader.findEntry("data\\shared");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->archiveIndex, 2);
    EXPECT_EQ(contentsOf(reader, *found), third);

    const char* expected[] = {"version one", "version two", "headerless"};
    int seen = 0;
    for (const TableEntry& entry : reader.entries()) {
        if (std::strcmp(entry.name, "data\\shared") != 0) continue;
        ++seen;
        ASSERT_LT(entry.archiveIndex, 3);
        EXPECT_EQ(contentsOf(reader, entry), bytesOf(expected[entry.archiveIndex]));
    }
    EXPECT_EQ(seen, 3);
    for (const char* name : {"data\\a", "data\\c", "data\\\xB0\xA1"}) {
        ASSERT_NE(reader.findEntry(name), nullptr) << name;
        EXPECT_EQ(reader.findEntry(name)->archiveIndex, 1) << name;
    }
    EXPECT_EQ(contentsOf(reader, *reader.findEntry("data\\c")), bytesOf("c"));
    EXPECT_EQ(contentsOf(reader, *reader.findEntry("data\\d")), bytesOf("d"));
}

// Names handed in by an update are the table's own afterwards: the caller's
// records may go, the names stay, in order, and an added name equal to one of
// the table goes behind it.
TEST(EntryTable, UpdatesAddAndReplaceNames) {
    TempDir dir;
    writeFileBytes(dir.file("a.grf"), buildVersion2Archive({version2Entry("data\\m", bytesOf("m"), 1),
                                                            version2Entry("data\\c", bytesOf("c"), 1)}));
    ArchiveReader reader;
    ASSERT_EQ(reader.open(dir.file("a.grf").c_str()), OpenResult::opened);
    {
        std::vector<ArchiveEntry> added = {fullRecord("data\\a", 100, 1), fullRecord("data\\m", 200, 2),
                                           fullRecord("data\\z", 300, 3)};
        reader.insertEntries(added);
        ArchiveEntry replacement = fullRecord("data\\c", 400, 4);
        reader.replaceEntry(1, replacement);
        ArchiveEntry renamed = fullRecord("data\\n", 500, 5);
        reader.replaceEntry(3, renamed);  // the added data\m, behind the archive's
        for (ArchiveEntry& entry : added) std::memset(entry.name, 'X', sizeof entry.name);
        std::memset(replacement.name, 'X', sizeof replacement.name);
        std::memset(renamed.name, 'X', sizeof renamed.name);
    }
    const std::vector<TableEntry>& table = reader.entries();
    EXPECT_EQ(namesOf(table), (std::vector<std::string>{"data\\a", "data\\c", "data\\m", "data\\n", "data\\z"}));
    struct Expected {
        uint32_t offset;
        uint32_t realLength;
        uint8_t archiveIndex;
    };
    // Replaced records keep the archive of the record they replace; added
    // ones come as they are given.
    const Expected expected[] = {{100, 1, 7}, {400, 4, 0}, {46, 1, 0}, {500, 5, 7}, {300, 3, 7}};
    ASSERT_EQ(table.size(), 5u);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].offset, expected[i].offset) << table[i].name;
        EXPECT_EQ(table[i].realLength, expected[i].realLength) << table[i].name;
        EXPECT_EQ(table[i].archiveIndex, expected[i].archiveIndex) << table[i].name;
    }
    EXPECT_EQ(reader.findPosition("data\\z"), 4);

    reader.eraseEntries({0, 2});
    EXPECT_EQ(namesOf(reader.entries()), (std::vector<std::string>{"data\\c", "data\\n", "data\\z"}));
    const ArchiveEntry full = toArchiveEntry(reader.entryAt(1));
    EXPECT_STREQ(full.name, "data\\n");
    EXPECT_EQ(uint32_t{full.offset}, 500u);  // a copy: the record is packed
}

// A loaded table reads its names from its own storage only: the archive's
// image may be overwritten and freed, and a version-2 index out of name order
// is sorted in place of the index.
TEST(EntryTable, NamesOutliveTheArchiveBuffers) {
    struct Case {
        const char* what;
        bool version1;
    };
    for (const Case c : {Case{"version 1", true}, Case{"version 2", false}}) {
        const std::vector<std::string> names = {"data\\zeta.txt", "data\\alpha.txt", "data\\\xC7\xD1.txt",
                                                "data\\beta\\gamma.spr"};
        std::vector<StoredEntry> stored;
        for (const std::string& name : names) {
            stored.push_back(c.version1 ? version1Entry(name, bytesOf(name)) : version2Entry(name, bytesOf(name), 1));
        }
        Bytes image = c.version1 ? buildVersion1Archive(stored) : buildVersion2Archive(stored);
        EntryTable table;
        {
            const ByteSource source = memorySource(image.data(), image.size());
            const IndexResult result = loadGrfIndex(source, parseGrfHeader(image.data()), 3, table);
            ASSERT_EQ(result.status, IndexStatus::ok) << c.what;
        }
        std::fill(image.begin(), image.end(), uint8_t{0});
        Bytes().swap(image);
        std::vector<std::string> seen = namesOf(table.entries);
        if (c.version1) std::sort(seen.begin(), seen.end());  // version 1 comes in index order
        EXPECT_EQ(seen, (std::vector<std::string>{"data\\alpha.txt", "data\\beta\\gamma.spr", "data\\zeta.txt",
                                                  "data\\\xC7\xD1.txt"}))
            << c.what;
        for (const TableEntry& entry : table.entries) {
            EXPECT_EQ(entry.archiveIndex, 3) << c.what;
            EXPECT_EQ(entry.realLength, std::strlen(entry.name)) << c.what;
        }
    }
}

namespace {

// The name of record i of a large index: distinct, of varied lengths.
std::string largeIndexName(uint32_t i) {
    return "data\\dir" + std::to_string(i % 37) + "\\" + std::string(i % 23, 'x') + std::to_string(i) + ".bmp";
}

// How largeIndexImage spoils or bends an index.
struct IndexImageOptions {
    bool brokenTail = false;          // a last name without its zero
    uint32_t claimedCount = 0;        // the header's entry count (0: the true one)
    size_t longNameAt = SIZE_MAX;     // this record's name is one byte too long
    int rawLengthChange = 0;          // added to the raw length the index states
    // When set, the raw length stated is this far beyond the most the
    // compressed records could inflate to.
    std::optional<int64_t> rawLengthPastLimit;
    bool spoiltStream = false;        // bytes in the middle of the zlib stream changed
    bool spoiltCheck = false;         // the stream's closing checksum changed
    int windowBits = 15;              // the stream's window (below 15: one the fast inflater leaves to zlib)
    size_t bytesAfterStream = 0;      // bytes inside the compressed length after the stream's end
};

// data deflated with a window of 2^windowBits bytes.
Bytes zlibCompressWithWindow(const Bytes& data, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A version-2 archive image with no data whose index holds the records of
// the given numbers, in that order, each with fields made from its number.
Bytes largeIndexImage(const std::vector<uint32_t>& order, const IndexImageOptions& options = IndexImageOptions()) {
    Bytes raw;
    for (size_t k = 0; k < order.size(); ++k) {
        const uint32_t i = order[k];
        const std::string name = k == options.longNameAt ? "data\\" + std::string(kMaxEntryNameLength - 4, 'L')
                                                         : largeIndexName(i);
        raw.insert(raw.end(), name.begin(), name.end());
        raw.push_back(0);
        putLe32(raw, i * 3);
        putLe32(raw, i * 3 + 5);
        putLe32(raw, i);
        raw.push_back(static_cast<uint8_t>(1 + i % 3));
        putLe32(raw, i * 8);
    }
    if (options.brokenTail) {
        const std::string name = "data\\no end";
        raw.insert(raw.end(), name.begin(), name.end());
    }
    Bytes compressed = options.windowBits == 15 ? zlibCompress(raw) : zlibCompressWithWindow(raw, options.windowBits);
    if (options.spoiltCheck) compressed.back() ^= 0x01;
    compressed.insert(compressed.end(), options.bytesAfterStream, 0xA5);
    if (options.spoiltStream) {
        for (size_t at = compressed.size() / 2; at < compressed.size() / 2 + 64; ++at) compressed[at] ^= 0x5A;
    }
    const uint32_t count = options.claimedCount != 0 ? options.claimedCount : static_cast<uint32_t>(order.size());
    Bytes image = archiveHeader(0, 0, count + 7, 0x200);
    putLe32(image, static_cast<uint32_t>(compressed.size()));
    const int64_t rawLength = options.rawLengthPastLimit
                                  ? static_cast<int64_t>(largestInflatedLength(compressed.size())) +
                                        *options.rawLengthPastLimit
                                  : static_cast<int64_t>(raw.size()) + options.rawLengthChange;
    putLe32(image, static_cast<uint32_t>(rawLength));
    image.insert(image.end(), compressed.begin(), compressed.end());
    return image;
}

}  // namespace

// A version-2 index is kept as its names alone, back to back in index order,
// without the record tails (whose bytes are handed back as the records are
// made): every record keeps its own fields and name, in index order or sorted,
// whether the index comes in name order or not, and with a damaged end.
// Loaded as stored, its records stay whole where they lie.
TEST(EntryTable, Version2IndexKeepsOnlyItsNamesUnlessLoadedAsStored) {
    constexpr uint32_t kCount = 40000;  // tails of far more than the bytes handed back at a time
    std::vector<uint32_t> inOrder(kCount);
    for (uint32_t i = 0; i < kCount; ++i) inOrder[i] = i;
    std::sort(inOrder.begin(), inOrder.end(),
              [](uint32_t a, uint32_t b) { return largeIndexName(a) < largeIndexName(b); });
    std::vector<uint32_t> shuffled(kCount);
    for (uint32_t i = 0; i < kCount; ++i) shuffled[i] = static_cast<uint32_t>((uint64_t{i} * 7919 + 13) % kCount);
    // In name order for its first three quarters (well past the first
    // megabyte inflated), then backwards.
    std::vector<uint32_t> lateDisorder = inOrder;
    std::reverse(lateDisorder.begin() + kCount * 3 / 4, lateDisorder.end());
    struct Case {
        const char* what;
        const std::vector<uint32_t>& order;
        bool asStored;
        bool brokenTail;
        uint32_t claimedCount;  // the header's entry count, a hint (0: the true one)
    };
    const Case cases[] = {
        {"in name order", inOrder, false, false, 0},
        {"out of name order", shuffled, false, false, 0},
        {"out of name order, damaged end", shuffled, false, true, 0},
        {"in name order, damaged end", inOrder, false, true, 0},
        {"as stored", shuffled, true, false, 0},
        {"out of name order late", lateDisorder, false, false, 0},
        {"in name order, the header counting too few", inOrder, false, false, 10},
        {"out of name order, the header counting too few", shuffled, false, false, 10},
        {"out of name order late, the header counting far too many", lateDisorder, false, false, 4000000000u},
    };
    for (const Case& c : cases) {
        IndexImageOptions options;
        options.brokenTail = c.brokenTail;
        options.claimedCount = c.claimedCount;
        Bytes image = largeIndexImage(c.order, options);
        EntryTable table;
        table.entries.push_back(TableEntry());  // an entry of an archive opened before
        const ByteSource source = memorySource(image.data(), image.size());
        const IndexResult result = c.asStored ? loadGrfIndexAsStored(source, parseGrfHeader(image.data()), table)
                                              : loadGrfIndex(source, parseGrfHeader(image.data()), 2, table);
        EXPECT_EQ(result.status, c.brokenTail ? IndexStatus::damaged : IndexStatus::ok) << c.what;
        if (c.brokenTail) {
            EXPECT_EQ(result.recordNumber, kCount) << c.what;
        }
        Bytes().swap(image);
        ASSERT_EQ(table.entries.size(), kCount + 1) << c.what;

        const std::vector<uint32_t>& expectedOrder = c.asStored ? c.order : inOrder;
        std::vector<const char*> names;
        for (uint32_t k = 0; k < kCount; ++k) {
            const TableEntry& entry = table.entries[k + 1];
            const uint32_t i = expectedOrder[k];
            ASSERT_EQ(std::string(entry.name), largeIndexName(i)) << c.what << " at " << k;
            EXPECT_EQ(entry.compressedLength, i * 3) << c.what << " " << entry.name;
            EXPECT_EQ(entry.alignedLength, i * 3 + 5) << c.what << " " << entry.name;
            EXPECT_EQ(entry.realLength, i) << c.what << " " << entry.name;
            EXPECT_EQ(entry.flags, 1 + i % 3) << c.what << " " << entry.name;
            EXPECT_EQ(entry.offset, i * 8 + kHeaderSize) << c.what << " " << entry.name;
            EXPECT_EQ(entry.archiveIndex, c.asStored ? 0 : 2) << c.what << " " << entry.name;
            names.push_back(entry.name);
        }
        // The names lie back to back in the order of the index; loaded as
        // stored, the records stay whole (each name followed by its tail).
        std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return a < b; });
        const size_t tail = c.asStored ? kVersion2RecordTail : 0;
        for (uint32_t k = 0; k < kCount; ++k) {
            ASSERT_EQ(std::string(names[k]), largeIndexName(c.order[k])) << c.what << " at " << k;
            if (k + 1 < kCount) {
                ASSERT_EQ(names[k + 1], names[k] + std::strlen(names[k]) + 1 + tail) << c.what << " at " << k;
            }
        }
    }
}

// A large index whose walk stops, or which does not inflate: the load
// stops where the walk of the whole inflated index stops, wherever the
// inflate was when the walk got there, and an index that does not inflate
// exactly appends nothing. What inflates is what zlib inflates: a stream
// with a small window, or with bytes after its end, loads whole.
TEST(EntryTable, Version2IndexStopsWhereItsWalkStops) {
    constexpr uint32_t kCount = 40000;
    std::vector<uint32_t> order(kCount);
    for (uint32_t i = 0; i < kCount; ++i) order[i] = static_cast<uint32_t>((uint64_t{i} * 7919 + 13) % kCount);
    struct Case {
        const char* what;
        IndexImageOptions options;
        IndexStatus status;
        size_t entries;  // appended
    };
    const auto with = [](auto change) {
        IndexImageOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"a name too long late", with([](IndexImageOptions& o) { o.longNameAt = 31000; }), IndexStatus::nameTooLong,
         31000},
        {"a name too long first", with([](IndexImageOptions& o) { o.longNameAt = 0; }), IndexStatus::nameTooLong, 0},
        {"a spoilt stream", with([](IndexImageOptions& o) { o.spoiltStream = true; }), IndexStatus::inflateFailed, 0},
        {"a raw length a byte short", with([](IndexImageOptions& o) { o.rawLengthChange = -1; }),
         IndexStatus::inflateFailed, 0},
        {"a raw length a byte long", with([](IndexImageOptions& o) { o.rawLengthChange = 1; }),
         IndexStatus::inflateFailed, 0},
        {"a spoilt checksum", with([](IndexImageOptions& o) { o.spoiltCheck = true; }), IndexStatus::inflateFailed,
         0},
        {"a small window", with([](IndexImageOptions& o) { o.windowBits = 10; }), IndexStatus::ok, kCount},
        {"bytes after the stream", with([](IndexImageOptions& o) { o.bytesAfterStream = 100; }), IndexStatus::ok,
         kCount},
        {"a small window, a raw length a byte long", with([](IndexImageOptions& o) {
             o.windowBits = 10;
             o.rawLengthChange = 1;
         }),
         IndexStatus::inflateFailed, 0},
    };
    for (const Case& c : cases) {
        const Bytes image = largeIndexImage(order, c.options);
        for (const bool asStored : {false, true}) {
            EntryTable table;
            table.entries.push_back(TableEntry());  // an entry of an archive opened before
            const ByteSource source = memorySource(image.data(), image.size());
            const IndexResult result = asStored ? loadGrfIndexAsStored(source, parseGrfHeader(image.data()), table)
                                                : loadGrfIndex(source, parseGrfHeader(image.data()), 2, table);
            EXPECT_EQ(result.status, c.status) << c.what;
            ASSERT_EQ(table.entries.size(), c.entries + 1) << c.what;
            if (c.status == IndexStatus::nameTooLong) {
                EXPECT_EQ(result.recordNumber, c.entries) << c.what;
                EXPECT_EQ(result.name, "data\\" + std::string(kMaxEntryNameLength - 4, 'L')) << c.what;
            }
            // The records before the stop, each with its own fields.
            for (size_t k = 1; k < table.entries.size(); ++k) {
                const TableEntry& entry = table.entries[k];
                const std::string name = entry.name;
                const uint32_t i = entry.realLength;
                ASSERT_EQ(name, largeIndexName(i)) << c.what;
                EXPECT_EQ(entry.offset, i * 8 + kHeaderSize) << c.what << " " << name;
                if (asStored) {
                    EXPECT_EQ(i, order[k - 1]) << c.what;
                } else if (k > 1) {
                    EXPECT_LT(std::string(table.entries[k - 1].name), name) << c.what;
                }
            }
        }
    }
}

// A raw length no stream of that length can inflate to is refused alike
// whether it lies at the limit or past it: nothing is appended, and no byte
// of the index is said to be missing.
TEST(EntryTable, Version2IndexClaimingMoreThanItsStreamCanGiveAppendsNothing) {
    const std::vector<uint32_t> order = {3, 1, 2};
    for (const int64_t past : {int64_t{-1000}, int64_t{0}, int64_t{1}}) {
        IndexImageOptions options;
        options.rawLengthPastLimit = past;
        const Bytes image = largeIndexImage(order, options);
        for (const bool asStored : {false, true}) {
            EntryTable table;
            table.entries.push_back(TableEntry());  // an entry of an archive opened before
            const ByteSource source = memorySource(image.data(), image.size());
            const IndexResult result = asStored ? loadGrfIndexAsStored(source, parseGrfHeader(image.data()), table)
                                                : loadGrfIndex(source, parseGrfHeader(image.data()), 2, table);
            EXPECT_EQ(result.status, IndexStatus::inflateFailed) << past;
            EXPECT_EQ(result.bytes, 0u) << past;
            EXPECT_EQ(table.entries.size(), 1u) << past;
        }
    }
}

// Names copied in many blocks all stay where they were put; the full record
// of an entry has its name field zero behind the name.
TEST(EntryTable, CopiedNamesAndFullRecords) {
    NameStore store;
    std::vector<std::pair<std::string, const char*>> kept;
    for (int i = 0; i < 3000; ++i) {  // far more than one block of names
        std::string name = "data\\" + std::string(static_cast<size_t>(i % 100), static_cast<char>('a' + i % 26)) +
                           std::to_string(i);
        name.resize(std::min<size_t>(name.size(), kMaxEntryNameLength));
        const std::string source = name + "tail not copied";
        const char* copy = store.copy(source.data(), name.size());
        ASSERT_NE(copy, nullptr);
        kept.emplace_back(name, copy);
    }
    for (const auto& [name, copy] : kept) EXPECT_EQ(std::string(copy), name);

    TableEntry entry;
    entry.name = kept[5].second;
    entry.compressedLength = 1;
    entry.alignedLength = 8;
    entry.realLength = 3;
    entry.flags = 5;
    entry.offset = 46;
    entry.archiveIndex = 2;
    const ArchiveEntry full = toArchiveEntry(entry);
    const size_t length = kept[5].first.size();
    EXPECT_EQ(std::string(full.name), kept[5].first);
    EXPECT_EQ(std::count(full.name + length, full.name + ENTRY_FILENAME_LEN, '\0'),
              static_cast<ptrdiff_t>(ENTRY_FILENAME_LEN - length));
    // Copies of the fields: the record is packed, and a reference to one may be misaligned.
    EXPECT_EQ(uint32_t{full.compressedLength}, 1u);
    EXPECT_EQ(uint32_t{full.alignedLength}, 8u);
    EXPECT_EQ(uint32_t{full.realLength}, 3u);
    EXPECT_EQ(uint8_t{full.flags}, 5);
    EXPECT_EQ(uint32_t{full.offset}, 46u);
    EXPECT_EQ(uint8_t{full.archiveIndex}, 2);
}

}  // namespace varnol
