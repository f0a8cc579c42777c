// The make-patch command: everything below "data" becomes "update.gpf".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "archive/archive_set.h"
#include "codecs/cipher.h"
#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::getLe32;
using cli::putLe32;
using cli::RunResult;
using cli::zlibCompress;

struct IndexRecord {
    std::string name;
    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    uint32_t realLength = 0;
    uint8_t flags = 0;
    uint32_t offset = 0;  // from the end of the 46-byte header
};

std::ostream& operator<<(std::ostream& os, const IndexRecord& r) {
    return os << "{" << r.name << " c=" << r.compressedLength << " a=" << r.alignedLength << " r=" << r.realLength
              << " f=" << int(r.flags) << " o=" << r.offset << "}";
}

// The index records of an archive, in the order they are stored.
std::vector<IndexRecord> readIndex(const std::string& file) {
    std::vector<IndexRecord> records;
    const uint32_t version = getLe32(file, 42);
    size_t position = 46 + static_cast<size_t>(getLe32(file, 30));
    if ((version & 0xFF00) == 0x200) {
        const uint32_t compressedLength = getLe32(file, position);
        uLongf rawLength = getLe32(file, position + 4);
        std::string raw(rawLength, '\0');
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLength,
                             reinterpret_cast<const Bytef*>(file.data() + position + 8), compressedLength),
                  Z_OK);
        size_t at = 0;
        while (at < raw.size()) {
            IndexRecord r;
            r.name = raw.c_str() + at;
            at += r.name.size() + 1;
            r.compressedLength = getLe32(raw, at);
            r.alignedLength = getLe32(raw, at + 4);
            r.realLength = getLe32(raw, at + 8);
            r.flags = static_cast<uint8_t>(raw.at(at + 12));
            r.offset = getLe32(raw, at + 13);
            at += 17;
            records.push_back(r);
        }
    } else {
        while (position < file.size()) {
            const uint32_t fieldL = getLe32(file, position);
            std::string coded = file.substr(position + 6, fieldL - 6);
            decodeEntryName(reinterpret_cast<uint8_t*>(coded.data()), coded.size());
            IndexRecord r;
            r.name = coded.c_str();
            const size_t tail = position + fieldL;
            r.realLength = getLe32(file, tail + 12);
            r.compressedLength = getLe32(file, tail + 4) - r.realLength - 715;
            r.alignedLength = getLe32(file, tail + 8) - 37579;
            r.flags = static_cast<uint8_t>(file.at(tail + 16));
            r.offset = getLe32(file, tail + 17);
            position = tail + 21;
            records.push_back(r);
        }
    }
    return records;
}

// The uncompressed contents of one record, deciphered first in a version-1 archive.
std::string recordContents(const std::string& file, const IndexRecord& r) {
    std::string stored = file.substr(46 + r.offset, r.alignedLength);
    if ((getLe32(file, 42) & 0xFF00) == 0x100) {
        const int digits = hasLeadingBlocksExtension(r.name.c_str()) ? 0 : decimalDigits(r.compressedLength);
        decryptEntryData(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), digits == 0, digits);
    }
    uLongf length = r.realLength;
    std::string data(length + 1, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(data.data()), &length,
                         reinterpret_cast<const Bytef*>(stored.data()), stored.size()),
              Z_OK)
        << r.name;
    data.resize(length);
    return data;
}

// The names in a directory in the order the system of the program under test
// lists them: Windows lists names in order, compared upper-cased (as NTFS
// keeps them; Wine does the same).
std::vector<std::string> listingOrder(const std::string& directory) {
    std::vector<std::string> names = cli::listNames(directory);
    if (cli::windowsPrograms()) {
        const auto upper = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return text;
        };
        std::sort(names.begin(), names.end(),
                  [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
    }
    return names;
}

// Files below dir in the order a depth-first walk of the directory listing
// meets them: entry name -> path on disk.
void walkInListingOrder(const std::string& directory, const std::string& entryPrefix,
                        std::vector<std::pair<std::string, std::string>>& files) {
    for (const std::string& name : listingOrder(directory)) {
        const std::string path = directory + "/" + name;
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        if (S_ISDIR(info.st_mode)) {
            walkInListingOrder(path, entryPrefix + name + "\\", files);
        } else {
            files.emplace_back(entryPrefix + name, path);
        }
    }
}

class MakePatch : public CliTest {
protected:
    void put(const std::string& relative, const std::string& contents) {
        const std::string path = work_ + "/" + relative;
        cli::makeDirectories(path.substr(0, path.rfind('/')));
        cli::writeFile(path, contents);
    }
    std::string patch() { return cli::readFile(work_ + "/update.gpf").value_or("<missing>"); }
};

const std::string kText = "hello hello hello hello, a patch file that compresses a little\n";

TEST_F(MakePatch, Version2IsWrittenByteForByte) {
    put("data/x.txt", kText);
    const RunResult result = run({"-p"});
    EXPECT_EQ(result.out, "data\\x.txt add.\n");
    EXPECT_EQ(result.status, 0);

    const std::string data = zlibCompress(kText);
    std::string raw = std::string("data\\x.txt") + '\0';
    putLe32(raw, static_cast<uint32_t>(data.size()));  // compressed length
    putLe32(raw, static_cast<uint32_t>(data.size()));  // aligned length: the same, nothing is enciphered
    putLe32(raw, static_cast<uint32_t>(kText.size()));
    raw.push_back('\x01');
    putLe32(raw, 0);
    const std::string index = zlibCompress(raw);
    std::string expected = cli::archiveHeader(static_cast<uint32_t>(data.size()), 0, 1 + 7, 0x200) + data;
    putLe32(expected, static_cast<uint32_t>(index.size()));
    putLe32(expected, static_cast<uint32_t>(raw.size()));
    expected += index;
    EXPECT_EQ(patch(), expected);
}

TEST_F(MakePatch, Version1HasItsHeaderIndexAndEncipheredData) {
    put("data/x.txt", kText);
    const RunResult result = run({"-P"});
    EXPECT_EQ(result.out, "data\\x.txt add.\n");
    EXPECT_EQ(result.status, 0);

    const std::string file = patch();
    const std::string data = zlibCompress(kText);
    const uint32_t c = static_cast<uint32_t>(data.size());
    const uint32_t a = (c & ~7u) + 8;  // always at least one byte of fill
    ASSERT_EQ(file.size(), 46u + a + 43u) << "header, data, one index record of a 10-byte name";
    EXPECT_EQ(file.substr(0, 46), cli::archiveHeader(a, 8 * 1984, 8 * 1984 + 8, 0x103));

    // The record: L = 16 + 6 (a 10-byte name takes two coded blocks), the
    // mark 0x29, the coded name, four zero bytes, then the biased lengths.
    const std::string record = file.substr(46 + a);
    EXPECT_EQ(getLe32(record, 0), 22u);
    EXPECT_EQ(record.substr(4, 2), std::string("\x29\x00", 2));
    std::string name = record.substr(6, 16);
    decodeEntryName(reinterpret_cast<uint8_t*>(name.data()), name.size());
    EXPECT_EQ(name, std::string("data\\x.txt\0\0\0\0\0\0", 16));
    EXPECT_EQ(record.substr(22, 4), std::string(4, '\0'));
    EXPECT_EQ(getLe32(record, 26), c + kText.size() + 715);
    EXPECT_EQ(getLe32(record, 30), a + 37579);
    EXPECT_EQ(getLe32(record, 34), kText.size());
    EXPECT_EQ(record.at(38), '\x01');
    EXPECT_EQ(getLe32(record, 39), 0u);

    // The data is enciphered: deciphered, it starts with the zlib stream.
    std::string stored = file.substr(46, a);
    EXPECT_NE(stored.substr(0, c), data);
    decryptEntryData(reinterpret_cast<uint8_t*>(stored.data()), a, false, decimalDigits(c));
    EXPECT_EQ(stored.substr(0, c), data);
}

// Both versions of a small tree: entries in the order of the walk, data
// contiguous from the header on, and every file reads back.
class MakePatchTree : public MakePatch, public ::testing::WithParamInterface<std::pair<const char*, uint32_t>> {};

TEST_P(MakePatchTree, HoldsEveryFileInWalkOrder) {
    put("data/a/b/c.txt", "deep file");
    put("data/z.txt", std::string(3000, 'z'));
    put("data/a/k.act", "an act file gets the leading-blocks cipher in version 1 " + std::string(400, 'k'));
    put("data/empty.bin", "");
    put("data/.hidden", "hidden files count too");
    std::vector<std::pair<std::string, std::string>> files;
    walkInListingOrder(work_ + "/data", "data\\", files);
    ASSERT_EQ(files.size(), 5u);

    const RunResult result = run({GetParam().first});
    std::string expectedOut;
    for (const auto& [name, path] : files) expectedOut += name + " add.\n";
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(result.status, 0);

    const std::string file = patch();
    ASSERT_GE(file.size(), 46u);
    EXPECT_EQ(getLe32(file, 42), GetParam().second);
    const std::vector<IndexRecord> records = readIndex(file);
    ASSERT_EQ(records.size(), files.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string contents = *cli::readFile(files[i].second);
        EXPECT_EQ(records[i].name, files[i].first);
        EXPECT_EQ(records[i].realLength, contents.size());
        EXPECT_EQ(records[i].flags, 1);
        EXPECT_EQ(records[i].offset, offset) << records[i];
        if (GetParam().second == 0x200) {
            EXPECT_EQ(records[i].alignedLength, records[i].compressedLength);
        } else {
            EXPECT_EQ(records[i].alignedLength, (records[i].compressedLength & ~7u) + 8);
        }
        EXPECT_EQ(recordContents(file, records[i]), contents) << records[i];
        offset += records[i].alignedLength;
    }
    EXPECT_EQ(getLe32(file, 30), offset) << "the index follows the last entry's data";

    // The archive layer reads the patch back.
    ArchiveSet set;
    ASSERT_EQ(set.openArchive((work_ + "/update.gpf").c_str()), OpenResult::opened);
    ASSERT_EQ(set.entryCount(), static_cast<int>(files.size()));
    for (const auto& [name, path] : files) {
        ASSERT_TRUE(set.readEntry(name.c_str())) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength()),
                  *cli::readFile(path));
    }
}

INSTANTIATE_TEST_SUITE_P(MakePatch, MakePatchTree,
                         ::testing::Values(std::make_pair("-p", 0x200u), std::make_pair("-P", 0x103u)));

// Which of -p and -P wins, with other letters around them.
class PatchVersion : public MakePatch,
                     public ::testing::WithParamInterface<std::pair<std::vector<std::string>, uint32_t>> {};

TEST_P(PatchVersion, IsTheLastOneGiven) {
    put("data/x.txt", kText);
    const RunResult result = run(GetParam().first);
    EXPECT_EQ(result.status, 0);
    const std::string file = patch();
    ASSERT_GE(file.size(), 46u);
    EXPECT_EQ(getLe32(file, 42), GetParam().second);
    ASSERT_EQ(readIndex(file).size(), 1u);
    EXPECT_EQ(recordContents(file, readIndex(file)[0]), kText);
}

INSTANTIATE_TEST_SUITE_P(
    MakePatch, PatchVersion,
    ::testing::Values(std::make_pair(std::vector<std::string>{"-p"}, 0x200u),
                      std::make_pair(std::vector<std::string>{"-P"}, 0x103u),
                      std::make_pair(std::vector<std::string>{"-p", "-P"}, 0x103u),
                      std::make_pair(std::vector<std::string>{"-P", "-p"}, 0x200u),
                      std::make_pair(std::vector<std::string>{"-pk"}, 0x200u),
                      std::make_pair(std::vector<std::string>{"-fP"}, 0x103u),
                      std::make_pair(std::vector<std::string>{"-u", "-k", "-P"}, 0x103u)));

// Without a "data" directory, or with one that holds no file, there is
// nothing to patch: the run says so on standard error, fails, and writes
// nothing; with -f an older update.gpf stays as it was.
struct EmptyCase {
    const char* option;
    const char* dataKind;  // "none", "empty directory", "empty tree", "file"
    bool olderPatch;       // an update.gpf is there already (and -f is given)
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.option << ", data: " << c.dataKind << (c.olderPatch ? ", older patch" : "");
}

class EmptyPatch : public MakePatch, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyPatch, IsNotWritten) {
    const std::string kind = GetParam().dataKind;
    if (kind == "empty directory") cli::makeDirectories(work_ + "/data");
    if (kind == "empty tree") cli::makeDirectories(work_ + "/data/a/b");
    if (kind == "file") cli::writeFile(work_ + "/data", "a file named data");
    std::vector<std::string> args = {GetParam().option};
    if (GetParam().olderPatch) {
        cli::writeFile(work_ + "/update.gpf", "an older patch");
        args.insert(args.begin(), "-f");
    }
    const std::vector<std::string> namesBefore = cli::listNames(work_);
    const RunResult result = cli::runUnderTest(cli::programUnderTest().varnol, work_, args, {});
    EXPECT_EQ(result.out, "");
    const std::string expectedError = kind == "none" || kind == "file"
                                          ? "there is no directory data here. update.gpf is not made.\n"
                                          : "data holds no file to add. update.gpf is not made.\n";
    EXPECT_EQ(result.err, expectedError);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::listNames(work_), namesBefore) << "nothing is written";
    if (GetParam().olderPatch) {
        EXPECT_EQ(patch(), "an older patch");
    }
}

INSTANTIATE_TEST_SUITE_P(MakePatch, EmptyPatch,
                         ::testing::Values(EmptyCase{"-p", "none", false}, EmptyCase{"-P", "none", false},
                                           EmptyCase{"-p", "empty directory", false},
                                           EmptyCase{"-P", "empty directory", false},
                                           EmptyCase{"-p", "empty tree", false}, EmptyCase{"-p", "file", false},
                                           EmptyCase{"-p", "none", true}, EmptyCase{"-P", "empty directory", true}));

// An existing update.gpf is kept unless -f is given.
class ExistingPatch : public MakePatch,
                      public ::testing::WithParamInterface<std::pair<std::vector<std::string>, bool>> {};

TEST_P(ExistingPatch, IsReplacedOnlyWithForce) {
    put("data/x.txt", kText);
    cli::writeFile(work_ + "/update.gpf", "keep me");
    const RunResult result = run(GetParam().first);
    EXPECT_EQ(result.status, 0);
    if (GetParam().second) {
        EXPECT_EQ(result.out, "data\\x.txt add.\n");
        const std::vector<IndexRecord> records = readIndex(patch());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "data\\x.txt");
        EXPECT_EQ(recordContents(patch(), records[0]), kText);
    } else {
        EXPECT_EQ(result.out, "update.gpf is exist. not overwritten.\n");
        EXPECT_EQ(patch(), "keep me");
    }
}

INSTANTIATE_TEST_SUITE_P(MakePatch, ExistingPatch,
                         ::testing::Values(std::make_pair(std::vector<std::string>{"-p"}, false),
                                           std::make_pair(std::vector<std::string>{"-P"}, false),
                                           std::make_pair(std::vector<std::string>{"-p", "-k"}, false),
                                           std::make_pair(std::vector<std::string>{"-xf", "-p"}, false),
                                           std::make_pair(std::vector<std::string>{"-f", "-p"}, true),
                                           std::make_pair(std::vector<std::string>{"-fP"}, true),
                                           std::make_pair(std::vector<std::string>{"-p", "-k", "-f"}, true)));

// With -k the UTF-8 names on disk become EUC-KR entry names; -u cancels -k.
// "\xEA\xB0\x80" is U+AC00 in UTF-8, "\xB0\xA1" in EUC-KR. Without -k a Linux
// program takes the bytes as they are; a Windows program takes the name in its
// ANSI code page, which (1252 here) has no Hangul: the file is reported and
// left out.
class PatchHangleNames : public MakePatch,
                    public ::testing::WithParamInterface<std::pair<std::vector<std::string>, bool>> {};

TEST_P(PatchHangleNames, AreConvertedToEucKr) {
    put("data/\xEA\xB0\x80/\xEA\xB0\x80.txt", "ga");
    const RunResult result = cli::runUnderTest(cli::programUnderTest().varnol, work_, GetParam().first, {});
    const std::string expectedName =
        GetParam().second ? "data\\\xB0\xA1\\\xB0\xA1.txt" : "data\\\xEA\xB0\x80\\\xEA\xB0\x80.txt";
    if (!GetParam().second && cli::windowsPrograms()) {
        EXPECT_EQ(result.out, "can not convert " + expectedName + " to the local code page. not added.\n");
        // Nothing else to add: no patch.
        EXPECT_EQ(result.err, "data holds no file to add. update.gpf is not made.\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(cli::exists(work_ + "/update.gpf"));
        return;
    }
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expectedName + " add.\n");
    EXPECT_EQ(result.status, 0);
    const std::vector<IndexRecord> records = readIndex(patch());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, expectedName);
    EXPECT_EQ(recordContents(patch(), records[0]), "ga");
}

INSTANTIATE_TEST_SUITE_P(MakePatch, PatchHangleNames,
                         ::testing::Values(std::make_pair(std::vector<std::string>{"-p", "-k"}, true),
                                           std::make_pair(std::vector<std::string>{"-P", "-k"}, true),
                                           std::make_pair(std::vector<std::string>{"-p"}, false),
                                           std::make_pair(std::vector<std::string>{"-u", "-k", "-p"}, false)));

// Files that cannot be taken (a name with no EUC-KR form under -k, a file
// that cannot be opened) are reported and left out; the others are added,
// the patch is complete, and the run fails.
struct SkippedCase {
    const char* label;
    std::vector<std::string> options;
    std::string badPath;  // below the current directory
    bool danglingLink;    // the bad file is a link to nothing; else a file
    // Wine lists no dangling link, and Windows names are UTF-16: those two
    // cases have no Windows form.
    bool onWindows = true;
};

void PrintTo(const SkippedCase& c, std::ostream* os) { *os << c.label; }

class SkippedFile : public MakePatch, public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(SkippedFile, IsReportedAndLeftOut) {
    if (cli::windowsPrograms() && !GetParam().onWindows) GTEST_SKIP() << "no such file on Windows";
    put("data/ok.txt", "fine");
    const std::string bad = work_ + "/" + GetParam().badPath;
    if (GetParam().danglingLink) {
        ASSERT_EQ(::symlink((root_ + "/nothing-here").c_str(), bad.c_str()), 0);
    } else {
        cli::writeFile(bad, "cannot be named");
    }
    const RunResult result = run(GetParam().options);
    EXPECT_EQ(result.status, 1);
    const std::string badName = GetParam().badPath.substr(GetParam().badPath.rfind('/') + 1);
    EXPECT_NE(result.out.find(badName), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("data\\ok.txt add.\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(badName + " add.\n"), std::string::npos) << result.out;
    const std::vector<IndexRecord> records = readIndex(patch());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "data\\ok.txt");
    EXPECT_EQ(recordContents(patch(), records[0]), "fine");
}

INSTANTIATE_TEST_SUITE_P(
    MakePatch, SkippedFile,
    ::testing::Values(SkippedCase{"unreadable, version 2", {"-p"}, "data/gone.txt", true, false},
                      SkippedCase{"unreadable, version 1", {"-P"}, "data/gone.txt", true, false},
                      SkippedCase{"unreadable, with -k", {"-p", "-k"}, "data/gone.txt", true, false},
                      SkippedCase{"not UTF-8", {"-p", "-k"}, "data/\xFF\xFE.txt", false, false},
                      SkippedCase{"no EUC-KR form", {"-P", "-k"}, "data/\xF0\x9F\x98\x80.txt", false}),
    [](const ::testing::TestParamInfo<SkippedCase>& info) { return "case" + std::to_string(info.index); });

// A directory below data that cannot be read is reported, and the run fails;
// the files that could be read make a complete patch. An administrator reads
// any directory, so then the program runs as the user nobody.
TEST_F(MakePatch, UnreadableDirectoryIsReported) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine runs as the owner of its prefix only";
    put("data/ok.txt", "fine");
    put("data/locked/inside.txt", "hidden");
    ASSERT_EQ(::chmod((work_ + "/data/locked").c_str(), 0), 0);
    // Anyone may pass through the directories and create files in the current one.
    for (const std::string& directory : {root_, root_ + "/a", root_ + "/a/b", work_}) {
        ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    }
    std::vector<std::string> command;
    if (::geteuid() == 0) command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& part : cli::commandLine(cli::programUnderTest().varnol, {"-p"})) command.push_back(part);
    const RunResult result = cli::runCommand(command, work_, {}, 60);
    ::chmod((work_ + "/data/locked").c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("can not read the directory data\\locked. its files are not added.\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("data\\ok.txt add.\n"), std::string::npos) << result.out;
    const std::vector<IndexRecord> records = readIndex(patch());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "data\\ok.txt");
}

// An output that cannot be created or written is reported and fails the run.
TEST_F(MakePatch, UncreatablePatchFailsTheRun) {
    put("data/x.txt", kText);
    cli::makeDirectories(work_ + "/update.gpf");
    const RunResult result = run({"-f", "-p"});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.out.find("update.gpf"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("add."), std::string::npos) << "nothing is added without an output";
    EXPECT_TRUE(cli::listNames(work_ + "/update.gpf").empty());
}

TEST_F(MakePatch, UnwritablePatchFailsTheRun) {
    if (!cli::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    if (cli::windowsPrograms()) GTEST_SKIP() << "a Windows program does not meet this system's devices";
    put("data/x.txt", kText);
    ASSERT_EQ(::symlink("/dev/full", (work_ + "/update.gpf").c_str()), 0);
    for (const char* option : {"-p", "-P"}) {
        const RunResult result = run({"-f", option});
        EXPECT_NE(result.status, 0) << option;
        EXPECT_NE(result.out.find("update.gpf"), std::string::npos) << option << ": " << result.out;
    }
}

}  // namespace

}  // namespace varnol
