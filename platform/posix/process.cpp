/*
 * Turns the argument strings into the null-terminated pointer array execv wants; the pointers
 * borrow from arguments, which must outlive the call.
 */
#include <unistd.h>

#include "platform/process.h"

namespace varnol::platform {

int replaceProgram(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    return -1;
}

}  // namespace varnol::platform
