// The CPU core's entry points.
#pragma once

#include <cstdint>

#include "core/event_clock.h"
#include "core/hooks.h"
#include "core/machine.h"

// Executes one instruction, or enters a pending interrupt, or passes one slot
// of the WAI wait state, or stops before a breakpoint. Gives the step's report.
ExecStatus ExecuteStep(Machine& m, bool honourBreakpoints);

// Executes steps as ExecuteStep does, one after the other, until a step gives
// a non-zero report (which is returned), maxSteps have been executed, or a
// step leaves the run loop something to do (a pacing sync point, a bell).
// `executed` is the number of steps taken. Step for step the same as as many
// calls of ExecuteStep, only faster: the board's timers are settled at the
// end, not after every step.
ExecStatus ExecuteSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed);

// Every E clock the CPU spends goes through here. A step charges once. The
// board's timers and pacing hear of the charge only if it reaches their next
// event, and then when the step ends (EndStep) or at its first I/O access,
// whichever comes first: the board changes nothing else the step could see
// in between. So the charge stays a plain add, with no call after it that
// would make the compiler forget the registers it holds.
template <class M>
inline void ChargeCycles(M& m, uint32_t n) {
    m.cpu.EClockTicks += n;
}

void ServiceInterrupt(Machine& m, uint16_t vector);
