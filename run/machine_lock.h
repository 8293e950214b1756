// The one lock of a machine that an engine shares between the user interface
// and the worker, and the check that whoever touches the machine holds it.
#pragma once

#include <mutex>
#include <thread>

#include "core/machine.h"

// A mutex that records its holder in the machine, so the checks below can
// tell a thread that holds the machine from one that only thinks it does.
class MachineLock {
public:
    explicit MachineLock(Machine& m) : hold_(m.hold) {}
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    void lock() {
        mutex_.lock();
        hold_.holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        hold_.holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        hold_.holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    MachineHold& hold_;
    std::mutex mutex_;
};

// Aborts, naming the operation, when an engine shares the machine and the
// calling thread does not hold it. Checked in debug and sanitizer builds;
// nothing in a release build, where the step loop must not pay for it.
void AbortUnheldMachine(const char* operation);
inline void CheckMachineHeld([[maybe_unused]] const Machine& m, [[maybe_unused]] const char* operation) {
#ifdef ZENTREL_CHECK_MACHINE_HOLD
    if (m.hold.shared.load(std::memory_order_relaxed) &&
        m.hold.holder.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        AbortUnheldMachine(operation);
    }
#endif
}
