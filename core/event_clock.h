// The lazy side of the board's timers (EventClock in core/machine.h): the
// clocks a step owes the board are handed over only when they reach its next
// event, or when the board is about to be asked anything.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "core/register_cache.h"

// The board's state is settled at the current E clock and its next event
// planned: the start of every run of steps.
void ArmEvents(Machine& m);
// Hands the owed clocks to the board: through ChargeAcrossEvent if the step's
// charge reached the next event, otherwise in one call, which does what one
// call per charge would have done since they all stop short of the event.
void SettleCycles(Machine& m);
// The step's charge, already added to EClockTicks, reached the next event:
// the clocks owed before it are handed over first and then the charge on its
// own, as the board would have seen them charge by charge. Nothing if the
// step has charged nothing the board was not told of.
[[gnu::cold, gnu::noinline]] void ChargeAcrossEvent(Machine& m);

template <class M>
inline void BeginStep(M& m) {
    m.events.stepStart = m.cpu.EClockTicks;
}
// After every step: the board hears of a charge that reached its next event.
template <class M>
inline void EndStep(M& m) {
    if (int32_t(m.cpu.EClockTicks - m.events.eventAt) >= 0) [[unlikely]]
        OutOfLine<ChargeAcrossEvent>(m);
}
// The I/O hooks with the board's timers up to date, and its next event
// planned again after the access, which may have moved it.
[[gnu::noinline]] uint8_t SettledIoRead(Machine& m, uint16_t address);
[[gnu::noinline]] bool SettledIoWrite(Machine& m, uint16_t address, uint8_t value);
// SelectInterrupt with the timers up to date; plans again, since taking a
// request changes what is waiting.
[[gnu::noinline]] uint16_t SettledSelectInterrupt(Machine& m, bool iFlag);
// EnterStopMode with the board's pins and wake-up sources up to date, as
// they stand after the STOP's own charge.
[[gnu::cold, gnu::noinline]] bool SettledEnterStopMode(Machine& m);

// Whether SelectInterrupt could answer anything, or consume anything, at the
// start of this step. When not, calling it would give 0 and change nothing.
template <class M>
inline bool InterruptMayBeSelected(const M& m) {
    const uint8_t attention = m.events.attention;
    if (attention == 0) [[likely]]
        return false;
    if (attention & kAttentionUnmaskable) return true;
    if (m.cpu.flagI || m.cpu.cliPending) return false;
    return (attention & kAttentionMaskable) || m.io.irqPending.load(std::memory_order_relaxed);
}
