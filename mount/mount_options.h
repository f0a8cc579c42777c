// The command line of varnol-mount.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnol::mount {

constexpr uint64_t kDefaultCacheMiB = 256;

struct MountOptions {
    std::vector<std::string> archives;
    std::string mountPoint;
    bool foreground = false;
    bool debug = false;
    bool help = false;
    uint64_t cacheMiB = kDefaultCacheMiB;
    std::vector<std::string> fuseOptions;  // the texts of -o
};

// False with the reason in error when the command line is not one the
// program takes.
bool parseMountOptions(int argc, char** argv, MountOptions& options, std::string& error);

const char* mountUsage();

}  // namespace varnol::mount
