// The CPU core's entry points.
#pragma once

#include <cstdint>

#include "core/hooks.h"
#include "core/machine.h"

// Executes one instruction, or enters a pending interrupt, or passes one slot
// of the WAI wait state, or stops before a breakpoint. Gives the step's report.
ExecStatus ExecuteStep(Machine& m, bool honourBreakpoints);

// Every E clock the CPU spends goes through here: the counter, then the
// board's timers and pacing.
inline void ChargeCycles(Machine& m, uint32_t n) {
    m.cpu.EClockTicks += n;
    AccountCycles(m, n);
}

void ServiceInterrupt(Machine& m, uint16_t vector);
