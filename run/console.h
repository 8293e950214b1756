// Ctrl+C and the standard streams of a run without windows, on Linux and on
// Windows. On Linux Ctrl+C is blocked in every thread and collected as a
// pending signal; Windows has no signal sets, and a console handler (a
// thread of the system's) notes it instead.
#pragma once

#ifdef _WIN32
#include <atomic>

// What BlockInterrupt gives and the two readers take.
struct InterruptSet {
    std::atomic<bool>* given = nullptr;  // null: Ctrl+C is not collected
};
#else
#include <signal.h>

using InterruptSet = sigset_t;
#endif

// Blocks Ctrl+C in the calling thread, and so in every thread it starts
// later. A runner started with Ctrl+C ignored, as a shell starts a
// background job, leaves it ignored: blocked, it would be kept for
// collection. Gives the set to collect, empty when it stays ignored.
InterruptSet BlockInterrupt();

// Collects a Ctrl+C given since the last call; from the main thread.
bool TakeInterrupt(const InterruptSet& interrupt);

// Ctrl+C given and not collected yet, seen from any thread; it stays for
// TakeInterrupt.
bool InterruptPending(const InterruptSet& interrupt);

// Standard input and output carry the program's SCI bytes as they are: on
// Windows nothing is translated there (no CR added before LF, no end at ^Z),
// while the reports on standard error end their lines as Windows does.
// Nothing to do elsewhere.
void UseBinaryStandardStreams();
