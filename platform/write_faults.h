// For the implementations of platform/file.h: the counter behind
// injectWriteFailure, shared by every system's file code.
#pragma once

namespace platform {

// Counts one write-type operation; true when it is the one that must fail.
bool nextWriteOperationFails();

}  // namespace platform
