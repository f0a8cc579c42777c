/*
 * Reads the command line in one pass from left to right: options take effect as they are met,
 * operands are gathered, and after the last argument they are split into archives and mount point.
 * A bad argument ends the pass at once with the reason in error, and options keeps what was stored
 * before it.
 */
#include "mount/mount_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace varnol::mount {
namespace {

bool parseCacheSize(const char* text, uint64_t& mib) {
    // strtoull would skip leading spaces and accept a sign, turning -1 into a huge value, so the
    // first character must be a digit; empty text fails here too.
    if (*text < '0' || *text > '9') return false;
    // strtoull reports overflow through errno but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // At most 2^24 MiB, so the caller's shift by 20 gives at most 2^44 bytes and cannot overflow.
    if (errno != 0 || *end != '\0' || value > (uint64_t{1} << 24)) return false;
    mib = value;
    return true;
}

}  // namespace

bool parseMountOptions(int argc, char** argv, MountOptions& options, std::string& error) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" is an operand, as is everything after "--", so an archive named -x can be
        // given.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            operands.emplace_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            // Returns before the operand count is checked, so -h works alone.
            options.help = true;
            return true;
        } else if (std::strcmp(argument, "-f") == 0) {
            options.foreground = true;
        } else if (std::strcmp(argument, "-d") == 0) {
            options.debug = true;
            options.foreground = true;
        } else if (std::strncmp(argument, "--cache-size=", 13) == 0) {
            if (!parseCacheSize(argument + 13, options.cacheMiB)) {
                error = std::string("invalid cache size: ") + (argument + 13);
                return false;
            }
        } else if (std::strcmp(argument, "-o") == 0) {
            if (i + 1 >= argc) {
                error = "-o needs mount options";
                return false;
            }
            options.fuseOptions.emplace_back(argv[++i]);
        } else if (std::strncmp(argument, "-o", 2) == 0) {
            options.fuseOptions.emplace_back(argument + 2);
        } else {
            error = std::string("unknown option: ") + argument;
            return false;
        }
    }
    if (operands.size() < 2) {
        error = "an archive and a mount point are needed";
        return false;
    }
    // For "a b mnt" the mount point is mnt and archives keeps a, b in that order.
    options.mountPoint = operands.back();
    operands.pop_back();
    options.archives = operands;
    return true;
}

const char* mountUsage() {
    return "Usage: varnol-mount [OPTIONS] ARCHIVE... MOUNTPOINT\n"
           "Mounts the merged tree of the archives read-only at MOUNTPOINT (an empty folder);\n"
           "an archive named later wins where two hold the same entry.\n"
           "\n"
           "  -f                  stay in the foreground (Ctrl-C unmounts)\n"
           "  -d                  foreground, with FUSE's debug output\n"
           "  --cache-size=MiB    bytes of inflated entries kept (default 256)\n"
           "  -o OPTIONS          mount options passed to FUSE (allow_other, ...)\n"
           "  -h, --help          this text\n"
           "\n"
           "Unmount with: fusermount3 -u MOUNTPOINT\n";
}

}  // namespace varnol::mount
