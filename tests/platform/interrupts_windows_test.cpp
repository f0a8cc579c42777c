// The console's Ctrl+C while interrupts are deferred: the control handler
// records it and the program goes on, so that an update can stop between
// two writes. (The POSIX signals are tested on the programs themselves, in
// the tests of the commands.)
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/interrupt_cleanup.h"

namespace varnol {

namespace {

// Waits until the handler's thread has recorded an interrupt.
int awaitInterrupt() {
    for (int i = 0; i < 1000 && platform::pendingInterrupt() == 0; ++i) Sleep(10);
    return platform::pendingInterrupt();
}

}  // namespace

TEST(DeferredInterrupts, ACtrlCIsRecordedAndTheProgramGoesOn) {
    {
        platform::DeferredInterrupts deferred;
        EXPECT_EQ(platform::pendingInterrupt(), 0);
        // A program started without a console (as under a test runner) gets
        // one of its own.
        if (GetConsoleWindow() == nullptr) AllocConsole();
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            GTEST_SKIP() << "no console to send a Ctrl+C event on (error " << GetLastError() << ")";
        }
        EXPECT_EQ(awaitInterrupt(), static_cast<int>(CTRL_C_EVENT) + 1);
        // Still here: the event did not end the program.
        platform::forgetPendingInterrupt();
    }
    EXPECT_EQ(platform::pendingInterrupt(), 0);
}

}  // namespace varnol
