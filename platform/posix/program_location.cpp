/*
 * Finds the program's directory from the /proc/self/exe link, else from an argv0 that holds a
 * slash, by cutting off the last component.
 */
#include "platform/program_location.h"

#include <unistd.h>

#include <vector>

#include "platform/file_system.h"

namespace varnol::platform {

std::string programDirectory(const char* argv0) {
    std::vector<char> buffer(4096);
    std::string program;
    // readlink adds no terminating null, so the returned length alone bounds the text.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length > 0) {
        program.assign(buffer.data(), static_cast<size_t>(length));
    } else if (argv0 != nullptr && std::string(argv0).find('/') != std::string::npos) {
        program = fullPath(argv0);
    }
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return std::string();
    // /tool gives "/", /opt/bin/tool gives /opt/bin.
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

}  // namespace varnol::platform
