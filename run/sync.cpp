#include "core/hooks.h"
#include "core/machine.h"

// Real-time pacing: after every 50 ms worth of simulated E clocks the run
// loop waits for the next 50 ms tick of the host.
void AddSyncClocks(Machine& m, uint32_t n) {
    const uint32_t rate = m.hardware.EClock.load(std::memory_order_relaxed);
    if (rate == 0) return;
    m.sync.syncClocks += n;
    if (m.sync.syncClocks > rate * 50u) {
        m.sync.syncClocks -= rate * 50u;
        m.sync.syncDue = true;
    }
}
