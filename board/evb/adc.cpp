// The EVB's A/D converter and Port E. A write to ADCTL starts a sequence of
// four conversions, 32 E clocks each, into ADR1-ADR4; CCF is set when the
// fourth is done, and in SCAN mode the sequences go on, overwriting the
// results in turn. The inputs are the PE pins against VRL = 0 V and VRH = 5 V,
// held as 8-bit converter values.
#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "board/pin_recorder.h"

namespace evb {

namespace {

constexpr uint8_t kCcf = 0x80;
constexpr uint8_t kScan = 0x20;
constexpr uint8_t kMult = 0x10;
constexpr uint8_t kChannelBits = 0x0F;
constexpr uint32_t kConversionClocks = 32;
constexpr uint32_t kSequenceClocks = 4 * kConversionClocks;
// The charge pump needs 100 us after ADPU is set before conversions are
// good: 200 E clocks at the EVB's 2 MHz.
constexpr uint64_t kPowerUpClocks = 200;
// A PE pin read as a digital input: high from mid-supply up. The chip only
// promises high from 0.7 VDD and low to 0.2 VDD; in between it is either.
constexpr uint8_t kDigitalHigh = 128;

// The channel of conversion `step` (0-3) of the sequence ADCTL describes:
// one channel four times, or with MULT the group of four CD:CC names.
uint8_t Channel(uint8_t adctl, uint32_t step) {
    if (adctl & kMult) return uint8_t((adctl & 0x0C) + step);
    return adctl & kChannelBits;
}

// What a conversion of channel gives, completed at boardClock `at`.
uint8_t Convert(const EvbState& s, uint8_t channel, uint64_t at) {
    // Unpowered, or the charge pump not yet up: the chip's result is
    // undefined; a program that reads it has not waited.
    if (!(s.regs[OPTION] & kAdpu) || at < s.adcPoweredAt + kPowerUpClocks) return 0;
    if (channel < 8) return s.analogInputs[channel];
    // The internal test channels: VRH, VRL and VRH/2; the reserved ones read VRL.
    switch (channel) {
        case 12: return 0xFF;
        case 14: return 0x80;
        default: return 0;
    }
}

}  // namespace

void AdcAdvance(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    if (!s.adcRunning || count == 0) return;
    const uint8_t adctl = s.regs[ADCTL];
    const bool scan = (adctl & kScan) != 0;
    // boardClock already stands at the end of these clocks.
    const uint64_t start = s.boardClock - count;
    const uint64_t from = s.adcClocks;
    uint64_t to = from + count;
    if (!scan) to = std::min<uint64_t>(to, kSequenceClocks);
    // Conversions `first` to `last - 1`, counted from the sequence's start,
    // complete within these clocks; over a long stretch only the last four
    // leave a result.
    const uint64_t first = from / kConversionClocks;
    const uint64_t last = to / kConversionClocks;
    for (uint64_t k = std::max(first, last >= 4 ? last - 4 : 0); k < last; ++k) {
        const uint64_t at = start + (k + 1) * kConversionClocks - from;
        const uint32_t step = uint32_t(k % 4);
        s.regs[ADR1 + step] = Convert(s, Channel(adctl, step), at);
    }
    if (to >= kSequenceClocks) s.regs[ADCTL] |= kCcf;
    if (!scan && to >= kSequenceClocks) {
        s.adcRunning = false;
        s.adcClocks = 0;
    } else {
        s.adcClocks = uint8_t(to % kSequenceClocks);
    }
}

void AdcWriteControl(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    s.regs[ADCTL] = value & (kScan | kMult | kChannelBits);
    s.adcRunning = true;
    s.adcClocks = 0;
}

void AdcOptionWritten(Machine& m, uint8_t before) {
    EvbState& s = m.evb;
    if (!(before & kAdpu) && (s.regs[OPTION] & kAdpu)) s.adcPoweredAt = s.boardClock;
}

uint8_t PortEPins(const EvbState& s) {
    uint8_t pins = 0;
    for (int i = 0; i < 8; ++i)
        if (s.analogInputs[i] >= kDigitalHigh) pins |= uint8_t(1u << i);
    return pins;
}

uint32_t AdcNextEvent(const EvbState& s) {
    if (!s.adcRunning || (s.regs[ADCTL] & kCcf)) return 0;
    return kSequenceClocks - s.adcClocks;
}

void AdcReset(Machine& m) {
    EvbState& s = m.evb;
    s.adcRunning = false;
    s.adcClocks = 0;
    s.adcPoweredAt = 0;
}

}  // namespace evb

void SetAnalogInput(Machine& m, int channel, uint8_t value) {
    if (m.board != BoardKind::Evb || channel < 0 || channel >= 8) return;
    m.evb.analogInputs[channel] = value;
    evb::MirrorRegisters(m);
    NotePins(m, m.evb.boardClock);
}
