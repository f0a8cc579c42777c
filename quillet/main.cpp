#include <cstdio>
#include <cstring>

#include "quillet/act_tuning.h"
#include "quillet/tune_options.h"

#ifndef VARNOL_VERSION
#define VARNOL_VERSION "0"
#endif

namespace varnol {

namespace {

// The long options, read before the letters and taken out of their way:
// --help and --version end the run at once; an unknown one is refused.
// Returns the exit status when the run ends here, else -1.
int takeLongOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || std::strcmp(arg, "-") == 0 || std::strcmp(arg, "--") == 0) break;
        if (arg[1] != '-') continue;
        if (std::strcmp(arg, "--help") == 0) {
            printTuneUsage(argv[0]);
            std::printf("Long options:\n");
            std::printf("  --help\tShow this.\n");
            std::printf("  --version\tShow the version of quillet.\n\n");
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("quillet %s\n", VARNOL_VERSION);
            return 0;
        }
        std::fprintf(stderr, "quillet: unknown option %s (--help lists the options)\n", arg);
        return 1;
    }
    return -1;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    const int ended = takeLongOptions(argc, argv);
    if (ended >= 0) return std::fflush(stdout) == 0 ? ended : 1;
    return runQuillet(argc, argv);
}
