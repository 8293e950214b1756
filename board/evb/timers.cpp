// The EVB's timer system, Port A and interrupt selection: the free-running
// counter with its overflow, five output compares with their pin actions,
// three input captures, the real-time interrupt, the pulse accumulator, the
// COP and the clock monitor. Each announces the E clock of its next event,
// so the step only compares one counter.
#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "board/pin_recorder.h"
#include "core/checked_access.h"
#include "core/interrupts.h"

namespace evb {

namespace {

constexpr uint16_t kVectorClockMonitor = 0xFFFC;

// The pins PA6-PA3 of OC2-OC5, and each one's action bits in TCTL1.
constexpr uint8_t OcPin(int oc) { return uint8_t(0x40 >> (oc - 2)); }
uint8_t OcAction(const EvbState& s, int oc) { return uint8_t((s.regs[TCTL1] >> (2 * (5 - oc))) & 3); }
// PA2-PA0 of IC1-IC3, and each one's edge bits in TCTL2.
constexpr uint8_t IcPin(int ic) { return uint8_t(0x04 >> (ic - 1)); }
uint8_t IcEdges(const EvbState& s, int ic) { return uint8_t((s.regs[TCTL2] >> (2 * (3 - ic))) & 3); }

uint8_t Oc1Pins(const EvbState& s) {
    uint8_t pins = s.regs[OC1M] & 0xF8;
    if (!(s.regs[PACTL] & kDdra7)) pins &= uint8_t(~kPa7);
    return pins;
}

// The pulse accumulator's selected edge, and in gated mode the level that
// lets the E/64 clock through.
bool PulseActiveEdge(const EvbState& s, bool rising) { return rising == ((s.regs[PACTL] & kPedge) != 0); }
bool GateOpen(const EvbState& s) {
    const uint8_t pactl = s.regs[PACTL];
    if ((pactl & (kPaen | kPamod)) != (kPaen | kPamod)) return false;
    const bool high = (PortAPins(s) & kPa7) != 0;
    return high != ((pactl & kPedge) != 0);
}

void CountPulses(EvbState& s, uint32_t count) {
    const uint32_t total = s.regs[PACNT] + count;
    if (total > 0xFF) s.regs[TFLG2] |= kPaovf;
    s.regs[PACNT] = uint8_t(total);
}

void PulseEdge(EvbState& s, bool rising) {
    if (!(s.regs[PACTL] & kPaen) || !PulseActiveEdge(s, rising)) return;
    s.regs[TFLG2] |= kPaif;
    if (!(s.regs[PACTL] & kPamod)) CountPulses(s, 1);
}

// TCNT advances by ticks, the first at board clock firstTickAt and one each
// prescale after; the compares it passes through match in order, OC1 last
// among those of the same tick so that its action wins the pin.
void TimerTicks(Machine& m, uint32_t ticks, uint64_t firstTickAt, uint32_t prescale) {
    EvbState& s = m.evb;
    const uint16_t old = Word(s, TCNT);
    struct Match {
        uint32_t offset;
        int oc;
    } matches[5];
    int n = 0;
    for (int oc = 2; oc <= 6; ++oc) {
        const int which = oc == 6 ? 1 : oc;
        const uint32_t offset = uint16_t(Word(s, uint8_t(TOC1 + 2 * (which - 1))) - old - 1);
        if (offset < ticks) {
            // In order of offset, a later one of the same offset after it.
            int i = n++;
            for (; i > 0 && matches[i - 1].offset > offset; --i) matches[i] = matches[i - 1];
            matches[i] = {offset, which};
        }
    }
    for (int i = 0; i < n; ++i) {
        s.regs[TFLG1] |= kOcFlag(matches[i].oc);
        OutputCompareActions(m, uint8_t(1u << (matches[i].oc - 1)));
        NotePins(m, firstTickAt + uint64_t(matches[i].offset) * prescale);
    }
    if (uint32_t(old) + ticks > 0xFFFF) s.regs[TFLG2] |= kTof;
    SetWord(s, TCNT, uint16_t(old + ticks));
}

// The chip's clocks run for count E clocks, up to boardClock.
void RunClocks(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    const uint32_t prescale = TimerPrescale(s);
    const uint32_t elapsed = s.prescaleCount + count;
    const uint64_t firstTickAt = s.boardClock - count + (prescale - s.prescaleCount);
    s.prescaleCount = uint8_t(elapsed % prescale);
    if (elapsed >= prescale) TimerTicks(m, elapsed / prescale, firstTickAt, prescale);

    // The divider is free-running: a period that was overshot keeps its rest.
    const uint32_t period = RtiPeriod(s);
    s.rtiCount += count;
    if (s.rtiCount >= period) {
        s.rtiCount %= period;
        s.regs[TFLG2] |= kRtif;
    }

    const uint32_t divided = s.pulseDivider + count;
    s.pulseDivider = uint8_t(divided % 64);
    if (divided >= 64 && GateOpen(s)) CountPulses(s, divided / 64);

    if (s.copEnabled && !s.copTimedOut) {
        s.copCount += count;
        if (s.copCount >= CopPeriod(s)) {
            s.copTimedOut = true;
            m.CopSince = m.cpu.EClockTicks - s.copCount;
        }
    }
    SciAdvance(m, count);
    AciaAdvance(m, count);
    AdcAdvance(m, count);
    SpiAdvance(m, count);
}

// Stopped, the oscillator is halted: only the outside world's clock goes on.
void Advance(Machine& m, uint64_t count) {
    m.evb.boardClock += count;
    if (!m.evb.stopped) RunClocks(m, uint32_t(count));
}

void ApplyScheduledPin(Machine& m, const PinChange& change) {
    if (change.pin >= BoardPin::PE0) {
        SetAnalogInput(m, int(change.pin) - int(BoardPin::PE0), change.value);
    } else {
        SetBoardPin(m, change.pin, change.level);
    }
}

bool XirqAsserted(const EvbState& s) { return s.traceLatch || !s.xirqPin; }

// The chip's reset from inside: the registers and the CPU as after reset,
// PC from the failure's own vector, nothing stacked.
void FailureReset(Machine& m, uint16_t vector) {
    ChipReset(m);
    NotePins(m, m.evb.boardClock);
    CpuState& c = m.cpu;
    c.flagS = c.flagX = c.flagI = 1;
    c.cliPending = 0;
    c.waitState = 0;
    m.EnteredVector = vector;
    m.EnteredAt = c.EClockTicks;
    c.PC = Read16(m, vector);
    m.EnteredTo = c.PC;
}

struct Source {
    uint16_t vector;
    uint8_t psel;  // HPRIO's code for promoting it
};
// The I-masked sources from the highest priority down.
constexpr Source kSources[] = {
    {0xFFF2, 6},  {0xFFF0, 7},  {0xFFEE, 8}, {0xFFEC, 9}, {0xFFEA, 10}, {0xFFE8, 11}, {0xFFE6, 12}, {0xFFE4, 13},
    {0xFFE2, 14}, {0xFFE0, 15}, {0xFFDE, 0}, {0xFFDC, 1}, {0xFFDA, 2},  {0xFFD8, 3},  {0xFFD6, 4},
};
constexpr int kSourceCount = int(std::size(kSources));

// Bit i: kSources[i] is asking.
uint32_t PendingSources(Machine& m) {
    const EvbState& s = m.evb;
    const uint8_t tflg1 = s.regs[TFLG1] & s.regs[TMSK1];
    const uint8_t tflg2 = s.regs[TFLG2] & s.regs[TMSK2];
    uint32_t pending = 0;
    if (!s.irqPin || StrobeInterruptPending(s) || AciaInterruptPending(m)) pending |= 1u << 0;
    if (tflg2 & kRtif) pending |= 1u << 1;
    for (int ic = 1; ic <= 3; ++ic)
        if (tflg1 & kIcFlag(ic)) pending |= 1u << (1 + ic);
    for (int oc = 1; oc <= 5; ++oc)
        if (tflg1 & kOcFlag(oc)) pending |= 1u << (4 + oc);
    if (tflg2 & kTof) pending |= 1u << 10;
    if (tflg2 & kPaovf) pending |= 1u << 11;
    if (tflg2 & kPaif) pending |= 1u << 12;
    if (SpiInterruptPending(s)) pending |= 1u << 13;
    if (SciInterruptPending(m)) pending |= 1u << 14;
    return pending;
}

}  // namespace

uint32_t TimerPrescale(const EvbState& s) {
    constexpr uint8_t kDivide[4] = {1, 4, 8, 16};
    return kDivide[s.regs[TMSK2] & kPrescaleBits];
}
uint32_t RtiPeriod(const EvbState& s) { return 8192u << (s.regs[PACTL] & kRtrBits); }
uint32_t CopPeriod(const EvbState& s) { return 32768u << (2 * (s.regs[OPTION] & kCrBits)); }

uint8_t PortAPins(const EvbState& s) {
    uint8_t pins = uint8_t((s.portOutputs & kOutputPins) | (s.pinInputs & kInputPins));
    pins |= ((s.regs[PACTL] & kDdra7) ? s.portOutputs : s.pinInputs) & kPa7;
    return pins;
}

void PinsChanged(Machine& m, uint8_t before) {
    EvbState& s = m.evb;
    const uint8_t after = PortAPins(s);
    const uint8_t changed = before ^ after;
    if (changed == 0) return;
    if (changed & kPa7) PulseEdge(s, (after & kPa7) != 0);
    if (changed & kPa3) s.traceLatch = !(after & kPa3);
    for (int ic = 1; ic <= 3; ++ic) {
        if (!(changed & IcPin(ic))) continue;
        const bool rising = (after & IcPin(ic)) != 0;
        const uint8_t edges = IcEdges(s, ic);
        if (edges == 3 || (edges == 1 && rising) || (edges == 2 && !rising)) {
            SetWord(s, uint8_t(TIC1 + 2 * (ic - 1)), Word(s, TCNT));
            s.regs[TFLG1] |= kIcFlag(ic);
        }
    }
}

void DrivePortA(Machine& m, uint8_t mask, uint8_t levels) {
    EvbState& s = m.evb;
    const uint8_t before = PortAPins(s);
    s.portOutputs = uint8_t((s.portOutputs & ~mask) | (levels & mask));
    PinsChanged(m, before);
}

void ApplyInputLevel(Machine& m, uint8_t bit, bool level) {
    EvbState& s = m.evb;
    const uint8_t before = PortAPins(s);
    s.pinInputs = uint8_t(level ? s.pinInputs | bit : s.pinInputs & ~bit);
    PinsChanged(m, before);
}

uint8_t OutputCompareOwnedPins(const EvbState& s) {
    uint8_t pins = Oc1Pins(s);
    for (int oc = 2; oc <= 5; ++oc)
        if (OcAction(s, oc) != 0) pins |= OcPin(oc);
    return pins;
}

void OutputCompareActions(Machine& m, uint8_t which) {
    EvbState& s = m.evb;
    uint8_t levels = s.portOutputs;
    uint8_t mask = 0;
    for (int oc = 2; oc <= 5; ++oc) {
        if (!(which & (1u << (oc - 1)))) continue;
        const uint8_t pin = OcPin(oc);
        switch (OcAction(s, oc)) {
            case 1: levels ^= pin; break;
            case 2: levels &= uint8_t(~pin); break;
            case 3: levels |= pin; break;
            default: continue;
        }
        mask |= pin;
    }
    if (which & 1u) {
        const uint8_t pins = Oc1Pins(s);
        levels = uint8_t((levels & ~pins) | (s.regs[OC1D] & pins));
        mask |= pins;
    }
    DrivePortA(m, mask, levels);
}

void AccountCycles(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    const uint64_t end = s.boardClock + count;
    // A pin change lands at its own E clock among the timers' events.
    while (s.nextPin < m.pinSchedule.size() && m.pinSchedule[s.nextPin].at <= end) {
        const PinChange& change = m.pinSchedule[s.nextPin];
        if (change.at > s.boardClock) Advance(m, change.at - s.boardClock);
        ++s.nextPin;
        ApplyScheduledPin(m, change);
    }
    if (end > s.boardClock) Advance(m, end - s.boardClock);
    MirrorRegisters(m);
    NotePins(m, s.boardClock);
}

void PlanNextEvent(Machine& m) {
    const EvbState& s = m.evb;
    uint64_t until = ClocksToPacingSync(m);
    const auto sooner = [&until](uint64_t clocks) { until = std::min(until, clocks); };
    sooner(ClocksToCycleLimit(m));
    uint8_t attention = 0;
    if (s.nextPin < m.pinSchedule.size()) {
        const uint64_t at = m.pinSchedule[s.nextPin].at;
        sooner(at > s.boardClock ? at - s.boardClock : 0);
    }
    if (s.copTimedOut || s.clockMonitorFailed || s.stopped || XirqAsserted(s)) attention |= kAttentionUnmaskable;
    if (!s.stopped) {
        // E clocks until TCNT has made `ticks` more ticks.
        const uint32_t prescale = TimerPrescale(s);
        const auto afterTicks = [&](uint64_t ticks) { return ticks * prescale - s.prescaleCount; };
        const uint16_t tcnt = Word(s, TCNT);
        const uint8_t owned = OutputCompareOwnedPins(s);
        for (int oc = 1; oc <= 5; ++oc) {
            const bool drivesPin = oc == 1 ? Oc1Pins(s) != 0 : (owned & OcPin(oc)) != 0;
            if (!drivesPin && !(s.regs[TMSK1] & kOcFlag(oc))) continue;
            sooner(afterTicks(uint16_t(Word(s, uint8_t(TOC1 + 2 * (oc - 1))) - tcnt - 1) + 1u));
        }
        const uint8_t tmsk2 = s.regs[TMSK2];
        if (tmsk2 & kTof) sooner(afterTicks(0x10000u - tcnt));
        if (tmsk2 & kRtif) sooner(RtiPeriod(s) - s.rtiCount);
        if ((tmsk2 & kPaovf) && GateOpen(s)) sooner((256u - s.regs[PACNT]) * 64u - s.pulseDivider);
        if (s.copEnabled && !s.copTimedOut) sooner(CopPeriod(s) - std::min(s.copCount, CopPeriod(s)));
        if (const uint32_t sci = SciNextEvent(m); sci != 0) sooner(sci);
        if (const uint32_t adc = AdcNextEvent(s); adc != 0) sooner(adc);
        if (const uint32_t spi = SpiNextEvent(s); spi != 0) sooner(spi);
        if (const uint32_t acia = AciaNextEvent(s); acia != 0) sooner(acia);
        const uint8_t sccr2 = s.regs[SCCR2];
        const bool flagged = (s.regs[TFLG1] & s.regs[TMSK1]) || (s.regs[TFLG2] & tmsk2 & 0xF0);
        const bool sci = (sccr2 & (kTie | kTcie | kIlie)) || ((sccr2 & kRie) && (sccr2 & kRe));
        const bool spi = (s.regs[SPCR] & kSpie) != 0;
        if (flagged || sci || spi || !s.irqPin || StrobeInterruptPending(s) || AciaInterruptEnabled(s))
            attention |= kAttentionMaskable;
    }
    m.events.eventAt = m.events.settledAt + uint32_t(until);
    m.events.attention = attention;
}

uint16_t SelectInterrupt(Machine& m, bool iFlag) {
    EvbState& s = m.evb;
    if (s.clockMonitorFailed) [[unlikely]] {
        FailureReset(m, kVectorClockMonitor);
        return kResetEntered;
    }
    if (s.copTimedOut) [[unlikely]] {
        FailureReset(m, kVectorCop);
        return kResetEntered;
    }
    const bool xirq = XirqAsserted(s);
    if (s.stopped) {
        // XIRQ wakes the CPU even while masked, and then it simply goes on
        // after the STOP; IRQ wakes it only while unmasked.
        if (!xirq && !(!s.irqPin && !iFlag)) return 0;
        s.stopped = false;
        m.cpu.PC = uint16_t(m.cpu.PC + 1);
    }
    if (xirq && !m.cpu.flagX) return kVectorXirq;
    if (iFlag) return 0;
    const uint32_t pending = PendingSources(m);
    if (pending == 0) return 0;
    const uint8_t promoted = s.regs[HPRIO] & 0x0F;
    for (int i = 0; i < kSourceCount; ++i)
        if ((pending & (1u << i)) && kSources[i].psel == (promoted == 5 ? 6 : promoted)) return kSources[i].vector;
    for (int i = 0; i < kSourceCount; ++i)
        if (pending & (1u << i)) return kSources[i].vector;
    return 0;
}

}  // namespace evb

bool EnterStopMode(Machine& m) {
    EvbState& s = m.evb;
    CpuState& c = m.cpu;
    if (c.flagS) return false;  // STOP disabled: a NOP
    if (s.regs[evb::OPTION] & evb::kCme) {
        // The oscillator halts and the clock monitor sees it go.
        s.clockMonitorFailed = true;
        m.events.attention |= kAttentionUnmaskable;
        return false;
    }
    const bool wakeUp = evb::XirqAsserted(s) || (!s.irqPin && !c.flagI);
    if (!s.stopped) {
        // A wake-up already waiting ends the stop at once.
        if (wakeUp) return false;
        if (s.nextPin >= m.pinSchedule.size()) return true;
        s.stopped = true;
    } else if (!wakeUp && s.nextPin >= m.pinSchedule.size()) {
        return true;  // the last scheduled pin came and went without a wake-up
    }
    // Held on the STOP; each step passes an idle slot until the wake-up.
    c.PC = uint16_t(c.PC - 1);
    c.idleTicks += 2;
    m.events.attention |= kAttentionUnmaskable;
    return false;
}

void SetBoardPin(Machine& m, BoardPin pin, bool level) {
    if (m.board != BoardKind::Evb) return;
    EvbState& s = m.evb;
    switch (pin) {
        case BoardPin::XIRQ: s.xirqPin = level; break;
        case BoardPin::IRQ: s.irqPin = level; break;
        case BoardPin::PA0:
        case BoardPin::PA1:
        case BoardPin::PA2:
        case BoardPin::PA7: evb::ApplyInputLevel(m, uint8_t(1u << int(pin)), level); break;
        case BoardPin::STRA: evb::ApplyStrobeA(m, level); break;
        default:
            if (pin >= BoardPin::PC0 && pin <= BoardPin::PC7) {
                evb::ApplyPortCInput(m, uint8_t(1u << (int(pin) - int(BoardPin::PC0))), level);
            } else if (pin >= BoardPin::PD0 && pin <= BoardPin::PD5) {
                const uint8_t bit = uint8_t(1u << (int(pin) - int(BoardPin::PD0)));
                evb::ApplyPortDInputs(m, bit, level ? bit : 0);
            } else {
                return;  // PA3-PA6 only drive
            }
    }
    evb::MirrorRegisters(m);
    NotePins(m, s.boardClock);
}
