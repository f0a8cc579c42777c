// Reading archives: both GRF index versions, the cipher rules by flags and
// extension, PAK and headerless archives, lookups across several archives,
// and damaged input that must be reported without reading out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "archive/archive_set.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

// The bytes depend only on length and seed, so a test can call this again for its expected value
// instead of keeping a copy. With seed 1, byte 0 is 1 and byte 32 is (224 + 1) ^ 1 = 224; the
// shifted index keeps the pattern from repeating exactly after 256 bytes.
Bytes patterned(size_t length, uint8_t seed) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 5));
    return data;
}

// Reads through the set's own buffer and returns a copy, so the result outlives the next read. The
// check is an EXPECT because gtest's ASSERT macros need a function returning void; after a failed
// read the copy is still made from what the set then reports.
Bytes entryContents(ArchiveSet& set, const char* name) {
    EXPECT_TRUE(set.readEntry(name)) << name;
    return Bytes(set.entryData(), set.entryData() + set.entryDataLength());
}

// Keeps the table's own order and its duplicates, so comparing the result checks the sorting as
// well as which entries were loaded.
std::vector<std::string> tableNames(const ArchiveSet& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.entryCount(); ++i) names.emplace_back(set.entryAt(i).name);
    return names;
}

TEST(ArchiveReader, Version2FlagsSelectTheCipher) {
    TempDir dir;
    // The same contents go in under four flag values, so a cipher chosen wrongly for one of them
    // shows up as a difference from the one expected value.
    const Bytes big = patterned(3000, 1);  // long enough to reach blocks past the first 20
    const std::vector<StoredEntry> entries = {
        version2Entry("data\\plain.txt", big, 1),
        version2Entry("data\\zero.txt", big, 0),
        version2Entry("data\\three.txt", big, 3),
        version2Entry("data\\five.txt", big, 5),
        directoryEntry("data", 2),
    };
    writeFileBytes(dir.file("a.grf"), buildVersion2Archive(entries));
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("a.grf").c_str()), OpenResult::opened);
    EXPECT_EQ(set.archiveVersion(0), 0x200);
    // The entries were handed over in another order: the table is sorted by name when the archive
    // opens, and "data" comes first because it is a prefix of the others.
    EXPECT_EQ(tableNames(set), (std::vector<std::string>{"data", "data\\five.txt", "data\\plain.txt",
                                                         "data\\three.txt", "data\\zero.txt"}));
    for (const char* name : {"data\\plain.txt", "data\\zero.txt", "data\\three.txt", "data\\five.txt"}) {
        EXPECT_EQ(entryContents(set, name), big) << name;
    }
}

TEST(ArchiveReader, Version1EnciphersEveryFileAndMapsDirectoryFlags) {
    TempDir dir;
    const Bytes big = patterned(4000, 9);
    const std::vector<StoredEntry> entries = {
        version1Entry("data\\a.txt", big),
        version1Entry("data\\MAP.GAT", big, 3),  // leading blocks only, whatever the flags
        version1Entry("data\\x.actx", big, 5),   // a longer extension still matches
        version1Entry("seven77", patterned(10, 2)),
        directoryEntry("data", 0),
    };
    writeFileBytes(dir.file("v1.grf"), buildVersion1Archive(entries));
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("v1.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(set.entryCount(), 5);
    const TableEntry* directory = set.findEntry("data");
    ASSERT_NE(directory, nullptr);
    // The directory was stored with flags 0 and reads back as 2, the value directories carry in
    // version 2 archives, so callers need not know the index version.
    EXPECT_EQ(directory->flags, 2);
    // File data starts at byte 46, right behind the header, and follows in the order of the
    // vector. The directory comes last, so its offset is 46 plus the four stored sizes before it,
    // which shows that offsets are given from the start of the file.
    EXPECT_EQ(uint32_t{directory->offset}, 46u + entries[0].stored.size() + entries[1].stored.size() +
                                     entries[2].stored.size() + entries[3].stored.size());
    EXPECT_EQ(entryContents(set, "data\\a.txt"), big);
    EXPECT_EQ(entryContents(set, "data\\MAP.GAT"), big);
    EXPECT_EQ(entryContents(set, "data\\x.actx"), big);
    EXPECT_EQ(entryContents(set, "seven77"), patterned(10, 2));
    const TableEntry* first = set.findEntry("data\\a.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(uint32_t{first->offset}, 46u);
    // The lengths must come out as they went in: the builder's values are compared, not sizes
    // worked out again from the contents.
    EXPECT_EQ(uint32_t{first->compressedLength}, entries[0].compressedLength);
    EXPECT_EQ(uint32_t{first->alignedLength}, entries[0].alignedLength);
}

TEST(ArchiveReader, UnknownVersionFamilyOpensWithoutEntries) {
    TempDir dir;
    writeFileBytes(dir.file("x.grf"), buildVersion2Archive({version2Entry("a", patterned(5, 0), 1)}, 0x300));
    ArchiveSet set(consoleReporter());
    EXPECT_EQ(set.openArchive(dir.file("x.grf").c_str()), OpenResult::opened);
    // An unknown version is not a failed open: the archive takes its place in the set and only
    // adds no entries, so archives opened later get the index after it.
    EXPECT_EQ(set.archiveCount(), 1);
    EXPECT_EQ(set.entryCount(), 0);
}

TEST(ArchiveReader, LaterArchiveWinsAndFailedOpensDoNotShiftIndexes) {
    TempDir dir;
    writeFileBytes(dir.file("one.grf"), buildVersion2Archive({version2Entry("data\\npc\\a", bytesOf("first"), 1),
                                                              version2Entry("data\\only1", bytesOf("x"), 1)}));
    writeFileBytes(dir.file("two.gpf"), buildVersion2Archive({version2Entry("data\\npc\\a", bytesOf("second"), 1)}));
    writeFileBytes(dir.file("junk.grf"), bytesOf("this is no archive"));
    ArchiveSet set(consoleReporter());
    // The capture spans the successful opens too. The exact comparison below therefore also proves
    // that they print nothing, and that the two failures are reported in the order of the calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.openArchive(dir.file("one.grf").c_str()), OpenResult::opened);
    EXPECT_EQ(set.openArchive(dir.file("missing.grf").c_str()), OpenResult::rejected);
    EXPECT_EQ(set.openArchive(dir.file("junk.grf").c_str()), OpenResult::rejected);
    EXPECT_EQ(set.openArchive(dir.file("two.gpf").c_str()), OpenResult::opened);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "file " + dir.file("missing.grf") + " not found.\nfile is not .grf file.\n");
    EXPECT_EQ(set.archiveCount(), 2);
    // Both copies of the shared name stay in the table. The later archive hides the earlier one in
    // lookups but does not remove it.
    EXPECT_EQ(tableNames(set), (std::vector<std::string>{"data\\npc\\a", "data\\npc\\a", "data\\only1"}));
    const TableEntry* winner = set.findEntry("data\\npc\\a");
    ASSERT_NE(winner, nullptr);
    // Two opens were rejected in between, yet two.gpf has index 1: only archives that joined the
    // set are numbered.
    EXPECT_EQ(winner->archiveIndex, 1);
    EXPECT_EQ(entryContents(set, "data\\npc\\a"), bytesOf("second"));
    EXPECT_EQ(set.findEntry("data\\only1")->archiveIndex, 0);

    // The same file opened twice: the second copy is read.
    ArchiveSet twice(consoleReporter());
    twice.openArchive(dir.file("two.gpf").c_str());
    twice.openArchive(dir.file("two.gpf").c_str());
    // Opening the same path again is not detected as a repeat, so its one entry is listed once for
    // each open.
    EXPECT_EQ(twice.entryCount(), 2);
    EXPECT_EQ(twice.findEntry("data\\npc\\a")->archiveIndex, 1);
}

// A set without archives must answer lookups and reads with a plain failure, and its data length
// is 0 before anything has been read.
TEST(ArchiveReader, MissingNamesAndEmptySets) {
    ArchiveSet empty(consoleReporter());
    EXPECT_EQ(empty.findEntry("anything"), nullptr);
    EXPECT_FALSE(empty.readEntry("anything"));
    EXPECT_EQ(empty.entryDataLength(), 0u);
}

TEST(ArchiveReader, SortsByUnsignedBytes) {
    TempDir dir;
    // The names differ in awkward places: "\xb0" is above the ASCII letters only when bytes count
    // as unsigned, "abcdefg" ends one byte before "abcdefgh", and the two longest names first
    // differ at their eleventh byte. A comparison that looked at leading bytes only would leave
    // those two unordered.
    const std::vector<std::string> names = {"b", "\xb0\xa1", "a\\z", "A", "a", "abcdefghij2", "abcdefghij1",
                                            "abcdefgh", "abcdefg"};
    std::vector<StoredEntry> entries;
    for (const std::string& name : names) entries.push_back(version2Entry(name, bytesOf(name), 1));
    writeFileBytes(dir.file("s.grf"), buildVersion2Archive(entries));
    ArchiveSet set(consoleReporter());
    set.openArchive(dir.file("s.grf").c_str());
    std::vector<std::string> expected = names;
    // strcmp compares bytes as unsigned char even where char is signed, which makes it the
    // reference order here: "A", "a", "a\z", "abcdefg" and so on, with "\xb0\xa1" last.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(tableNames(set), expected);
    // Reading by name after sorting checks that the lookup agrees with the table's order and that
    // each name kept its own offset and lengths.
    for (const std::string& name : names) EXPECT_EQ(entryContents(set, name.c_str()), bytesOf(name));
}

TEST(ArchiveReader, NameLengthLimit) {
    TempDir dir;
    // 110 characters is the longest name accepted; one more makes the whole open fail below.
    const std::string longest(110, 'n');
    writeFileBytes(dir.file("ok.grf"), buildVersion2Archive({version2Entry(longest, bytesOf("x"), 1)}));
    ArchiveSet set(consoleReporter());
    EXPECT_EQ(set.openArchive(dir.file("ok.grf").c_str()), OpenResult::opened);
    EXPECT_NE(set.findEntry(longest.c_str()), nullptr);

    const std::string tooLong(111, 'n');
    writeFileBytes(dir.file("long.grf"), buildVersion2Archive({version2Entry(tooLong, bytesOf("x"), 1)}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.openArchive(dir.file("long.grf").c_str()), OpenResult::fatal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "grf entry filename too long. strlen(\"" + tooLong + "\") > 112\n");
    // The fatal open leaves the set as it was: the one archive and the one entry are those of
    // ok.grf.
    EXPECT_EQ(set.archiveCount(), 1);
    EXPECT_EQ(set.entryCount(), 1);
}

TEST(ArchiveReader, CountFieldSmallerOrHugeDoesNotMatter) {
    TempDir dir;
    std::vector<StoredEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(version2Entry("e" + std::to_string(i), bytesOf("v"), 1));
    // The header claims far fewer, then far more entries than the index holds.
    for (int32_t extra : {-40, 0x7FFFFFF0}) {
        writeFileBytes(dir.file("c.grf"), buildVersion2Archive(entries, 0x200, extra));
        ArchiveSet set(consoleReporter());
        EXPECT_EQ(set.openArchive(dir.file("c.grf").c_str()), OpenResult::opened);
        // The number of entries comes from the records found in the index. Relying on the claimed
        // count would lose entries in the first round, or reserve room for about two billion in
        // the second.
        EXPECT_EQ(set.entryCount(), 40);
    }
}

TEST(ArchiveReader, PakAndHeaderlessArchives) {
    TempDir dir;
    const Bytes text = bytesOf("PAK archives keep their index at the end of the file.");
    const std::vector<TrailerEntry> entries = {
        {"data/texture/a.bmp", lzssLiterals(text), static_cast<uint32_t>(text.size()), 1},
        {"data\\\xc7\xd1.txt", Bytes{0x02, 0x41, 0x01, 0xF0, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}, 24, 1},
        {"data", {}, 0, 2},
    };
    // Worked by hand from the second entry's bytes. Control byte 0x02, read from its low bit, says
    // literal, copy, then six literals. The literal is 'A'; the pair 01 F0 copies from distance 1,
    // overlapping its own output, and adds 17 more; the rest is B to G. That makes 18 + 6 = 24
    // bytes, the real length given.
    const Bytes expectedRun = bytesOf(std::string(18, 'A') + "BCDEFG");
    struct Case {
        const char* file;
        bool headerless;
        int32_t version;
    };
    // The extension is matched in either case and gives version -1. The headerless file has no
    // telling extension, is recognised by its last byte and gives version 0.
    for (const Case& c : {Case{"old.PAK", false, -1}, Case{"old.pak", false, -1}, Case{"noheader.bin", true, 0}}) {
        writeFileBytes(dir.file(c.file), buildTrailerArchive(entries, c.headerless));
        ArchiveSet set(consoleReporter());
        ASSERT_EQ(set.openArchive(dir.file(c.file).c_str()), OpenResult::opened) << c.file;
        EXPECT_EQ(set.archiveVersion(0), c.version);
        // Names keep the slash they were stored with, and '/' (0x2F) sorts before '\' (0x5C), so
        // the texture comes before the text file.
        EXPECT_EQ(tableNames(set), (std::vector<std::string>{"data", "data/texture/a.bmp", "data\\\xc7\xd1.txt"}));
        EXPECT_EQ(entryContents(set, "data/texture/a.bmp"), text);
        EXPECT_EQ(entryContents(set, "data\\\xc7\xd1.txt"), expectedRun);
        EXPECT_EQ(set.findEntry("data")->flags, 2);
    }
    // A PAK layout under another name is no archive unless its last byte is 0x12.
    writeFileBytes(dir.file("old.dat"), buildTrailerArchive(entries, false));
    ArchiveSet set(consoleReporter());
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.openArchive(dir.file("old.dat").c_str()), OpenResult::rejected);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file is not .grf file.\n");
}

TEST(ArchiveReader, HeaderWithVersionFamilyZeroReadsTheTrailer) {
    TempDir dir;
    // A header of family 0 other than 0 itself: zlib data, mixed cipher unless flags 1.
    Bytes archive = archiveHeader(0, 0, 0, 0x0034);
    const Bytes text = patterned(500, 4);
    // The version 2 helper serves only to produce stored bytes and lengths; the index records for
    // them are written by hand below in the trailer layout.
    const StoredEntry plain = version2Entry("p", text, 1);
    const StoredEntry mixed = version2Entry("m", text, 0);
    // Each offset is taken just before its data is appended, so it counts from the start of the
    // file, header included.
    const uint32_t plainAt = static_cast<uint32_t>(archive.size());
    archive.insert(archive.end(), plain.stored.begin(), plain.stored.end());
    const uint32_t mixedAt = static_cast<uint32_t>(archive.size());
    archive.insert(archive.end(), mixed.stored.begin(), mixed.stored.end());
    const uint32_t indexAt = static_cast<uint32_t>(archive.size());
    for (const auto& [entry, at] : {std::pair{plain, plainAt}, std::pair{mixed, mixedAt}}) {
        archive.push_back(1);
        archive.push_back(entry.flags);
        putLe32(archive, at);
        putLe32(archive, entry.alignedLength);
        putLe32(archive, entry.realLength);
        // Names in this index have the two halves of each byte swapped: 'p' (0x70) is stored as
        // 0x07 and 'm' (0x6D) as 0xD6. The terminating zero is the same either way.
        archive.push_back(static_cast<uint8_t>((entry.name[0] >> 4) | (entry.name[0] << 4)));
        archive.push_back(0);
    }
    // The trailer is the last nine bytes: the index offset, a second 32-bit field and the closing
    // 0x12. It must come last, since it is found from the end of the file.
    putLe32(archive, indexAt);
    putLe32(archive, 1u << 16);
    archive.push_back(0x12);
    writeFileBytes(dir.file("f0.grf"), archive);
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("f0.grf").c_str()), OpenResult::opened);
    // The version is reported as the header holds it, 0x34, although only its family decides how
    // the index is read.
    EXPECT_EQ(set.archiveVersion(0), 0x34);
    EXPECT_EQ(entryContents(set, "p"), text);
    EXPECT_EQ(entryContents(set, "m"), text);
}

// ---- damaged input ----

TEST(DamagedArchive, IndexRecordsPastTheEnd) {
    TempDir dir;
    const std::vector<StoredEntry> entries = {version2Entry("a", bytesOf("x"), 1), version2Entry("b", bytesOf("y"), 1)};
    // Cut the raw index inside the second record, or drop the second name's terminator.
    Bytes raw;
    // Each record is 19 bytes: a one-letter name, its terminator and 17 bytes of fields. The cuts
    // below rely on this, with record 2 starting at byte 19.
    for (const StoredEntry& e : entries) {
        raw.insert(raw.end(), e.name.begin(), e.name.end());
        raw.push_back(0);
        putLe32(raw, e.compressedLength);
        putLe32(raw, e.alignedLength);
        putLe32(raw, e.realLength);
        raw.push_back(1);
        putLe32(raw, 0);
    }
    // Record 1 followed by a lone 'b': the search for the terminator must stop at the end of the
    // index, 20 bytes in.
    Bytes unterminated(raw.begin(), raw.begin() + 19);
    unterminated.push_back('b');
    // 21 bytes reach just past the second name's terminator. Five more zeros follow, so the name
    // is complete but only 5 of the 17 field bytes are there.
    Bytes shortTail(raw.begin(), raw.begin() + 21);
    shortTail.resize(shortTail.size() + 5, 0);
    const std::vector<Bytes> cases = {Bytes(raw.begin(), raw.end() - 3), unterminated, shortTail};
    for (const Bytes& index : cases) {
        // The index is compressed whole and both lengths are true, so inflating succeeds and the
        // failure can come only from walking the records.
        const Bytes compressed = zlibCompress(index);
        Bytes archive = archiveHeader(0, 0, 9, 0x200);
        putLe32(archive, static_cast<uint32_t>(compressed.size()));
        putLe32(archive, static_cast<uint32_t>(index.size()));
        archive.insert(archive.end(), compressed.begin(), compressed.end());
        writeFileBytes(dir.file("d.grf"), archive);
        ArchiveSet set(consoleReporter());
        testing::internal::CaptureStdout();
        EXPECT_EQ(set.openArchive(dir.file("d.grf").c_str()), OpenResult::damaged);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("is damaged at record 2"), std::string::npos);
        // Records before the damaged one are kept, and the open says "damaged" rather than
        // "fatal".
        ASSERT_EQ(set.entryCount(), 1);
        EXPECT_STREQ(set.entryAt(0).name, "a");
    }
}

TEST(DamagedArchive, Version1RecordsPastTheEnd) {
    TempDir dir;
    Bytes archive = buildVersion1Archive({version1Entry("first.txt", bytesOf("1")), version1Entry("second.txt", bytesOf("2"))});
    // Five bytes off the end of the file cut into the second record, while the first remains
    // whole.
    archive.resize(archive.size() - 5);
    writeFileBytes(dir.file("v1.grf"), archive);
    ArchiveSet set(consoleReporter());
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.openArchive(dir.file("v1.grf").c_str()), OpenResult::damaged);
    // Fetching the output also ends the capture, which has to happen before the next one starts:
    // gtest allows only one at a time.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(set.entryCount(), 1);
    EXPECT_STREQ(set.entryAt(0).name, "first.txt");

    // A name length field that points far past the index.
    Bytes huge = archiveHeader(0, 0, 0, 0x103);
    // Added to a position in 32-bit arithmetic, this length would wrap and land 16 bytes earlier,
    // inside the file. It has to be compared with the bytes that remain instead.
    putLe32(huge, 0xFFFFFFF0u);
    // The padding lets the length field itself be read, so it is the value that is refused and not
    // a file that ends too soon.
    huge.resize(huge.size() + 40, 0);
    writeFileBytes(dir.file("huge.grf"), huge);
    ArchiveSet other(consoleReporter());
    testing::internal::CaptureStdout();
    EXPECT_EQ(other.openArchive(dir.file("huge.grf").c_str()), OpenResult::damaged);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(other.entryCount(), 0);
}

TEST(DamagedArchive, Version2IndexThatCannotInflate) {
    TempDir dir;
    struct Case {
        const char* what;
        uint32_t compressedLength;
        uint32_t rawLength;
        Bytes body;
    };
    Bytes record(19, 0);  // one record: the name "n", its terminator, 17 bytes of fields
    record[0] = 'n';
    const Bytes good = zlibCompress(record);
    // Each case spoils one thing: the compressed length, the raw length upwards, the stream
    // itself, and the raw length downwards (1 where the stream gives 19 bytes).
    const std::vector<Case> cases = {
        {"length past the end", 5000, 10, good},
        {"gigantic raw length", static_cast<uint32_t>(good.size()), 0xFFFFFFF0u, good},
        {"not zlib", 6, 10, bytesOf("garbag")},
        {"raw length too small", static_cast<uint32_t>(good.size()), 1, good},
    };
    for (const Case& c : cases) {
        Bytes archive = archiveHeader(0, 0, 8, 0x200);
        putLe32(archive, c.compressedLength);
        putLe32(archive, c.rawLength);
        archive.insert(archive.end(), c.body.begin(), c.body.end());
        writeFileBytes(dir.file("z.grf"), archive);
        ArchiveSet set(consoleReporter());
        testing::internal::CaptureStdout();
        // Without an inflated index there are no records to keep, so the open is fatal and the
        // archive does not join the set, unlike the damaged indexes above.
        EXPECT_EQ(set.openArchive(dir.file("z.grf").c_str()), OpenResult::fatal) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "index uncompress failed.\n") << c.what;
        EXPECT_EQ(set.archiveCount(), 0);
    }
}

TEST(DamagedArchive, EntriesOutsideTheFileOrTooLarge) {
    TempDir dir;
    StoredEntry outside = version2Entry("outside", bytesOf("data"), 1);
    StoredEntry gigantic = version2Entry("gigantic", bytesOf("data"), 1);
    StoredEntry corrupt = version2Entry("corrupt", bytesOf("some data to squeeze"), 1);
    StoredEntry fine = version2Entry("fine", bytesOf("fine data"), 1);
    gigantic.realLength = 0xF0000000u;
    // Only stored bytes change here, the lengths still fit, so opening can not notice it; the
    // damage shows when the entry is inflated.
    corrupt.stored[3] ^= 0xFF;
    corrupt.stored[5] ^= 0x55;
    Bytes archive = buildVersion2Archive({fine, gigantic, corrupt, outside});
    writeFileBytes(dir.file("e.grf"), archive);
    // Point "outside" beyond the end by rewriting its aligned length in a second archive.
    outside.alignedLength = 1u << 30;
    writeFileBytes(dir.file("o.grf"), buildVersion2Archive({outside}));

    ArchiveSet set(consoleReporter());
    set.openArchive(dir.file("e.grf").c_str());
    // This archive must be opened second. The first one also holds an "outside" entry, with its
    // true length, and the later copy is the one a lookup finds.
    set.openArchive(dir.file("o.grf").c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set.readEntry("gigantic"));
    // After a failed read the length is 0, so a caller can not take an earlier entry's data for
    // this one's.
    EXPECT_EQ(set.entryDataLength(), 0u);
    EXPECT_FALSE(set.readEntry("outside"));
    EXPECT_FALSE(set.readEntry("corrupt"));
    const std::string out = testing::internal::GetCapturedStdout();
    // A real length that the stored bytes cannot produce is damage, not a
    // reason to try to allocate it.
    EXPECT_NE(out.find("entry gigantic is damaged: 4026531840 bytes can not come from "), std::string::npos) << out;
    EXPECT_EQ(out.find("can not memory allocate"), std::string::npos) << out;
    EXPECT_NE(out.find("entry outside lies outside its archive"), std::string::npos);
    EXPECT_NE(out.find("uncompress error. file corrupt, Zret = "), std::string::npos);
    // The failed reads leave the set usable: a sound entry of the same archive still reads.
    EXPECT_EQ(entryContents(set, "fine"), bytesOf("fine data"));
}

TEST(DamagedArchive, TrailerArchives) {
    TempDir dir;
    const std::string longName(111, 'p');
    const std::vector<TrailerEntry> entries = {
        {"zero", Bytes{0x01, 0x00, 0x00}, 4, 1},          // distance 0
        {"before", Bytes{0x02, 'a', 0x05, 0x00}, 4, 1},   // reaches before the start
        {"short", lzssLiterals(bytesOf("abc")), 10, 1},   // input ends early
        {longName, lzssLiterals(bytesOf("x")), 1, 1},     // too long for the table
        {"good", lzssLiterals(bytesOf("good")), 4, 1},
    };
    writeFileBytes(dir.file("bad.pak"), buildTrailerArchive(entries, false));
    ArchiveSet set(consoleReporter());
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.openArchive(dir.file("bad.pak").c_str()), OpenResult::opened);
    const std::string opened = testing::internal::GetCapturedStdout();
    EXPECT_NE(opened.find("entry filename too long, skipped."), std::string::npos);
    // Five entries were written. In this layout a name of 111 characters drops only its own entry,
    // where a version 2 index with such a name fails to open.
    EXPECT_EQ(set.entryCount(), 4);
    testing::internal::CaptureStdout();
    // Broken streams are not noticed on opening, only when the entry is read, and each report
    // names its entry.
    EXPECT_FALSE(set.readEntry("zero"));
    EXPECT_FALSE(set.readEntry("before"));
    EXPECT_FALSE(set.readEntry("short"));
    const std::string read = testing::internal::GetCapturedStdout();
    EXPECT_NE(read.find("lzss decode error. file zero"), std::string::npos);
    EXPECT_NE(read.find("lzss decode error. file before"), std::string::npos);
    EXPECT_NE(read.find("lzss decode error. file short"), std::string::npos);
    EXPECT_EQ(entryContents(set, "good"), bytesOf("good"));

    // A trailer whose index offset lies beyond the file, and a file shorter than a trailer.
    Bytes broken = buildTrailerArchive({{"a", lzssLiterals(bytesOf("a")), 1, 1}}, false);
    // Nine bytes from the end is where the trailer's index offset lies; the closing byte stays
    // intact, so the offset alone is at fault.
    writeLe32(broken.data() + broken.size() - 9, 0x7FFFFFFF);
    writeFileBytes(dir.file("broken.pak"), broken);
    writeFileBytes(dir.file("tiny.pak"), Bytes{1, 2, 3});
    for (const char* name : {"broken.pak", "tiny.pak"}) {
        ArchiveSet other(consoleReporter());
        testing::internal::CaptureStdout();
        EXPECT_EQ(other.openArchive(dir.file(name).c_str()), OpenResult::damaged) << name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(other.entryCount(), 0);
    }
}

}  // namespace

// Reads into a buffer the caller owns: it keeps its bytes while the set reads
// other entries into its own buffer, and one buffer serves many reads.
// Real lengths just below 4 GiB with a valid 5 MB zlib stream, which could
// inflate that far. A 32-bit program cannot have such a buffer (the length
// plus the extra byte does not even fit its size_t): the allocation failure
// is reported. A 64-bit one may have it, and then the stream ends short of
// the length. Either way nothing is written past the buffer, and the next
// entry still reads.
TEST(DamagedArchive, RealLengthsNearFourGiB) {
    // A fixed seed gives the same bytes on each run. Noise hardly compresses, so the stream stays
    // near 5 MB, and at deflate's limit of about 1032 to 1 that could give some 5.4 billion bytes.
    // The claimed length is thus not refused as impossible, as "gigantic" is above, and the read
    // gets as far as allocating.
    std::mt19937 random(7);
    Bytes noise(5u << 20);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // With the extra byte, 0xFFFFFFFF becomes 0 in 32 bits, while 0xFFFFFFFE becomes 0xFFFFFFFF
    // and still fits, so the two lengths test the wrapped sum and the plain failed allocation.
    for (const uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
        SCOPED_TRACE(length);
        TempDir dir;
        StoredEntry huge = version2Entry("huge", noise, 1);
        huge.realLength = length;
        writeFileBytes(dir.file("h.grf"), buildVersion2Archive({huge, version2Entry("fine", bytesOf("fine"), 1)}));
        ArchiveSet set(consoleReporter());
        ASSERT_EQ(set.openArchive(dir.file("h.grf").c_str()), OpenResult::opened);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(set.readEntry("huge"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(set.entryDataLength(), 0u);
        const std::string noMemory = "can not memory allocate. At reading huge (" + std::to_string(length) + " bytes)\n";
        if (sizeof(size_t) == 4) {
            EXPECT_EQ(out, noMemory);
        } else {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the output begins with the text; the zlib code after it is left open.
            EXPECT_TRUE(out == noMemory || out.rfind("uncompress error. file huge, Zret = ", 0) == 0) << out;
        }
        EXPECT_EQ(entryContents(set, "fine"), bytesOf("fine"));
    }
}

// A length no buffer can hold leaves the buffer empty rather than holding a
// block smaller than its recorded capacity.
TEST(ArchiveReader, EntryBufferRefusesLengthsBeyondOneObject) {
    EntryBuffer buffer;
    ASSERT_TRUE(reserveEntryBuffer(buffer, 16));
    EXPECT_EQ(buffer.capacity, 16u);
    // One more than UINT64_MAX wraps to 0, which an unchecked allocation would grant. PTRDIFF_MAX
    // does not wrap, but with the extra byte it exceeds the largest object there can be.
    for (const uint64_t length : {UINT64_MAX, uint64_t{PTRDIFF_MAX}}) {
        EXPECT_FALSE(reserveEntryBuffer(buffer, length)) << length;
        // A refusal also gives up the 16-byte block held before, so pointer and capacity always
        // agree.
        EXPECT_EQ(buffer.bytes, nullptr);
        EXPECT_EQ(buffer.capacity, 0u);
    }
    if (sizeof(size_t) == 4) {
        EXPECT_FALSE(reserveEntryBuffer(buffer, 0xFFFFFFFFu));
        EXPECT_EQ(buffer.capacity, 0u);
    }
    // The buffer can be used again after a refusal, and length 0 still gives a real block, so an
    // empty entry is told apart from a failed reservation by its pointer.
    ASSERT_TRUE(reserveEntryBuffer(buffer, 0));
    EXPECT_NE(buffer.bytes, nullptr);
}

TEST(ArchiveReader, ReadsIntoABufferTheCallerOwns) {
    TempDir dir;
    writeFileBytes(dir.file("a.grf"), buildVersion2Archive({version2Entry("big", patterned(5000, 3), 0),
                                                            version2Entry("small", bytesOf("small"), 1)}));
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("a.grf").c_str()), OpenResult::opened);
    EntryBuffer mine;
    ASSERT_TRUE(set.readEntryInto(*set.findEntry("big"), mine));
    EXPECT_EQ(Bytes(mine.bytes.get(), mine.bytes.get() + mine.length), patterned(5000, 3));
    // This read goes through the set's own buffer; the repeated comparison after it shows that the
    // caller's bytes were not touched.
    EXPECT_EQ(entryContents(set, "small"), bytesOf("small"));
    EXPECT_EQ(Bytes(mine.bytes.get(), mine.bytes.get() + mine.length), patterned(5000, 3));
    const uint8_t* storage = mine.bytes.get();
    ASSERT_TRUE(set.readEntryInto(*set.findEntry("small"), mine));
    EXPECT_EQ(mine.bytes.get(), storage);  // no new allocation for a smaller entry
    // The block keeps its larger size, so only length tells where the entry ends: 5 bytes now,
    // with room for the earlier 5000.
    EXPECT_EQ(Bytes(mine.bytes.get(), mine.bytes.get() + mine.length), bytesOf("small"));
}

}  // namespace varnol
