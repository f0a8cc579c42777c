// The console control handler runs on a thread of its own while the program
// goes on. While interrupts are deferred it records the event: Ctrl+C and
// Ctrl+Break are then handled (the program goes on to stop between two
// writes); after the close, log-off and shutdown events the system ends the
// program anyway, so the handler waits a few seconds for the work to put its
// file back first. Otherwise it deletes the recorded files (opened with
// FILE_SHARE_DELETE, so a file still being written goes once its handle
// closes, when the process ends) and lets the next handler, finally the
// system's, end the program.
#include <atomic>
#include <cwchar>

#include "platform/interrupt_cleanup.h"
#include "platform/windows/windows_common.h"

namespace varnol::platform {

namespace {

// Enough for the files of the extracting threads and an update's own.
constexpr int kSlots = 32;
constexpr size_t kLongest = 32768;
// How long a close, log-off or shutdown event waits for deferred work; the
// system gives a handler five seconds.
constexpr DWORD kCloseWaitMilliseconds = 4500;
// The status with which a console interrupt ends a program.
constexpr UINT kInterruptedStatus = 0xC000013AU;

struct Slot {
    wchar_t path[kLongest];
    std::atomic<bool> armed{false};
    std::atomic<bool> taken{false};  // claimed by a thread, which fills path and arms it
};

Slot slots[kSlots];
std::atomic<bool> installed{false};
std::atomic<int> columnsToWipe{0};

void wipeLine() {
    const int columns = columnsToWipe.load();
    if (columns <= 0) return;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    char line[512];
    const int blanks = columns < static_cast<int>(sizeof line) - 2 ? columns : static_cast<int>(sizeof line) - 2;
    line[0] = '\r';
    for (int i = 1; i <= blanks; ++i) line[i] = ' ';
    line[blanks + 1] = '\r';
    DWORD written = 0;
    WriteFile(error, line, static_cast<DWORD>(blanks + 2), &written, nullptr);
}

std::atomic<bool> deferring{false};
std::atomic<int> pending{0};

void removeRecordedFiles() {
    for (Slot& slot : slots) {
        if (slot.armed.load()) DeleteFileW(slot.path);
    }
}

void waitWhileDeferred() {
    const DWORD start = GetTickCount();
    while (deferring.load() && GetTickCount() - start < kCloseWaitMilliseconds) Sleep(10);
}

BOOL WINAPI onInterrupt(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (deferring.load()) {
            pending.store(static_cast<int>(event) + 1);
            if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
            waitWhileDeferred();
            return FALSE;
        }
        wipeLine();
        removeRecordedFiles();
        break;
    default: break;
    }
    return FALSE;  // the next handler (in the end the system's) ends the program
}

void install() {
    if (!installed.exchange(true)) SetConsoleCtrlHandler(onInterrupt, TRUE);
}

}  // namespace

int removeOnInterrupt(const std::wstring& path) {
    if (path.size() >= kLongest) return -1;
    install();
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
        std::wmemcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].armed.store(true);
        return i;
    }
    return -1;
}

void wipeLineOnInterrupt(int columns) {
    if (columns > 0 && !installed.exchange(true)) SetConsoleCtrlHandler(onInterrupt, TRUE);
    columnsToWipe.store(columns);
}

void keepOnInterrupt(int ticket) {
    if (ticket < 0 || ticket >= kSlots) return;
    slots[ticket].armed.store(false);
    slots[ticket].taken.store(false);
}

DeferredInterrupts::DeferredInterrupts() {
    install();
    deferring.store(true);
}

DeferredInterrupts::~DeferredInterrupts() {
    deferring.store(false);
    if (pending.load() != 0) endByInterrupt(pending.load());
}

void forgetPendingInterrupt() { pending.store(0); }

int pendingInterrupt() { return pending.load(); }

void endByInterrupt(int) {
    wipeLine();
    removeRecordedFiles();
    ExitProcess(kInterruptedStatus);
}

}  // namespace varnol::platform
