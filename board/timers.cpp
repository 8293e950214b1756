#include <algorithm>
#include <cstdint>
#include <limits>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/hooks.h"

// Real-time pacing: after every 50 ms worth of simulated E clocks the run
// loop waits for the next 50 ms tick of the host.
void CountPacingClocks(Machine& m, uint32_t count) {
    if (m.limit.armed && !m.limit.reached) [[unlikely]] {
        if (count >= m.limit.left) {
            m.limit.left = 0;
            m.limit.reached = true;
            m.events.endBatch = true;
        } else {
            m.limit.left -= count;
        }
    }
    const uint32_t rate = m.hardware.EClock.load(std::memory_order_relaxed);
    if (rate == 0) return;
    m.sync.syncClocks += count;
    if (m.sync.syncClocks > rate * 50u) {
        m.sync.syncClocks -= rate * 50u;
        m.sync.syncDue = true;
        m.events.endBatch = true;
    }
}

void AccountCycles(Machine& m, uint32_t count) {
    CountPacingClocks(m, count);
    if (m.board == BoardKind::Evb) [[unlikely]] {
        evb::AccountCycles(m, count);
        return;
    }
    IoState& io = m.io;
    // A disabled COP holds its count, so enabling it later resumes from there.
    if (m.hardware.COPrate != 0) io.copCount += count;
    io.rtiCount += count;
    if (io.rtiCount >= m.hardware.RTIrate) [[unlikely]] {
        // The overshoot of the instruction that crossed the boundary is
        // dropped: each period starts again from 0.
        io.rtiCount = 0;
        io.rtiTick = true;
    }
    if (io.sciTxCountdown > 0) {
        const int64_t left = int64_t(io.sciTxCountdown) - int64_t(count);
        io.sciTxCountdown = int32_t(std::max<int64_t>(left, std::numeric_limits<int32_t>::min()));
    }
}

uint16_t SelectInterrupt(Machine& m, bool iFlag) {
    if (m.board == BoardKind::Evb) [[unlikely]]
        return evb::SelectInterrupt(m, iFlag);
    IoState& io = m.io;
    const HardwareSettings& hw = m.hardware;
    // The watchdog cannot be masked.
    if (hw.COPrate != 0 && io.copCount > hw.COPrate) [[unlikely]] {
        m.CopSince = m.cpu.EClockTicks - io.copCount;
        io.copCount = 0;
        return kVectorCop;
    }
    if (iFlag) return 0;
    // IRQ is a level: it stays until the program reads the keypad.
    if (hw.INTsource && io.irqPending.load(std::memory_order_relaxed)) return kVectorIrq;
    if (io.rtiTick) {
        // A tick is looked at once; with RTII clear it is simply lost.
        io.rtiTick = false;
        if (m.memory.data[kRegTmsk2] & kTmsk2Rtii) return kVectorRti;
    }
    const uint8_t sccr2 = m.memory.data[kRegSccr2];
    if ((sccr2 & kSccr2Rie) && m.sci && m.sci->SciInputPending()) return kVectorSci;
    if ((sccr2 & kSccr2Tie) && io.sciTxCountdown <= 0) return kVectorSci;
    return 0;
}

void PlanNextEvent(Machine& m) {
    if (m.board == BoardKind::Evb) [[unlikely]] {
        evb::PlanNextEvent(m);
        return;
    }
    const IoState& io = m.io;
    const HardwareSettings& hw = m.hardware;
    uint64_t until = kNoEventWithin;
    const auto sooner = [&until](uint64_t clocks) { until = std::min(until, clocks); };
    uint8_t attention = 0;
    // The charge that brings rtiCount to RTIrate sets the tick.
    sooner(io.rtiCount < hw.RTIrate ? hw.RTIrate - io.rtiCount : 0);
    // Once past its rate the COP only waits to be selected.
    if (hw.COPrate != 0) {
        if (io.copCount > hw.COPrate) {
            attention |= kAttentionUnmaskable;
        } else {
            sooner(uint64_t(hw.COPrate) - io.copCount + 1);
        }
    }
    if (io.sciTxCountdown > 0) sooner(uint64_t(io.sciTxCountdown));
    sooner(ClocksToPacingSync(m));
    sooner(ClocksToCycleLimit(m));
    const uint8_t sccr2 = m.memory.data[kRegSccr2];
    if (io.rtiTick || (sccr2 & kSccr2Rie) || ((sccr2 & kSccr2Tie) && io.sciTxCountdown <= 0))
        attention |= kAttentionMaskable;
    if (hw.INTsource) attention |= kAttentionIrqLine;
    m.events.eventAt = m.events.settledAt + uint32_t(until);
    m.events.attention = attention;
}
