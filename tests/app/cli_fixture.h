// Runs the built varnol program in a fresh temporary directory and builds the
// archives it reads. Every test gets this layout:
//
//   ROOT/archives/        archives made by the test
//   ROOT/a/b/work/        the current directory of the program
//
// so that a name which climbs out of work (up to three levels) still lands
// inside ROOT, where the test can see it. The program run is the one under
// test (program_under_test.h): this build's, or the Windows build's through
// its launcher.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "program_under_test.h"

extern char** environ;

namespace varnol::cli {

struct RunResult {
    int status = -1;  // exit status, or 1000 + signal number when killed
    std::string out;
    std::string err;
    bool timedOut = false;  // killed after the time the run was given
};

// Whether a run of the fault build stopped where it was told to
// (VARNOL_STOP_AT). Under Wine a thread that the stop cuts off can end the
// process first, with status 1 and Wine's own complaint on standard error.
inline bool stoppedAsAsked(const RunResult& run) {
    if (run.status == platform::kStoppedStatus) return true;
    return windowsPrograms() && run.status == 1 && run.err.find("wine client error") != std::string::npos;
}

// A command line as text, for test names in failure reports.
inline std::string joinArguments(const std::vector<std::string>& args) {
    std::string text = "varnol";
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write fixture file " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void makeDirectories(const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        partial = path.substr(0, end);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0777);
        start = end + 1;
    }
}

inline bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

inline void removeTree(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
            ::remove(p);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Names in a directory in the order the system returns them.
inline std::vector<std::string> listNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Everything below a directory: relative path -> file contents; directories
// map to "<dir>" and symbolic links to "<link>".
inline std::map<std::string, std::string> snapshot(const std::string& directory,
                                                   const std::string& prefix = std::string()) {
    std::map<std::string, std::string> tree;
    for (const std::string& name : listNames(directory)) {
        const std::string path = directory + "/" + name;
        const std::string relative = prefix + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            tree[relative] = "<link>";
        } else if (S_ISDIR(info.st_mode)) {
            tree[relative] = "<dir>";
            for (const auto& [child, contents] : snapshot(path, relative + "/")) tree[child] = contents;
        } else {
            tree[relative] = readFile(path).value_or("<unreadable>");
        }
    }
    return tree;
}

inline std::string zlibCompress(const std::string& data) {
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    const int result = compress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(data.data()), data.size());
    EXPECT_EQ(result, Z_OK);
    out.resize(length);
    return out;
}

inline void putLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline uint32_t getLe32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

// The 46-byte header this system writes: magic, reserved bytes 0..14, then
// index offset, count bias, count field and version.
inline std::string archiveHeader(uint32_t indexOffset, uint32_t countBias, uint32_t countField,
                                 uint32_t version) {
    std::string header = "Master of Magic";
    for (int i = 0; i < 15; ++i) header.push_back(static_cast<char>(i));
    putLe32(header, indexOffset);
    putLe32(header, countBias);
    putLe32(header, countField);
    putLe32(header, version);
    return header;
}

struct FixtureEntry {
    std::string name;
    std::string data;     // the uncompressed contents
    uint8_t flags = 1;    // 1 = plain file, 2 = directory
    std::optional<std::string> stored;  // bytes stored instead of zlib(data)
    std::optional<uint32_t> realLength;  // stated instead of the length of data
};

inline FixtureEntry fileEntry(const std::string& name, const std::string& data) {
    return FixtureEntry{name, data, 1, std::nullopt, std::nullopt};
}

inline FixtureEntry directoryEntry(const std::string& name) {
    return FixtureEntry{name, std::string(), 2, std::nullopt, std::nullopt};
}

// An entry whose stored bytes are not a zlib stream.
inline FixtureEntry corruptEntry(const std::string& name, const std::string& claimedData) {
    return FixtureEntry{name, claimedData, 1, std::string("\x01\x02this is not zlib data", 22), std::nullopt};
}

// A version-2 archive made by hand: entries stored in the given order, data
// not enciphered (flags 1), the index compressed with zlib.
inline std::string version2Archive(const std::vector<FixtureEntry>& entries) {
    std::string dataArea;
    std::string rawIndex;
    for (const FixtureEntry& entry : entries) {
        std::string stored;
        if (entry.flags != 2) stored = entry.stored ? *entry.stored : zlibCompress(entry.data);
        const uint32_t offset = static_cast<uint32_t>(dataArea.size());
        dataArea += stored;
        rawIndex += entry.name;
        rawIndex.push_back('\0');
        putLe32(rawIndex, static_cast<uint32_t>(stored.size()));
        putLe32(rawIndex, static_cast<uint32_t>(stored.size()));
        putLe32(rawIndex, entry.flags == 2 ? 0 : entry.realLength.value_or(static_cast<uint32_t>(entry.data.size())));
        rawIndex.push_back(static_cast<char>(entry.flags));
        putLe32(rawIndex, entry.flags == 2 ? 0 : offset);
    }
    const std::string compressedIndex = zlibCompress(rawIndex);
    std::string archive = archiveHeader(static_cast<uint32_t>(dataArea.size()), 0,
                                        static_cast<uint32_t>(entries.size()) + 7, 0x200);
    archive += dataArea;
    putLe32(archive, static_cast<uint32_t>(compressedIndex.size()));
    putLe32(archive, static_cast<uint32_t>(rawIndex.size()));
    archive += compressedIndex;
    return archive;
}

// Runs command (command[0] is the program path) in directory, with
// the inherited environment less the locale variables and DISPLAY (so that no
// window opens unless a test asks for one), plus extraEnvironment.
// No shell is involved: names reach the program byte for byte. With
// timeoutSeconds > 0 the run gets that long: then the program and whatever
// it started are killed (timedOut), so that a program that would wait for
// ever fails its test instead of holding up the suite.
inline RunResult runCommandOnce(const std::vector<std::string>& command, const std::string& directory,
                                const std::vector<std::string>& extraEnvironment, int timeoutSeconds) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string variable = *e;
        const std::string key = variable.substr(0, variable.find('='));
        if (key == "LANG" || key == "LANGUAGE" || key == "LOCPATH" || key == "TEXTDOMAINDIR" ||
            key == "DISPLAY" || key.rfind("LC_", 0) == 0) {
            continue;
        }
        environment.push_back(variable);
    }
    bool langGiven = false;
    for (const std::string& variable : extraEnvironment) {
        environment.push_back(variable);
        if (variable.rfind("LANG=", 0) == 0) langGiven = true;
    }
    if (!langGiven) environment.push_back("LANG=C");

    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    RunResult result;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (child == 0) {
        // A group of its own, so that a time-out ends everything it started.
        if (timeoutSeconds > 0) ::setpgid(0, 0);
        const int nullInput = ::open("/dev/null", O_RDONLY);
        if (nullInput >= 0) ::dup2(nullInput, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (timeoutSeconds > 0) ::setpgid(child, child);  // whichever of the two runs first
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.timedOut = true;
                ::kill(-child, SIGKILL);
                for (pollfd& fd : fds) {
                    if (fd.fd >= 0) ::close(fd.fd);
                }
                break;
            }
            wait = static_cast<int>(left.count());
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 1000 + WTERMSIG(status);
    }
    return result;
}

// Whether Wine's loader could not start the program: status 1, nothing on
// standard output and a line of the loader's own ("wine: ...") first on
// standard error. The program itself did not run.
inline bool wineDidNotStart(const RunResult& run) {
    return windowsPrograms() && run.status == 1 && run.out.empty() && run.err.rfind("wine: ", 0) == 0;
}

inline RunResult runCommand(const std::vector<std::string>& command, const std::string& directory,
                            const std::vector<std::string>& extraEnvironment, int timeoutSeconds = 0) {
    RunResult result = runCommandOnce(command, directory, extraEnvironment, timeoutSeconds);
    // A program Wine could not start is started again, twice at most.
    for (int again = 0; again < 2 && wineDidNotStart(result); ++again) {
        result = runCommandOnce(command, directory, extraEnvironment, timeoutSeconds);
    }
    return result;
}

// Runs program with args (argv[0] is the program path), as runCommand does.
inline RunResult runProgram(const std::string& program, const std::string& directory,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(command, directory, extraEnvironment);
}

// Runs a program under test (one of programUnderTest()) and gives its
// console output with LF line ends.
inline RunResult runUnderTest(const std::string& program, const std::string& directory,
                              const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnvironment, int timeoutSeconds = 0) {
    RunResult result = runCommand(commandLine(program, args), directory, extraEnvironment, timeoutSeconds);
    result.out = consoleText(result.out);
    result.err = consoleText(result.err);
    return result;
}

// Standard error less the lines in which the program explains a report
// ("varnol: ..."): what no run may print.
inline std::string unexplainedErrors(const std::string& err) {
    std::string rest;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 8, "varnol: ") != 0) rest.append(err, start, end - start);
        start = end;
    }
    return rest;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnol-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << std::strerror(errno);
        char* resolved = ::realpath(pattern, nullptr);  // as the program's getcwd sees it
        ASSERT_NE(resolved, nullptr);
        root_ = resolved;
        std::free(resolved);
        archives_ = root_ + "/archives";
        work_ = root_ + "/a/b/work";
        makeDirectories(archives_);
        makeDirectories(work_);
    }

    void TearDown() override {
        if (!root_.empty()) removeTree(root_);
    }

    // Writes an archive below ROOT/archives and returns its absolute path.
    std::string archive(const std::string& fileName, const std::vector<FixtureEntry>& entries) {
        const std::string path = archives_ + "/" + fileName;
        writeFile(path, version2Archive(entries));
        return path;
    }

    RunResult run(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) {
        return runIn(work_, args, environment);
    }

    // Runs varnol in the current directory with files limited to blocks of
    // 512 bytes (the shell ignores the signal, so a write past the limit
    // fails as on a full disk).
    RunResult runWithFileSizeLimit(int blocks, const std::vector<std::string>& args) {
        std::vector<std::string> command = {"/bin/sh", "-c",
                                            "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$@\"", "sh"};
        for (const std::string& part : commandLine(programUnderTest().varnol, args)) command.push_back(part);
        RunResult result = runCommand(command, work_, {});
        result.out = consoleText(result.out);
        EXPECT_EQ(unexplainedErrors(result.err), "") << "standard error of varnol";
        return result;
    }

    // Runs varnol in the current directory with its address space limited
    // to megabytes (the programs it starts inherit the limit).
    RunResult runWithAddressSpaceLimit(int megabytes, const std::vector<std::string>& args,
                                       const std::vector<std::string>& environment = {}) {
        std::vector<std::string> command = {"/bin/sh", "-c",
                                            "ulimit -v " + std::to_string(megabytes * 1024) + "; exec \"$@\"", "sh"};
        for (const std::string& part : commandLine(programUnderTest().varnol, args)) command.push_back(part);
        RunResult result = runCommand(command, work_, environment);
        result.out = consoleText(result.out);
        EXPECT_EQ(unexplainedErrors(result.err), "") << "standard error of varnol";
        return result;
    }

    // Every run must keep standard error clean but for the program's own
    // explanations: it reports on standard output, says which file and why
    // on standard error in lines of its own, and a sanitizer report lands
    // here.
    RunResult runIn(const std::string& directory, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {}) {
        RunResult result = runUnderTest(programUnderTest().varnol, directory, args, environment);
        EXPECT_EQ(unexplainedErrors(result.err), "") << "standard error of varnol";
        return result;
    }

    // Nothing may appear in ROOT, ROOT/a or ROOT/a/b but the fixture's own
    // directories.
    void expectNothingOutsideWork() {
        for (const auto& [path, contents] : snapshot(root_)) {
            const bool allowed = path == "a" || path == "a/b" || path.rfind("a/b/work", 0) == 0 ||
                                 path == "archives" || path.rfind("archives/", 0) == 0;
            EXPECT_TRUE(allowed) << "created outside the base directory: " << root_ << "/" << path;
        }
    }

    std::string root_;
    std::string archives_;
    std::string work_;
};

}  // namespace varnol::cli
