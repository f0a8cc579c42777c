// Runs varnol (the program under test, see program_under_test.h) for the
// in-place update and correspondence patch tests: in a given directory,
// optionally with a file-size limit (so that writes fail as on a full disk)
// or as an unprivileged user (so that a read-only file really cannot be
// written).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/merge_fixture.h"
#include "program_under_test.h"

namespace varnol::mergecli {

struct Run {
    int status = -1;  // exit status, or 1000 + signal number
    std::string out;
};

struct RunOptions {
    long fileSizeLimit = -1;      // bytes; -1 for none
    long addressSpaceLimit = -1;  // bytes of memory the program may map; -1 for none
    bool unprivileged = false;
};

// The sanitizers reserve far more address space than any limit a test sets.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr uid_t kNobody = 65534;

inline Run runVarnol(const std::string& directory, const std::vector<std::string>& args,
                     const RunOptions& options = RunOptions()) {
    const std::string outPath = directory + "/.varnol-output";
    std::vector<std::string> all = cli::commandLine(cli::programUnderTest().varnol, args);
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, 1) < 0 || chdir(directory.c_str()) != 0) _exit(120);
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
        }
        if (options.addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                               static_cast<rlim_t>(options.addressSpaceLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
        }
        // Wine runs only as the owner of its prefix. For a Windows program a
        // file without write permission has the read-only attribute, which
        // Windows refuses to write whoever asks.
        if (options.unprivileged && !cli::windowsPrograms() && geteuid() == 0 &&
            (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(122);
        }
        execv(argv[0], argv.data());
        _exit(123);
    }
    Run run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    const mergefx::Bytes out = mergefx::readFile(outPath);
    run.out = cli::consoleText(std::string(out.begin(), out.end()));
    ::unlink(outPath.c_str());
    return run;
}

// A scratch directory that an unprivileged child can enter and write in.
class OpenScratchDir : public mergefx::ScratchDir {
public:
    OpenScratchDir() { ::chmod(path().c_str(), 0777); }
};

}  // namespace varnol::mergecli
