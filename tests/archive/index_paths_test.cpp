// The index as the three writers of an index write it: a new archive, a merge
// into an archive in place, and a repack. The same files must come out as
// the same records; only the flags of version-1 files placed in place name
// their cipher, and a directory is written with 2 by both rewriters.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "archive/archive_repack.h"
#include "archive/grf_reader.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "codecs/cipher.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

// One record as the file stores it (flags and offset untouched).
struct StoredRecord {
    std::string name;
    uint32_t compressedLength;
    uint32_t alignedLength;
    uint32_t realLength;
    uint8_t flags;
    uint32_t offset;  // relative to the end of the header

    bool operator==(const StoredRecord&) const = default;
};

void PrintTo(const StoredRecord& r, std::ostream* os) {
    *os << r.name << " c=" << r.compressedLength << " a=" << r.alignedLength << " r=" << r.realLength
        << " flags=" << int{r.flags} << " offset=" << r.offset;
}

// The records of an archive file, walked here from the bytes: the header
// names the index, a version-1 index runs to the end of the file, a
// version-2 index is its two lengths and the stream.
std::vector<StoredRecord> storedRecords(const std::string& path) {
    const Bytes file = readFile(path);
    std::vector<StoredRecord> records;
    const uint32_t start = 46 + readLe32(file.data() + 30);
    if (familyOf(readLe32(file.data() + 42)) == 0x100) {
        size_t at = start;
        while (at < file.size()) {
            const uint32_t field = readLe32(file.data() + at);
            EXPECT_EQ(readLe16(file.data() + at + 4), 0x29u);
            Bytes name(file.begin() + at + 6, file.begin() + at + field);
            decodeEntryName(name.data(), name.size());
            const uint8_t* tail = file.data() + at + field;
            EXPECT_EQ(readLe32(tail), 0u);
            const uint32_t real = readLe32(tail + 12);
            records.push_back(StoredRecord{reinterpret_cast<const char*>(name.data()),
                                           readLe32(tail + 4) - real - 715, readLe32(tail + 8) - 37579, real,
                                           tail[16], readLe32(tail + 17)});
            at += field + 21;
        }
        EXPECT_EQ(at, file.size()) << "the index ends the file";
        return records;
    }
    const uint32_t compressed = readLe32(file.data() + start);
    Bytes raw(readLe32(file.data() + start + 4));
    uLongf length = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &length, file.data() + start + 8, compressed), Z_OK);
    EXPECT_EQ(length, raw.size());
    size_t at = 0;
    while (at < raw.size()) {
        const std::string name(reinterpret_cast<const char*>(raw.data() + at));
        const uint8_t* tail = raw.data() + at + name.size() + 1;
        records.push_back(StoredRecord{name, readLe32(tail), readLe32(tail + 4), readLe32(tail + 8), tail[12],
                                       readLe32(tail + 13)});
        at += name.size() + 1 + 17;
    }
    return records;
}

// Without the directory, which the writer of a new archive never makes.
std::vector<StoredRecord> fileRecords(std::vector<StoredRecord> records) {
    std::erase_if(records, [](const StoredRecord& r) { return r.name == "data\\"; });
    return records;
}

uint8_t directoryFlags(const std::vector<StoredRecord>& records) {
    for (const StoredRecord& r : records) {
        if (r.name == "data\\") return r.flags;
    }
    ADD_FAILURE() << "no directory record";
    return 0xFF;
}

class IndexPaths : public ::testing::TestWithParam<uint32_t> {};

}  // namespace

TEST_P(IndexPaths, WriterMergeAndRepackWriteTheSameRecords) {
    const uint32_t version = GetParam();
    const uint32_t family = familyOf(version);
    ScratchDir dir;
    // In name order, so that the writer's call order is the index order of
    // the others: a name that fills its coded blocks exactly (7 bytes), one
    // of the leading-blocks extensions, an empty file, a longer name.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"data\\a1", noise(40, 1)},
        {"data\\b.act", noise(300, 2)},
        {"data\\c.txt", {}},
        {"data\\sprite\\npc\\long-name-of-a-file.spr", textBytes(std::string(500, 'x'))},
    };

    // The writer.
    const std::string written = dir.file("written.gpf");
    writePatch(written, static_cast<uint16_t>(version), files);

    // The merge of that patch into an archive that holds only a directory,
    // stored with the flags its version's readers know (0 in version 1).
    const std::string merged = dir.file("merged.grf");
    writeFile(merged, layout(version, {directory("data\\", family == 0x100 ? 0 : 2)}));
    {
        ArchiveSet set(consoleReporter());
        ASSERT_EQ(set.openArchive(merged.c_str()), OpenResult::opened);
        ASSERT_EQ(set.mergePatch(written.c_str()), UpdateResult::ok);
    }

    // The repack of the merged archive.
    const std::string repacked = dir.file("repacked.grf");
    std::filesystem::copy_file(merged, repacked);
    ASSERT_EQ(repackArchive(repacked.c_str(), RepackOptions(), Reporter()).outcome, RepackOutcome::repacked);

    const std::vector<StoredRecord> byWriter = storedRecords(written);
    const std::vector<StoredRecord> byMerge = storedRecords(merged);
    const std::vector<StoredRecord> byRepack = storedRecords(repacked);
    ASSERT_EQ(byWriter.size(), files.size());

    // The writer: every file back to back from the end of the header, with
    // flags 1 in both versions.
    uint32_t next = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Encoded e = encode(files[i].first, files[i].second, family);
        EXPECT_EQ(byWriter[i], (StoredRecord{files[i].first, e.compressedLength, e.alignedLength, e.realLength, 1, next}));
        next += e.alignedLength;
    }

    // The merge: the same lengths; version-1 files placed in place carry 3,
    // or 5 for the leading-blocks extensions. Offsets are wherever the
    // merge found room, so they are compared through the repack.
    std::vector<StoredRecord> expectedMerge = byWriter;
    for (StoredRecord& r : expectedMerge) {
        if (family == 0x100) r.flags = hasLeadingBlocksExtension(r.name.c_str()) ? 5 : 3;
    }
    const uint64_t mergedSize = readFile(merged).size();
    std::vector<StoredRecord> mergedFiles = fileRecords(byMerge);
    ASSERT_EQ(mergedFiles.size(), expectedMerge.size());
    for (size_t i = 0; i < mergedFiles.size(); ++i) {
        EXPECT_LE(mergedFiles[i].offset + 46u + uint64_t{mergedFiles[i].alignedLength}, mergedSize);
        mergedFiles[i].offset = expectedMerge[i].offset;
    }
    EXPECT_EQ(mergedFiles, expectedMerge);

    // The repack: the merge's records, moved back to back from the header in
    // index order, which is where the writer put them.
    EXPECT_EQ(fileRecords(byRepack), expectedMerge);

    // The directory comes back with 2 from both rewriters.
    EXPECT_EQ(directoryFlags(byMerge), 2);
    EXPECT_EQ(directoryFlags(byRepack), 2);
    EXPECT_EQ(byMerge.size(), files.size() + 1);
    EXPECT_EQ(byRepack.size(), files.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexPaths, ::testing::Values(0x103u, 0x200u),
                         [](const auto& info) { return info.param == 0x103 ? "version1" : "version2"; });

// The sizes the builder is given beforehand are exactly what its records
// take, in both versions, for names on both sides of a coded-block boundary
// and the longest name readers take; and a version-2 index deflated in
// pieces is, while it fits one piece, the very block of the one stream.
TEST(IndexBuilder, RecordLengthsAndBothDeflatesAgree) {
    std::vector<ArchiveEntry> entries;
    for (const size_t length : {0u, 1u, 6u, 7u, 8u, 15u, 16u, 110u}) {
        entries.push_back(placedEntry(std::string(length, 'n').c_str(), 10, 16, 30, 1, 7));
    }
    for (const uint32_t family : {0x100u, 0x200u}) {
        uint64_t expected = 0;
        for (const ArchiveEntry& entry : entries) {
            const uint64_t length = indexRecordLength(family, entry);
            Bytes record;
            if (family == 0x100) {
                appendVersion1IndexRecord(record, entry, 0);
            } else {
                appendVersion2IndexRecord(record, entry, 0);
            }
            EXPECT_EQ(length, record.size()) << family << " " << strlen(entry.name);
            expected += length;
        }
        Bytes blocks[2];
        const IndexDeflate modes[2] = {IndexDeflate::oneStream, IndexDeflate::oneStreamAside};
        for (int m = 0; m < 2; ++m) {
            IndexBuilder builder;
            beginIndex(builder, family, expected, modes[m]);
            for (const ArchiveEntry& entry : entries) addIndexRecord(builder, entry, entry.offset);
            EXPECT_EQ(builder.rawLength, expected);
            ASSERT_TRUE(finishIndex(builder, blocks[m]));
        }
        EXPECT_EQ(blocks[0], blocks[1]) << family;
        if (family == 0x100) {
            EXPECT_EQ(blocks[0].size(), expected);
        } else {
            EXPECT_EQ(readLe32(blocks[0].data()), blocks[0].size() - 8);
            EXPECT_EQ(readLe32(blocks[0].data() + 4), expected);
        }
    }
}

// A version-2 index with a spill hands its whole stream to it, in order:
// the two lengths the block keeps and the bytes spilled are the block held
// without one, deflated aside or not; a spill that refuses fails the index.
TEST(IndexBuilder, ASpilledStreamIsTheStreamHeld) {
    std::vector<ArchiveEntry> entries;
    for (uint32_t i = 0; i < 60000; ++i) {  // far more chunks than wait for the thread aside
        const std::string name = "data\\spilled\\" + std::to_string(i * 7919u % 100003u) + ".txt";
        entries.push_back(placedEntry(name.c_str(), i, i + 8, i * 3, 1, i * 16));
    }
    uint64_t rawLength = 0;
    for (const ArchiveEntry& entry : entries) rawLength += indexRecordLength(0x200, entry);
    for (const IndexDeflate mode : {IndexDeflate::oneStream, IndexDeflate::oneStreamAside}) {
        IndexBuilder held;
        beginIndex(held, 0x200, rawLength, mode);
        for (const ArchiveEntry& entry : entries) addIndexRecord(held, entry, entry.offset);
        Bytes heldBlock;
        ASSERT_TRUE(finishIndex(held, heldBlock));

        Bytes spilled;
        size_t calls = 0;
        IndexBuilder spilling;
        spilling.spill = [&](const uint8_t* bytes, size_t length) {
            ++calls;
            spilled.insert(spilled.end(), bytes, bytes + length);
            return true;
        };
        beginIndex(spilling, 0x200, rawLength, mode);
        for (const ArchiveEntry& entry : entries) addIndexRecord(spilling, entry, entry.offset);
        Bytes head;
        ASSERT_TRUE(finishIndex(spilling, head));
        ASSERT_EQ(head.size(), 8u);
        EXPECT_GT(calls, 1u);
        head.insert(head.end(), spilled.begin(), spilled.end());
        EXPECT_EQ(head, heldBlock);

        IndexBuilder refusing;
        size_t refusals = 0;
        refusing.spill = [&](const uint8_t*, size_t) { return ++refusals < 2; };
        beginIndex(refusing, 0x200, rawLength, mode);
        for (const ArchiveEntry& entry : entries) addIndexRecord(refusing, entry, entry.offset);
        Bytes none;
        EXPECT_FALSE(finishIndex(refusing, none));
        EXPECT_EQ(refusals, 2u);  // not asked again once it refused
    }
}

// A version-2 table's records rewritten where they lie in its inflated index
// (some entries left out, the first among them, and every offset changed)
// are the records the builder writes for the same entries, and their block
// (in several pieces here) holds both lengths and inflates to them.
TEST(IndexBuilder, RecordsRewrittenInPlaceAreTheBuildersRecords) {
    std::vector<ArchiveEntry> records;
    for (uint32_t i = 0; i < 40000; ++i) {
        const std::string name = "data\\folder" + std::to_string(i % 97) + "\\entry" + std::to_string(i) + ".txt";
        records.push_back(placedEntry(name.c_str(), i % 300, i % 300 + 3, i, static_cast<uint8_t>(1 + i % 3), 46 + i * 7));
    }
    Bytes raw;
    for (const ArchiveEntry& record : records) appendVersion2IndexRecord(raw, record, record.offset - 46);
    ASSERT_GT(raw.size(), size_t{1} << 20);  // more than one piece

    // Loaded as stored from an archive of that index: the table keeps the
    // inflated index whole, the first record first.
    const Bytes compressed = zlibCompress(raw);
    Bytes image = archiveHeader(0, 0, static_cast<uint32_t>(records.size()) + 7, 0x200);
    putLe32(image, static_cast<uint32_t>(compressed.size()));
    putLe32(image, static_cast<uint32_t>(raw.size()));
    image.insert(image.end(), compressed.begin(), compressed.end());
    EntryTable table;
    ASSERT_EQ(loadGrfIndexAsStored(memorySource(image.data(), image.size()), parseGrfHeader(image.data()), table).status,
              IndexStatus::ok);
    ASSERT_EQ(table.entries.size(), records.size());
    const uint8_t* const index = reinterpret_cast<const uint8_t*>(table.entries[0].name);
    ASSERT_EQ(Bytes(index, index + raw.size()), raw);
    std::vector<TableEntry> kept;
    Bytes expected;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (i % 1000 == 0 || i == 1) continue;
        TableEntry entry = table.entries[i];
        entry.offset = static_cast<uint32_t>(46 + 5 * kept.size());
        appendVersion2IndexRecord(expected, entry, entry.offset - 46);
        kept.push_back(entry);
    }

    Version2RecordRewriter rewriter;
    EXPECT_EQ(rewriter.records(), nullptr);
    for (const TableEntry& entry : kept) rewriter.rewrite(entry);
    EXPECT_EQ(rewriter.records(), index + indexRecordLength(0x200, table.entries[0]) +
                                      indexRecordLength(0x200, table.entries[1]));
    ASSERT_EQ(rewriter.length(), expected.size());
    EXPECT_EQ(Bytes(rewriter.records(), rewriter.records() + rewriter.length()), expected);

    // Deflated as they are kept, and with their pages handed back as they
    // go: the same block.
    std::vector<Bytes> parts;
    ASSERT_TRUE(deflateVersion2Index(rewriter.records(), rewriter.length(), parts));
    EXPECT_GT(parts.size(), 3u);  // the lengths, the zlib header, the pieces, the checksum
    Bytes block;
    for (const Bytes& part : parts) block.insert(block.end(), part.begin(), part.end());
    std::vector<Bytes> releasedParts;
    ASSERT_TRUE(deflateVersion2IndexReleasing(rewriter.records(), rewriter.length(), releasedParts));
    EXPECT_EQ(releasedParts, parts);

    ASSERT_GT(block.size(), 8u);
    EXPECT_EQ(readLe32(block.data()), block.size() - 8);
    EXPECT_EQ(readLe32(block.data() + 4), expected.size());
    Bytes inflatedRecords(expected.size() + 1);
    uLongf produced = static_cast<uLongf>(inflatedRecords.size());
    ASSERT_EQ(uncompress(inflatedRecords.data(), &produced, block.data() + 8, static_cast<uLong>(block.size() - 8)),
              Z_OK);
    inflatedRecords.resize(produced);
    EXPECT_EQ(inflatedRecords, expected);
}

}  // namespace varnol
