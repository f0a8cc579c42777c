// The console control handler runs on a thread of its own while the program
// goes on: it deletes the recorded files (opened with FILE_SHARE_DELETE, so a
// file still being written goes once its handle closes, when the process
// ends) and lets the next handler, finally the system's, end the program.
#include <atomic>
#include <cwchar>

#include "platform/interrupt_cleanup.h"
#include "platform/windows/windows_common.h"

namespace platform {

namespace {

// Enough for the files of the extracting threads and an update's own.
constexpr int kSlots = 32;
constexpr size_t kLongest = 32768;

struct Slot {
    wchar_t path[kLongest];
    std::atomic<bool> armed{false};
    std::atomic<bool> taken{false};  // claimed by a thread, which fills path and arms it
};

Slot slots[kSlots];
std::atomic<bool> installed{false};

BOOL WINAPI onInterrupt(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        for (Slot& slot : slots) {
            if (slot.armed.load()) DeleteFileW(slot.path);
        }
        break;
    default: break;
    }
    return FALSE;  // the next handler (in the end the system's) ends the program
}

}  // namespace

int removeOnInterrupt(const std::wstring& path) {
    if (path.size() >= kLongest) return -1;
    if (!installed.exchange(true)) SetConsoleCtrlHandler(onInterrupt, TRUE);
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
        std::wmemcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].armed.store(true);
        return i;
    }
    return -1;
}

void keepOnInterrupt(int ticket) {
    if (ticket < 0 || ticket >= kSlots) return;
    slots[ticket].armed.store(false);
    slots[ticket].taken.store(false);
}

}  // namespace platform
