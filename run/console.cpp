#include "run/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

std::atomic<bool> interruptGiven{false};

// Runs on a thread the system starts for the event; Ctrl+Break stops a run
// as Ctrl+C does, and closing the window or logging off end it as before.
BOOL WINAPI NoteInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interruptGiven.store(true, std::memory_order_release);
    return TRUE;
}

}  // namespace

// A process started with Ctrl+C ignored never gets the event, so the
// handler serves either way.
InterruptSet BlockInterrupt() {
    if (!SetConsoleCtrlHandler(NoteInterrupt, TRUE)) return {};
    return {&interruptGiven};
}

bool TakeInterrupt(const InterruptSet& interrupt) {
    return interrupt.given != nullptr && interrupt.given->exchange(false, std::memory_order_acq_rel);
}

bool InterruptPending(const InterruptSet& interrupt) {
    return interrupt.given != nullptr && interrupt.given->load(std::memory_order_acquire);
}

void UseBinaryStandardStreams() {
    for (std::FILE* stream : {stdin, stdout}) _setmode(_fileno(stream), _O_BINARY);
}

#else
#include <pthread.h>

#include <ctime>

InterruptSet BlockInterrupt() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    struct sigaction inherited {};
    if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    }
    return interrupt;
}

// No signal handler ever runs: the signal waits, pending, until collected.
bool TakeInterrupt(const InterruptSet& interrupt) {
    if (!sigismember(&interrupt, SIGINT)) return false;
    const timespec now{0, 0};
    return sigtimedwait(&interrupt, nullptr, &now) == SIGINT;
}

bool InterruptPending(const InterruptSet& interrupt) {
    sigset_t pending;
    return sigismember(&interrupt, SIGINT) == 1 && sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

void UseBinaryStandardStreams() {}
#endif
