// Where a console line does not say which file and why, a second line on
// standard error does; the console lines stay as they are.
#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::fileEntry;
using cli::RunResult;

// A version-2 archive whose last bytes are gone, where its index lies.
std::string cutShort(const std::string& archive, size_t missing) { return archive.substr(0, archive.size() - missing); }

// One kind of argument for -t and all it must print. Both streams are compared whole, so an extra
// or a missing line fails the case too.
struct OpenCase {
    // Does two jobs: makeArgument picks what to build by it, and it becomes part of the test's
    // name, so it must be unique and hold only letters, digits or underscores.
    const char* label;
    std::string out;  // "@P" stands for the argument's absolute path
    std::string err;
    int status;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside OpenCase; without
// it a failure would show the struct as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.label; }

class ArchiveThatDoesNotOpen : public CliTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    // Makes the argument the case names, at ROOT/archives/arg.grf.
    std::string makeArgument(const std::string& label) {
        const std::string path = archives_ + "/arg.grf";
        const std::string whole = cli::version2Archive({fileEntry("data\\a.txt", std::string(300, 'a'))});
        if (label == "directory") cli::makeDirectories(path);
        if (label == "pipe") {
            // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
            // returning a string can not do.
            EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        if (label == "notAnArchive") cli::writeFile(path, "this is plain text, no archive at all\n");
        // Seven bytes off the end stay inside the compressed index, as a zlib stream is longer
        // than that. Its two sizes survive, so the program can tell how much is missing.
        if (label == "indexCutShort") cli::writeFile(path, cutShort(whole, 7));
        // The index, its two sizes first, starts at the header's index offset plus the header's 46 bytes.
        if (label == "indexCutInItsSizes") cli::writeFile(path, whole.substr(0, 46 + cli::getLe32(whole, 30) + 3));
        // The XOR changes one byte and keeps the file's length, so no byte is missing and the
        // fault shows only when the index is inflated.
        if (label == "indexDamaged") {
            std::string damaged = whole;
            damaged[damaged.size() - 4] ^= 0x55;  // inside the compressed index
            cli::writeFile(path, damaged);
        }
        // "missing" matches no branch above, so its path is returned with nothing there. A new
        // label without a branch would also test a missing file.
        return path;
    }
};

TEST_P(ArchiveThatDoesNotOpen, IsNamedWithItsCause) {
    const OpenCase& c = GetParam();
    if (cli::windowsPrograms() && std::string(c.label) == "pipe") GTEST_SKIP() << "no named pipes in its file system";
    const std::string path = makeArgument(c.label);
    const RunResult result = run({"-t", path});
    // The expected texts are written before the path is known; the same path replaces "@P" in both
    // streams.
    EXPECT_EQ(result.out, cli::withShownPaths(c.out, "@P", path));
    EXPECT_EQ(result.err, cli::withShownPaths(c.err, "@P", path));
    EXPECT_EQ(result.status, c.status);
}

// Status 1 goes with an argument that can not be read or is no archive, 255 with an archive whose
// index fails. In indexCutInItsSizes 3 of the 8 bytes of the two sizes remain, hence 5 missing.
INSTANTIATE_TEST_SUITE_P(
    Explanations, ArchiveThatDoesNotOpen,
    ::testing::Values(
        OpenCase{"directory", "file @P not found.\n", "varnol: @P can not be read: it is a directory.\n", 1},
        OpenCase{"missing", "file @P not found.\n", "varnol: @P can not be read: there is no such file.\n", 1},
        OpenCase{"pipe", "file @P not found.\n",
                 "varnol: @P can not be read: it is not a regular file (a pipe, a device or a socket).\n", 1},
        OpenCase{"notAnArchive", "file is not .grf file.\n",
                 "varnol: @P is not an archive: it has neither an archive header nor a trailer index.\n", 1},
        OpenCase{"indexCutShort", "index uncompress failed.\n",
                 "varnol: the index of @P is cut short: the file lacks 7 of its bytes.\n", 255},
        // The index's two sizes are cut: what is missing counts from them.
        OpenCase{"indexCutInItsSizes", "index uncompress failed.\n",
                 "varnol: the index of @P is cut short: the file lacks 5 of its bytes.\n", 255},
        OpenCase{"indexDamaged", "index uncompress failed.\n",
                 "varnol: the index of @P is damaged: its bytes are all there but do not inflate.\n", 255}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, UnreadableFileIsNamedWithItsCause) {
    if (!cli::windowsPrograms() && ::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    if (cli::windowsPrograms()) GTEST_SKIP() << "file modes do not bar reading on Windows";
    const std::string path = archive("locked.grf", {fileEntry("data\\a.txt", "a")});
    // Were the mode left as it was, the file would open and the checks below would fail for the
    // wrong reason, so the test stops here.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const RunResult result = run({"-t", path});
    EXPECT_EQ(result.out, "file " + path + " not found.\n");
    EXPECT_EQ(result.err, "varnol: " + path + " can not be read: Permission denied.\n");
}

TEST_F(CliTest, KeptFilesAreNamedByTheirWholePath) {
    const std::string grf = archive("k.grf", {fileEntry("data\\sub\\a.txt", "new"), fileEntry("data\\b.txt", "b")});
    cli::makeDirectories(work_ + "/data/sub");
    cli::writeFile(work_ + "/data/sub/a.txt", "old");
    const RunResult result = run({grf});
    // The table is in name order: data\b.txt is 1/2 and data\sub\a.txt is 2/2, so the line about
    // a.txt comes last. It gives only the last part of the name, which is why the other stream
    // must give the whole path.
    EXPECT_EQ(result.out, "Now extract 1/2\nNow extract 2/2\na.txt is exist.\n");
    EXPECT_EQ(result.err, "varnol: " + cli::shownPath(work_ + "/data/sub/a.txt") +
                              " is kept: it exists, and -f would overwrite it.\n");
    EXPECT_EQ(cli::readFile(work_ + "/data/sub/a.txt"), std::optional<std::string>("old"));
}

TEST_F(CliTest, FolderThatCanNotBeMadeIsExplainedOnce) {
    // A file where the folder "data" goes: every entry below it fails alike.
    const std::string grf = archive("f.grf", {fileEntry("data\\a.txt", "a"), fileEntry("data\\b.txt", "b"),
                                              fileEntry("data\\c\\d.txt", "d"), fileEntry("top.txt", "t")});
    // An -o directory that does not exist ends the run before any entry, so it is made here and
    // the failure comes from "data" inside it.
    cli::makeDirectories(work_ + "/out");
    cli::writeFile(work_ + "/out/data", "in the way");
    const RunResult result = run({"-o", "out", grf});
    // Three of the four entries lie below "data", and each repeats its console line; only the
    // cause on standard error is held to one line.
    EXPECT_EQ(result.out,
              "Now extract 1/4\ncan not create directory data.\nNow extract 2/4\ncan not create directory data.\n"
              "Now extract 3/4\ncan not create directory data.\nNow extract 4/4\n");
    EXPECT_EQ(result.err, "varnol: can not create directories in " + cli::shownPath(work_ + "/out") +
                              ": File exists. (Said once for every entry that fails so.)\n");
    EXPECT_EQ(result.status, 1);
    // The failures do not end the run: the entry outside "data" is still written, though the
    // status is 1.
    EXPECT_EQ(cli::readFile(work_ + "/out/top.txt"), std::optional<std::string>("t"));
    // -i puts every file into "data": its one line gets its cause too.
    const RunResult numbered = run({"-i", "-o", "out", grf});
    // No progress line comes first, because with -i "data" is made before any entry is handled and
    // its failure ends the extraction.
    EXPECT_EQ(numbered.out, "can not create directory data.\n");
    EXPECT_EQ(numbered.err, "varnol: can not create " + cli::shownPath(work_ + "/out/data") +
                                ": File exists. (Said once for every entry that fails so.)\n");
}

TEST_F(CliTest, VerifyGoesOnPastAnUnreadableIndexAndSumsUpAll) {
    const std::string good = archive("good.grf", {fileEntry("data\\a.txt", "a"), fileEntry("data\\b.txt", "b")});
    const std::string cut = archives_ + "/cut.grf";
    cli::writeFile(cut, cutShort(cli::version2Archive({fileEntry("data\\c.txt", "c")}), 3));
    const std::string other = archive("other.grf", {fileEntry("data\\d.txt", "d")});
    const RunResult result = run({"-V", good, cut, other});
    // The end of a summary line for an archive whose index was read. The line of cut.grf can not
    // use it, since it goes on after "entries" instead of ending there.
    const std::string clean = " dead bytes, 0 overlapping entries.\n";
    // The index failure is printed before the first summary, although cut.grf is the second
    // argument. The summaries then follow in argument order, and the total is 2 + 0 + 1 = 3
    // entries, carrying the damaged index along.
    EXPECT_EQ(result.out, "index uncompress failed.\n" + cli::shownPath(good) + ": 2 entries checked, 0 damaged, 0" +
                              clean + cli::shownPath(cut) +
                              ": 0 entries checked, 0 damaged, 0 dead bytes, 0 overlapping entries; the index is "
                              "damaged.\n" +
                              cli::shownPath(other) + ": 1 entries checked, 0 damaged, 0" + clean +
                              "all archives: 3 entries checked, 0 damaged, 0 dead bytes, 0 overlapping entries; the "
                              "index is damaged.\n");
    EXPECT_EQ(result.err, "varnol: the index of " + cli::shownPath(cut) + " is cut short: the file lacks 3 of its bytes.\n");
    // One unreadable index fails the whole run, even though the archives around it were checked
    // and found undamaged.
    EXPECT_EQ(result.status, 1);
    // Every other command still ends at such an index.
    EXPECT_EQ(run({"-t", good, cut, other}).status, 255);
}

}  // namespace

TEST_F(CliTest, RepackExplainsAnIndexCutShortAsTheOtherCommandsDo) {
    const std::string cut = archives_ + "/cut.grf";
    // Kept in a variable so that the file can be compared with it after the run.
    const std::string bytes = cutShort(cli::version2Archive({fileEntry("data\\c.txt", "c")}), 3);
    cli::writeFile(cut, bytes);
    const RunResult result = run({"-R", cut});
    EXPECT_EQ(result.out, "index uncompress failed.\n");
    EXPECT_EQ(result.err,
              "varnol: the index of " + cli::shownPath(cut) + " is cut short: the file lacks 3 of its bytes.\n");
    // A repack that can not read the index must leave the archive byte for byte as it was, not
    // write a shorter or empty one in its place.
    EXPECT_EQ(cli::readFile(cut), std::optional<std::string>(bytes));
}

}  // namespace varnol
