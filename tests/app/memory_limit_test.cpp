// Archives that ask for more memory than the program may have: the
// allocation failure is reported, the archive counts as not read, and the run
// ends with status 1 (never 0, never a crash). The runs get a limit on their
// address space, which the sanitizers cannot work under.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

constexpr long kLimit = 64L << 20;

}  // namespace

// A version-2 index that claims to inflate to 1.5 GB: its buffer cannot be
// had, so the archive contributes no entries, and that is a failure.
TEST(MemoryLimit, IndexBufferThatCannotBeAllocated) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    const uint32_t compressed = 1500000;
    Bytes bytes = header(0, 0, 8, 0x200);
    putLe32At(bytes, kHeaderSize, compressed);
    putLe32At(bytes, kHeaderSize + 4, 1500000000u);
    bytes.resize(kHeaderSize + 8 + compressed, 0x5A);
    writeFile(dir.file("big.grf"), bytes);
    mergecli::RunOptions options;
    options.addressSpaceLimit = kLimit;
    const mergecli::Run run = runVarnol(dir.path(), {"-t", "big.grf"}, options);
    EXPECT_EQ(run.out, "can not memory allocate. At version 2 index\n");
    EXPECT_EQ(run.status, 1);
}

// A version-1 index of 400,000 records: the index itself fits, the entry
// table it needs (130 bytes a record) does not.
TEST(MemoryLimit, EntryTableThatCannotGrow) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    const uint32_t count = 400000;
    const Bytes one = version1Index({record("a", 46, 0, 0, 0, 2)});
    Bytes bytes = header(0, (count + 7) * 1984, (count + 7) * 1985, 0x103);
    bytes.reserve(bytes.size() + one.size() * count);
    for (uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
    writeFile(dir.file("many.grf"), bytes);
    mergecli::RunOptions options;
    options.addressSpaceLimit = kLimit;
    const mergecli::Run run = runVarnol(dir.path(), {"-t", "many.grf"}, options);
    EXPECT_EQ(run.out.rfind("can not memory allocate. At ", 0), 0u) << run.out.substr(0, 200);
    EXPECT_EQ(run.status, 1);
}

namespace {

constexpr long kProgramLimit = 512L << 20;

// What a run printed, each distinct line with how often it came: the runs
// below print millions of equal lines.
struct Tally {
    int status = -1;  // exit status, or 1000 + signal number
    std::map<std::string, uint64_t> lines;
};

Tally runTallied(const std::string& directory, const std::vector<std::string>& args, long addressSpaceLimit) {
    std::vector<std::string> all = cli::commandLine(cli::programUnderTest().varnol, args);
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Tally tally;
    int output[2];
    if (pipe(output) != 0) {
        ADD_FAILURE() << "pipe";
        return tally;
    }
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
        if (dup2(output[1], 1) < 0 || chdir(directory.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(120);
        close(output[0]);
        close(output[1]);
        execv(argv[0], argv.data());
        _exit(123);
    }
    close(output[1]);
    std::string pending;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            ++tally.lines[pending.substr(start, end + 1 - start)];
            start = end + 1;
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) ++tally.lines[pending];
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    tally.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return tally;
}

// A version-2 archive of about 40 KB whose index inflates to records empty
// records of 18 zero bytes: no name, no lengths, flags 0 (a file), offset 0.
Bytes emptyRecordsArchive(uint32_t records) {
    const Bytes raw(size_t{records} * 18, 0);
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes bytes = header(0, 0, records + 7, 0x200);
    bytes.resize(kHeaderSize + 8 + length);
    EXPECT_EQ(compress(bytes.data() + kHeaderSize + 8, &length, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    bytes.resize(kHeaderSize + 8 + length);
    putLe32At(bytes, kHeaderSize, static_cast<uint32_t>(length));
    putLe32At(bytes, kHeaderSize + 4, static_cast<uint32_t>(raw.size()));
    return bytes;
}

constexpr uint32_t kEmptyRecords = 2300000;

}  // namespace

// Each of the 2.3 million entries (a table of 300 MB) is read and reported
// as damaged, with no more memory than a few entries' worth besides the
// table; then the summary.
TEST(MemoryLimit, VerifyOfMillionsOfEmptyRecords) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    const Bytes bytes = emptyRecordsArchive(kEmptyRecords);
    ASSERT_LT(bytes.size(), 48u << 10);
    writeFile(dir.file("big.grf"), bytes);
    const std::string path = cli::shownPath(dir.file("big.grf"));

    const Tally tally = runTallied(dir.path(), {"-V", "big.grf"}, kProgramLimit);
    EXPECT_EQ(tally.status, 1);
    const std::map<std::string, uint64_t> expected = {
        {path + ":  is damaged: it does not inflate (Zret = -3).\n", kEmptyRecords},
        {path + ": 2300000 entries checked, 2300000 damaged, 0 dead bytes, 0 overlapping entries.\n", 1}};
    EXPECT_EQ(tally.lines, expected);
}

// The same archive as the patch of -a: every entry is reported as not
// readable and left out; the archive keeps its one entry.
TEST(MemoryLimit, MergeOfMillionsOfEmptyRecords) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("big.gpf"), emptyRecordsArchive(kEmptyRecords));
    writePatch(dir.file("data.grf"), 0x200, {{"data\\a.txt", textBytes("contents of a")}});

    const Tally tally = runTallied(dir.path(), {"-a", "big.gpf", "data.grf"}, kProgramLimit);
    EXPECT_EQ(tally.status, 1);
    const std::map<std::string, uint64_t> expected = {{"uncompress error. file , Zret = -3\n", kEmptyRecords}};
    EXPECT_EQ(tally.lines, expected);
    const std::vector<ArchiveEntry> table = tableOf(dir.file("data.grf"));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].name, "data\\a.txt");
}

// Entries whose real length is more than the program may have, read by
// several threads at once: each read reports that its buffer cannot be had,
// as a damaged entry, and the others go on.
TEST(MemoryLimit, VerifyOfEntriesLargerThanTheMemory) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    // 300 records share one stretch of 60,000 stored bytes (enough bytes in
    // all for the reads to be shared out), each claiming 60 million bytes.
    std::vector<Placed> entries;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data\\%03d.bin", i);
        entries.push_back(Placed{record(name, 46, 60000, 60000, 60000000, 1), i == 0 ? Bytes(60000, 0) : Bytes()});
    }
    writeFile(dir.file("large.grf"), layout(0x200, entries));
    const std::string path = cli::shownPath(dir.file("large.grf"));
    mergecli::RunOptions options;
    options.addressSpaceLimit = kLimit;
    const mergecli::Run run = runVarnol(dir.path(), {"-V", "large.grf"}, options);
    EXPECT_EQ(run.status, 1);
    std::string expected;
    for (const Placed& placed : entries) {
        expected += path + ": " + placed.entry.name + " is damaged: no memory for its 60000000 bytes.\n";
    }
    expected += path + ": 300 entries checked, 300 damaged, 0 dead bytes, 300 overlapping entries.\n";
    EXPECT_EQ(run.out, expected);
}

}  // namespace varnol
