// For the POSIX implementations of platform/: opening a file that must be a
// regular file, without ever waiting on what sits at the name.
#pragma once

#include <string>

namespace varnol::platform {

// Opens the existing file at path with the open flags given (O_RDONLY or
// O_RDWR, more as needed), for a regular file only. The open itself does not
// wait: a named pipe opened for reading would wait for a writer, and one
// opened for reading and writing, a device or a socket would be read without
// end. Anything that is not a regular file is closed again at once and
// refused, a directory with EISDIR, the rest with EINVAL. The descriptor,
// blocking as usual, or -1 with error set.
int openRegularFile(const std::string& path, int flags, int& error);

}  // namespace varnol::platform
