// The command line read into one command and its request, in the program
// itself: which command wins, what becomes of the archive arguments, what
// each request receives, and that the reading opens and prints nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "cli_fixture.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

using cli::CliTest;

// The long options a case gives besides the letters.
struct Longs {
    // The defaults mean the option was not given, so a case sets only the options it is about and
    // leaves the others alone.
    bool json = false;
    std::optional<std::string> stdoutEntry;
    std::optional<std::string> directory;
    std::vector<std::string> only;
    bool quiet = false;
};

// These helpers each build a Longs with one option set, which lets a table row or a call to parse
// name that option inline.
Longs json() {
    Longs longs;
    longs.json = true;
    return longs;
}
Longs toStandardOutput(const std::string& name) {
    Longs longs;
    longs.stdoutEntry = name;
    return longs;
}
Longs inDirectory(const std::string& path) {
    Longs longs;
    longs.directory = path;
    return longs;
}
// The list is replaced by exactly one pattern. quiet can be set along with it because the
// extraction test checks both in a single reading.
Longs only(const std::string& pattern, bool quiet = false) {
    Longs longs;
    longs.only = {pattern};
    longs.quiet = quiet;
    return longs;
}

// listFormat is written only for json. Without it LongOptions keeps its own default, so the other
// cases run with that default and not with a value chosen here.
LongOptions longOptionsOf(const Longs& longs) {
    LongOptions options;
    if (longs.json) options.listFormat = ListFormat::json;
    options.stdoutEntry = longs.stdoutEntry;
    options.directory = longs.directory;
    options.patterns = longs.only;
    options.quiet = longs.quiet;
    return options;
}

// accepted is the return value of parseCommandLine and line is what it filled in. The tests look
// into line only for readings that were accepted.
struct Parsed {
    bool accepted = false;
    CommandLine line;
    std::string out;  // what the reading printed
};

// letters is taken by value because the program name is put in front and argv then points into the
// strings themselves, which parseCommandLine gets as writable characters.
Parsed parse(std::vector<std::string> letters, const Longs& longs = Longs()) {
    // The program name takes the place of argv[0]; the hand-off test expects this same text back
    // as programPath.
    letters.insert(letters.begin(), "varnol");
    std::vector<char*> argv;
    // The loop needs a reference, since a pointer into a copy would dangle. letters must not grow
    // after this point, because reallocation could move the text away from under the pointers.
    for (std::string& letter : letters) argv.push_back(letter.data());
    // The list ends in a null pointer, as the argv of main does, but the count passed on leaves it
    // out: {"-t"} gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    Parsed parsed;
    // Only the parsing lies between the start and the end of the capture, so out holds nothing
    // printed by the test itself.
    testing::internal::CaptureStdout();
    parsed.accepted =
        parseCommandLine(static_cast<int>(letters.size()), argv.data(), longOptionsOf(longs), parsed.line);
    parsed.out = testing::internal::GetCapturedStdout();
    return parsed;
}

// The expected path is worked out at run time, so the cases hold whatever directory the tests are
// started in.
std::string absolute(const std::string& path) { return platform::fullPath(path); }

struct PrecedenceCase {
    const char* label;
    std::vector<std::string> letters;
    Longs longs;
    Command expected;
};

// GoogleTest finds this overload through the namespace of the type and shows the label when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.label; }

class CommandPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

// A refused reading ends the case at the ASSERT, so the command is compared only when the line was
// accepted.
TEST_P(CommandPrecedence, TheFirstCommandAskedForWins) {
    const Parsed parsed = parse(GetParam().letters, GetParam().longs);
    ASSERT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.line.command, GetParam().expected);
    // This holds for Command::usage as well: choosing the help and printing it are separate steps.
    EXPECT_EQ(parsed.out, "");
}

// Position does not decide between most letters: -V -X s -s b -E -R a is a repack although -R
// comes last. Only between -s and -S does the later one win. In -xR the unknown x takes the R with
// it, so no repack is asked for and extraction remains. The tests are named by index because the
// labels hold blanks and dashes, which GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandPrecedence,
    ::testing::Values(
        PrecedenceCase{"no arguments", {}, {}, Command::usage},
        PrecedenceCase{"-h ends the reading", {"-R", "-h", "-V"}, {}, Command::usage},
        PrecedenceCase{"repack over everything", {"-V", "-X", "s", "-s", "b", "-E", "-R", "a"}, {}, Command::repack},
        PrecedenceCase{"verify over export", {"-X", "s", "-V", "-E"}, {}, Command::verify},
        PrecedenceCase{"export over subtract", {"-s", "b", "-X", "s", "-E"}, {}, Command::exportSprites},
        PrecedenceCase{"later -s wins over -S", {"-S", "b", "-s", "c", "-E"}, {}, Command::subtractByContents},
        PrecedenceCase{"later -S wins over -s", {"-s", "b", "-S", "c", "-t"}, {}, Command::subtractByNames},
        PrecedenceCase{"Easy mode over the viewer", {"-C", "-E"}, {}, Command::easyMode},
        PrecedenceCase{"viewer over -9", {"-9", "-C"}, {}, Command::viewer},
        PrecedenceCase{
            "-9 with only -l is the dialog", {"-9", "-l", "l", "-a", "p"}, {}, Command::correspondenceDialog},
        PrecedenceCase{
            "-9 -l -T over the merge", {"-a", "p", "-9", "-l", "l", "-T", "t"}, {}, Command::correspondencePatch},
        PrecedenceCase{"-l -T without -9 is no command", {"-l", "l", "-T", "t", "a"}, {}, Command::extract},
        PrecedenceCase{"merge over make patch", {"-p", "-a", "p", "-t"}, {}, Command::merge},
        PrecedenceCase{"make patch over --stdout", {"-P", "-t"}, toStandardOutput("x"), Command::makePatch},
        PrecedenceCase{"--stdout over the list", {"-t", "a"}, toStandardOutput("x"), Command::entryToStandardOutput},
        PrecedenceCase{"-t", {"-t"}, {}, Command::list}, PrecedenceCase{"--json lists", {"a"}, json(), Command::list},
        PrecedenceCase{"an unknown letter drops the rest of its group", {"-xR", "a"}, {}, Command::extract},
        PrecedenceCase{"letters after an archive are archives", {"a", "-R"}, {}, Command::extract}),
    [](const ::testing::TestParamInfo<PrecedenceCase>& info) { return "case" + std::to_string(info.index); });

// letters holds the options alone; the test adds the same two archives to each row, so rows differ
// only in the access they lead to.
struct AccessCase {
    const char* label;
    std::vector<std::string> letters;
    ArchiveAccess expected;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.label; }

class ArchiveArguments : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ArchiveArguments, AreKeptAsTypedForTheDispatcher) {
    std::vector<std::string> letters = GetParam().letters;
    // The archives must come last, because reading letters stops at the first argument that is not
    // one. A row ending in a letter that takes a value must supply it, or that letter would
    // swallow the first archive.
    letters.insert(letters.end(), {"/nowhere/one.grf", "two.grf"});
    const Parsed parsed = parse(letters);
    ASSERT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.line.archiveAccess, GetParam().expected);
    // One path is absolute and one relative, and both must come back unchanged, in order and
    // without the "--" that ends the options in the extract row.
    EXPECT_EQ(parsed.line.archiveArguments, (std::vector<std::string>{"/nowhere/one.grf", "two.grf"}));
    EXPECT_EQ(parsed.out, "");  // none was opened, so none was reported missing
}

// The access follows the winning command, and -p can take it away: -s b with -p gets none, while
// -V and -R keep theirs. -a p asks for update, yet with -s b the subtract wins and only reads.
// Under -9 -l -T the access stays update although the merge itself loses.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArchiveArguments,
    ::testing::Values(AccessCase{"list", {"-t"}, ArchiveAccess::read},
                      AccessCase{"extract", {"-f", "--"}, ArchiveAccess::read},
                      AccessCase{"merge locks for update", {"-a", "p"}, ArchiveAccess::update},
                      AccessCase{"-a under -V, which only reads", {"-V", "-a", "p"}, ArchiveAccess::read},
                      AccessCase{"-a under -9 -l -T, which wins over it",
                                 {"-9", "-l", "l", "-T", "t", "-a", "p"},
                                 ArchiveAccess::update},
                      AccessCase{"-a with -s reads", {"-a", "p", "-s", "b"}, ArchiveAccess::read},
                      AccessCase{"repack takes the paths", {"-R", "-D"}, ArchiveAccess::pathsOnly},
                      AccessCase{"repack takes the paths with -p too", {"-R", "-p"}, ArchiveAccess::pathsOnly},
                      AccessCase{"make patch opens none", {"-p"}, ArchiveAccess::none},
                      AccessCase{"-p leaves -V its archives to read", {"-V", "-P"}, ArchiveAccess::read},
                      AccessCase{"-p leaves a winning subtract none", {"-s", "b", "-p"}, ArchiveAccess::none}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return "case" + std::to_string(info.index); });

// A dialog or -X in a program that leaves it to another opens nothing and
// hands over every argument the letters were read from.
TEST(CommandLine, CommandsRunElsewhereGetTheWholeCommandLine) {
    // runsHere is asked of the program under test, so the same rows hold whether it runs the
    // dialogs and the sprite export itself or leaves them to another program.
    const struct {
        std::vector<std::string> letters;
        bool runsHere;
    } cases[] = {{{"-E", "a.grf"}, dialogsRunHere()},
                 {{"-9"}, dialogsRunHere()},
                 {{"-X", "body", "-f", "a.grf"}, spriteExportRunsHere()}};
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.letters);
        ASSERT_TRUE(parsed.accepted);
        // std::get throws when the variant holds another type, so the command picks the request to
        // open: -X carries a SpriteExportRequest, -E and -9 a DialogRequest. The reference stays
        // valid because parsed lives to the end of the loop body.
        const HandOff& handOff = parsed.line.command == Command::exportSprites
                                     ? std::get<SpriteExportRequest>(parsed.line.request).handOff
                                     : std::get<DialogRequest>(parsed.line.request).handOff;
        if (c.runsHere) {
            EXPECT_EQ(parsed.line.archiveAccess, ArchiveAccess::read) << c.letters[0];
            EXPECT_TRUE(handOff.arguments.empty()) << c.letters[0];
        } else {
            EXPECT_EQ(parsed.line.archiveAccess, ArchiveAccess::none) << c.letters[0];
            EXPECT_EQ(handOff.programPath, "varnol");
            // The program name is not repeated here; it travels in programPath. For -E a.grf both
            // the letter and the archive are handed over, in their typed order.
            EXPECT_EQ(handOff.arguments, c.letters);
        }
    }
}

TEST(CommandLine, ExtractionGetsItsLettersAndLongOptions) {
    // One group carries four letters. f, i and u each leave their flag set, while k is read first
    // and then undone by u.
    const Parsed plain = parse({"-fiku", "-m", "two", "-o", "out", "a.grf"}, only("*.txt", true));
    // The ASSERT stops the test before std::get could throw on a request of another command.
    ASSERT_EQ(plain.line.command, Command::extract);
    const ExtractionRequest& request = std::get<ExtractionRequest>(plain.line.request);
    EXPECT_TRUE(request.files.forceOverwrite);
    EXPECT_TRUE(request.files.nameToId);
    EXPECT_TRUE(request.files.useExtracted);
    EXPECT_FALSE(request.files.hangle);  // -u cancels -k
    EXPECT_TRUE(request.files.quiet);
    EXPECT_TRUE(request.files.filter.active);
    EXPECT_EQ(request.files.filter.text, "two");
    EXPECT_EQ(request.files.filter.patterns, std::vector<std::string>{"*.txt"});
    EXPECT_EQ(request.files.outputDir, absolute("out"));
    EXPECT_FALSE(request.createOutputDir);

    // Both ways to name the output folder are given at once, to show which one counts and that
    // createOutputDir comes with --directory; -o alone left it false above.
    const Parsed directory = parse({"-o", "out", "a.grf"}, inDirectory("made/here"));
    const ExtractionRequest& made = std::get<ExtractionRequest>(directory.line.request);
    EXPECT_EQ(made.files.outputDir, absolute("made/here"));  // --directory replaces -o
    EXPECT_TRUE(made.createOutputDir);
    // With neither -m nor --only the filter stays off.
    EXPECT_FALSE(made.files.filter.active);
    EXPECT_FALSE(directory.line.refusedDirectory);
}

// Version 1 is the default and also what -P sets; -p sets version 2. In -9 -p -P the -P is read
// last, so the result is version 1 again.
TEST(CommandLine, PatchVersionsFollowTheLastOfPAndp) {
    const struct {
        std::vector<std::string> letters;
        PatchVersion expected;
    } cases[] = {
        {{"-9", "-l", "l", "-T", "t"}, PatchVersion::version1},
        {{"-9", "-P", "-l", "l", "-T", "t"}, PatchVersion::version1},
        {{"-9", "-p", "-l", "l", "-T", "t"}, PatchVersion::version2},
        {{"-9", "-p", "-P", "-l", "l", "-T", "t"}, PatchVersion::version1},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.letters);
        // This also checks the command: a request of any other type would make std::get throw and
        // fail the test.
        const CorrespondenceRequest& request = std::get<CorrespondenceRequest>(parsed.line.request);
        EXPECT_EQ(request.version, c.expected);
        EXPECT_EQ(request.listFileName, "l");
        EXPECT_EQ(request.taioFileName, "t");
    }
    // The request is taken by value because parse returns a temporary that is gone after this
    // statement; a reference into it would dangle.
    const MakePatchRequest one = std::get<MakePatchRequest>(parse({"-P", "-f"}).line.request);
    EXPECT_EQ(one.version, PatchVersion::version1);
    EXPECT_TRUE(one.forceOverwrite);
    EXPECT_FALSE(one.hangle);
    // The p in the second group comes after -P and moves the version to 2, and the k behind it
    // sets hangle.
    const MakePatchRequest two = std::get<MakePatchRequest>(parse({"-P", "-pk"}).line.request);
    EXPECT_EQ(two.version, PatchVersion::version2);
    EXPECT_TRUE(two.hangle);
}

TEST(CommandLine, TheOtherCommandsGetTheirArguments) {
    // -S takes base.grf as its value, which leaves a.grf as the archive. The base path is made
    // absolute, unlike the patch path of the merge below.
    const SubtractRequest subtract = std::get<SubtractRequest>(parse({"-S", "base.grf", "a.grf"}).line.request);
    EXPECT_EQ(subtract.mode, SubtractMode::byNames);
    EXPECT_EQ(subtract.basePath, absolute("base.grf"));

    const MergeRequest merge = std::get<MergeRequest>(parse({"-a", "p/../update.gpf", "a.grf"}).line.request);
    EXPECT_EQ(merge.patchFile, "p/../update.gpf");  // as given

    EXPECT_TRUE(std::get<RepackRequest>(parse({"-RD", "a.grf"}).line.request).dropDamaged);
    EXPECT_FALSE(std::get<RepackRequest>(parse({"-R", "a.grf"}).line.request).dropDamaged);

    const SpriteExportRequest sprites =
        std::get<SpriteExportRequest>(parse({"-m", "no", "-X", "body", "-fk", "a.grf"}, only("x*")).line.request);
    EXPECT_TRUE(sprites.filter.active);
    EXPECT_EQ(sprites.filter.text, "body");  // the pattern of -X, not -m
    EXPECT_EQ(sprites.filter.patterns, std::vector<std::string>{"x*"});
    EXPECT_TRUE(sprites.forceOverwrite);
    EXPECT_TRUE(sprites.hangle);

    const ListRequest list = std::get<ListRequest>(parse({"-tk", "-m", "", "a.grf"}, json()).line.request);
    EXPECT_EQ(list.format, ListFormat::json);
    EXPECT_TRUE(list.reports);
    EXPECT_TRUE(list.filter.active);  // an empty -m text still filters (and passes every name)
    // The entry name arrives as typed: the forward slash is not changed at this stage.
    EXPECT_EQ(std::get<StandardOutputRequest>(parse({"a.grf"}, toStandardOutput("data/x")).line.request).entryName,
              "data/x");
}

// A path of the letters the system cannot take ends the reading, reported;
// one of --directory is kept for the dispatcher to report after the archives.
TEST(CommandLine, PathsTheSystemCannotTake) {
    // The leading slash makes the path absolute, so its 5001 characters do not depend on the
    // current directory.
    const std::string tooLong = "/" + std::string(5000, 'x');
    const Parsed letter = parse({"-o", tooLong, "a.grf"});
    EXPECT_FALSE(letter.accepted);
    EXPECT_EQ(letter.out, "can not use " + tooLong + ": the path is too long.\n");

    // -o is read before -h here, so the bad path must not be reported as soon as its letter is
    // met; otherwise the help could not win without output.
    const Parsed helped = parse({"-o", tooLong, "-h"});
    EXPECT_TRUE(helped.accepted);  // -h comes first
    EXPECT_EQ(helped.line.command, Command::usage);
    EXPECT_EQ(helped.out, "");

    // The reading succeeds and refusedDirectory carries the path on, so that the caller can report
    // it later.
    const Parsed directory = parse({"-t", "a.grf"}, inDirectory(tooLong));
    EXPECT_TRUE(directory.accepted);
    EXPECT_EQ(directory.line.refusedDirectory, tooLong);
    EXPECT_EQ(directory.out, "");
}

// The archives are opened before the refused --directory is reported: their
// messages come first, and an index that cannot be read ends the run first.
TEST_F(CliTest, ArchivesAreOpenedBeforeTheDirectoryIsRefused) {
    // The path lies below work_, so a folder created for it by mistake would show in the snapshot
    // at the end.
    const std::string tooLong = work_ + "/" + std::string(5000, 'x');
    // The first number, 12, is exactly the length of "not a stream", so the data is all there and
    // the run fails on uncompressing it.
    std::string broken = cli::archiveHeader(0, 0, 8, 0x200);
    cli::putLe32(broken, 12);
    cli::putLe32(broken, 40);
    broken += "not a stream";
    // The broken archive goes to archives_ and not to work_, which has to stay empty for the last
    // check.
    cli::writeFile(archives_ + "/broken.grf", broken);

    // An archive that is not found does not end the run: its message comes first, then the refusal
    // of the directory, and the status is 1.
    const cli::RunResult missing = run({"--directory", tooLong, "missing.grf"});
    EXPECT_EQ(missing.out, cli::withShownPaths("file @W/missing.grf not found.\n", "@W", work_) + "can not use " +
                               cli::shownPath(tooLong) + ": the path is too long.\n");
    EXPECT_EQ(missing.status, 1);

    // The directory is not mentioned at all, because the unreadable index ends the run before that
    // report. Status 255 tells this end from the 1 above.
    const cli::RunResult fatal = run({"--directory", tooLong, archives_ + "/broken.grf"});
    EXPECT_EQ(fatal.out, "index uncompress failed.\n");
    EXPECT_EQ(fatal.status, 255);
    // This covers both runs: neither left anything in the working folder.
    EXPECT_TRUE(cli::snapshot(work_).empty());
}

}  // namespace

}  // namespace varnol
