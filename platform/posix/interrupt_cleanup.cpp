// The handler runs only async-signal-safe calls. While interrupts are
// deferred it records the signal and returns; otherwise it unlinks the
// recorded names, puts the default action back and raises the signal again,
// so the program ends by the signal, as its parent expects.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/interrupt_cleanup.h"

namespace varnol::platform {

namespace {

// Enough for the files of every extracting thread and an update's own.
constexpr int kSlots = 64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
    char path[PATH_MAX];
    volatile sig_atomic_t armed;
    std::atomic<bool> taken;  // claimed by a thread, which fills path and arms it
};

Slot slots[kSlots];
bool installed = false;
volatile sig_atomic_t columnsToWipe = 0;

void wipeLine() {
    static const char blanks[] = "                                                                ";
    int left = columnsToWipe;
    if (left <= 0) return;
    ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    while (left > 0) {
        const int now = left < static_cast<int>(sizeof blanks - 1) ? left : static_cast<int>(sizeof blanks - 1);
        ignored = ::write(STDERR_FILENO, blanks, static_cast<size_t>(now));
        left -= now;
    }
    ignored = ::write(STDERR_FILENO, "\r", 1);
    (void)ignored;
}

volatile sig_atomic_t deferring = 0;
volatile sig_atomic_t pending = 0;

void removeRecordedFiles() {
    for (Slot& slot : slots) {
        if (slot.armed) ::unlink(slot.path);
    }
}

void restoreDefaultAction(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
}

void onInterrupt(int signal) {
    if (deferring) {
        pending = signal;
        return;
    }
    wipeLine();
    removeRecordedFiles();
    restoreDefaultAction(signal);
    // The signal is blocked while its handler runs: it ends the program as
    // soon as the handler returns.
    ::raise(signal);
}

void install() {
    if (installed) return;
    installed = true;
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // Ignored (nohup) or handled by the program itself: left as it is.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = onInterrupt;
        sigemptyset(&ours.sa_mask);
        for (const int other : kSignals) sigaddset(&ours.sa_mask, other);
        // A deferred signal must not make a system call of the work fail.
        ours.sa_flags = SA_RESTART;
        ::sigaction(signal, &ours, nullptr);
    }
}

}  // namespace

int removeOnInterrupt(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    install();
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        // The name is whole before the handler may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slots[i].armed = 1;
        return i;
    }
    return -1;
}

void wipeLineOnInterrupt(int columns) {
    if (columns > 0) install();
    columnsToWipe = columns;
}

void keepOnInterrupt(int ticket) {
    if (ticket < 0 || ticket >= kSlots) return;
    slots[ticket].armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[ticket].taken.store(false);
}

DeferredInterrupts::DeferredInterrupts() {
    install();
    deferring = 1;
}

DeferredInterrupts::~DeferredInterrupts() {
    deferring = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pending != 0) endByInterrupt(pending);
}

void forgetPendingInterrupt() { pending = 0; }

int pendingInterrupt() { return pending; }

void endByInterrupt(int interrupt) {
    deferring = 0;
    wipeLine();
    removeRecordedFiles();
    restoreDefaultAction(interrupt);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, interrupt);
    ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(interrupt);
    // Only a signal that cannot end the program gets here.
    ::_exit(128 + interrupt);
}

}  // namespace varnol::platform
