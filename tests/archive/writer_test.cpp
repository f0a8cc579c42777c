// Writing archives: both versions byte for byte against independently built
// files, the field values of the edge cases, and failures that must not pass
// for success.
#include <gtest/gtest.h>

#include <filesystem>

#include <random>

#include "archive/archive_set.h"
#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "platform/file.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

struct NamedData {
    std::string name;
    Bytes data;
};

Bytes writeArchive(const TempDir& dir, uint16_t version, const std::vector<NamedData>& files) {
    ArchiveSet set(consoleReporter());
    const std::string path = dir.file("out.gpf");
    EXPECT_TRUE(set.createArchive(path.c_str(), version));
    for (const NamedData& file : files) {
        EXPECT_TRUE(set.addFile(file.name.c_str(), file.data.data(), static_cast<uint32_t>(file.data.size())));
    }
    EXPECT_TRUE(set.finishArchive());
    return readFileBytes(path);
}

// Data whose zlib stream has exactly the wanted length: pseudo-random bytes
// hardly compress, so a length near the wanted one with some seed hits it.
Bytes dataCompressingTo(size_t wanted) {
    for (size_t length = wanted > 24 ? wanted - 24 : 1; length <= wanted; ++length) {
        for (uint32_t seed = 1; seed < 40; ++seed) {
            Bytes data;
            uint32_t x = seed * 2654435761u;
            for (size_t i = 0; i < length; ++i) {
                x = x * 1103515245u + 12345u;
                data.push_back(static_cast<uint8_t>(x >> 24));
            }
            if (zlibCompress(data).size() == wanted) return data;
        }
    }
    ADD_FAILURE() << "no data compresses to " << wanted << " bytes";
    return {};
}

const std::vector<NamedData> kFiles = {
    {"data\\sprite\\\xb8\xf3\xbd\xba\xc5\xcd.spr", Bytes(5000, 0x5A)},
    {"data\\x.gat", Bytes(3000, 0x11)},
    {"data\\empty.txt", {}},
    {"data\\x.gat", bytesOf("the same name twice gives two records")},
    {"z", bytesOf("short")},
};

TEST(ArchiveWriter, Version2ByteForByte) {
    TempDir dir;
    std::vector<StoredEntry> expected;
    for (const NamedData& file : kFiles) expected.push_back(version2Entry(file.name, file.data, 1));
    EXPECT_EQ(writeArchive(dir, 0x200, kFiles), buildVersion2Archive(expected));
}

TEST(ArchiveWriter, Version1ByteForByte) {
    TempDir dir;
    for (uint16_t version : {0x103, 0x102}) {
        std::vector<StoredEntry> expected;
        for (const NamedData& file : kFiles) expected.push_back(version1Entry(file.name, file.data, 1));
        EXPECT_EQ(writeArchive(dir, version, kFiles), buildVersion1Archive(expected, version));
    }
}

TEST(ArchiveWriter, WrittenArchivesReadBack) {
    TempDir dir;
    for (uint16_t version : {0x103, 0x200}) {
        // Mixed-mode data long enough for shuffled blocks past block 20.
        Bytes noisy = dataCompressingTo(1234);
        std::vector<NamedData> files = kFiles;
        files.push_back({"data\\noisy.bin", noisy});
        writeArchive(dir, version, files);
        ArchiveSet set(consoleReporter());
        ASSERT_EQ(set.openArchive(dir.file("out.gpf").c_str()), OpenResult::opened);
        EXPECT_EQ(set.entryCount(), static_cast<int>(files.size()));
        for (const NamedData& file : files) {
            if (file.name == "data\\x.gat") continue;  // two entries of that name
            ASSERT_TRUE(set.readEntry(file.name.c_str())) << file.name;
            EXPECT_EQ(Bytes(set.entryData(), set.entryData() + set.entryDataLength()), file.data) << file.name;
        }
    }
}

TEST(ArchiveWriter, EmptyArchivesAndUnknownFamilies) {
    TempDir dir;
    const Bytes version2 = writeArchive(dir, 0x200, {});
    const GrfHeader header2 = parseGrfHeader(version2.data());
    EXPECT_EQ(header2.indexOffset, 0u);
    EXPECT_EQ(header2.countBias, 0u);
    EXPECT_EQ(header2.countField, 7u);
    EXPECT_EQ(readLe32(version2.data() + 50), 0u);  // raw index length
    EXPECT_EQ(Bytes(version2.begin() + 54, version2.end()), zlibCompress({}));

    const Bytes version1 = writeArchive(dir, 0x103, {});
    EXPECT_EQ(version1.size(), 46u);
    const GrfHeader header1 = parseGrfHeader(version1.data());
    EXPECT_EQ(header1.indexOffset, 0u);
    EXPECT_EQ(header1.countBias, 13888u);
    EXPECT_EQ(header1.countField, 13895u);
    EXPECT_EQ(header1.version, 0x103u);

    const Bytes unknown = writeArchive(dir, 0x300, kFiles);
    EXPECT_EQ(unknown, archiveHeader(0, 0, 0, 0x300));
}

TEST(ArchiveWriter, Version1AlignmentAndNameBlocks) {
    TempDir dir;
    struct Case {
        size_t compressedLength;
        uint32_t alignedLength;
    };
    for (const Case& c : {Case{16, 24}, Case{17, 24}, Case{23, 24}, Case{24, 32}}) {
        const Bytes data = dataCompressingTo(c.compressedLength);
        const Bytes archive = writeArchive(dir, 0x103, {{"seven77", data}});
        // The one record: L, mark, a 16-byte name block for a 7-byte name, zeros, the fields.
        const uint8_t* record = archive.data() + 46 + c.alignedLength;
        EXPECT_EQ(readLe32(record), 22u);
        EXPECT_EQ(readLe16(record + 4), 0x29);
        EXPECT_EQ(readLe32(record + 22), 0u);
        EXPECT_EQ(readLe32(record + 26), c.compressedLength + data.size() + 715);
        EXPECT_EQ(readLe32(record + 30), c.alignedLength + 37579);
        EXPECT_EQ(archive.size(), 46 + c.alignedLength + 22 + 21);
    }
}

TEST(ArchiveWriter, OverlongNamesAreCutWithAWarning) {
    TempDir dir;
    const std::string name(113, 'L');
    testing::internal::CaptureStdout();
    writeArchive(dir, 0x200, {{name, bytesOf("kept")}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Filename " + name + " is long. Change ENTRY_FILENAME_LEN\n");
    // The archive stays readable: the name is cut to what readers accept.
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("out.gpf").c_str()), OpenResult::opened);
    ASSERT_EQ(set.entryCount(), 1);
    EXPECT_EQ(std::string(set.entryAt(0).name), name.substr(0, 110));
}

// A version-2 index is deflated as its records come, a chunk at a time. The
// block must be the stream that zlib's compress makes of all the records at
// once: for no record, for records that fill no chunk, one chunk, and many
// (megabytes, far past deflate's window), with names that repeat in part and
// bytes that do not.
TEST(ArchiveWriter, IndexDeflatedInChunksIsTheOneShotStream) {
    std::mt19937 random(7);
    for (const uint32_t count : {0u, 1u, 900u, 1200u, 60000u}) {
        IndexBuilder builder;
        beginIndex(builder, 0x200, 0);
        Bytes raw;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name = "data\\texture\\";
            for (uint32_t k = random() % 12; k > 0; --k) name.push_back(static_cast<char>(0xA1 + random() % 0x5E));
            name += std::to_string(random() % 100000) + ".bmp";
            const ArchiveEntry entry = placedEntry(name.c_str(), random() % 70000, random(), random() % 200000,
                                                   static_cast<uint8_t>(random() % 6), 0);
            const uint32_t offset = random();
            addIndexRecord(builder, entry, offset);
            appendVersion2IndexRecord(raw, entry, offset);
        }
        Bytes block;
        ASSERT_TRUE(finishIndex(builder, block)) << count << " records";
        const Bytes stream = zlibCompress(raw);
        Bytes expected(8);
        writeLe32(expected.data(), static_cast<uint32_t>(stream.size()));
        writeLe32(expected.data() + 4, static_cast<uint32_t>(raw.size()));
        expected.insert(expected.end(), stream.begin(), stream.end());
        EXPECT_EQ(block, expected) << count << " records";
        EXPECT_EQ(builder.count, count);
    }
}

TEST(ArchiveWriter, FailuresAreReported) {
    TempDir dir;
    ArchiveSet set(consoleReporter());
    EXPECT_FALSE(set.createArchive(dir.file("no/such/dir/update.gpf").c_str(), 0x200));
    EXPECT_FALSE(set.addFile("a", nullptr, 0));
    EXPECT_FALSE(set.finishArchive());

    // A disk that refuses the first write: the older file of the name stays
    // as it was, and nothing else is left in the folder.
    const std::string path = dir.file("update.gpf");
    const Bytes older = {'o', 'l', 'd'};
    writeFileBytes(path, older);
    ASSERT_TRUE(set.createArchive(path.c_str(), 0x200));
    const Bytes big(1 << 20, 7);
    testing::internal::CaptureStdout();
    platform::injectWriteFailure(1);
    set.addFile("a", big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_FALSE(set.finishArchive());
    platform::injectWriteFailure(0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can not write " + path + "."), std::string::npos);
    EXPECT_FALSE(set.isWriting());
    EXPECT_EQ(readFileBytes(path), older);
    size_t names = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path())) ++names;
    EXPECT_EQ(names, 1u) << "a temporary file is left";
}

// An archive abandoned before it is finished leaves the name as it was.
TEST(ArchiveWriter, AnAbandonedArchiveLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("update.gpf");
    ArchiveSet set(consoleReporter());
    ASSERT_TRUE(set.createArchive(path.c_str(), 0x200));
    const Bytes data(5000, 3);
    ASSERT_TRUE(set.addFile("a", data.data(), static_cast<uint32_t>(data.size())));
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.create(path.c_str(), 0x103));
        ASSERT_TRUE(writer.addFile("b", data.data(), static_cast<uint32_t>(data.size())));
        writer.abandon();
        EXPECT_FALSE(writer.isWriting());
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(set.finishArchive());
    ArchiveSet check(consoleReporter());
    ASSERT_EQ(check.openArchive(path.c_str()), OpenResult::opened);
    EXPECT_EQ(check.entryCount(), 1);
    size_t names = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path())) ++names;
    EXPECT_EQ(names, 1u) << "a temporary file is left";
}

}  // namespace

}  // namespace varnol
