// For the implementations of platform/file.h: the counter behind
// injectWriteFailure and the error of injectLockFailure, shared by every
// system's file code.
#pragma once

namespace varnol::platform {

// Counts one write-type operation; true when it is the one that must fail.
bool nextWriteOperationFails();
// Ends the process at once with status, as a power cut would: no clean-up,
// and no other thread gets to run another step.
[[noreturn]] void stopAtOnce(int status);

// The error every FileLock::lock must fail with (injectLockFailure), or 0.
int injectedLockFailure();

}  // namespace varnol::platform
