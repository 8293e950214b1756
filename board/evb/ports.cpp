// The EVB's Ports B, C and D. Port B drives its eight pins from its latch;
// Port C and Port D choose each pin's direction with DDRC and DDRD, and a
// pin of Port D that the SCI or the SPI has taken follows that device.
#include "board/board.h"
#include "board/evb/evb.h"

namespace evb {

namespace {

constexpr uint8_t kPortDPins = 0x3F;
constexpr uint8_t kPd0 = 0x01, kPd1 = 0x02, kPd2 = 0x04, kPd3 = 0x08, kPd4 = 0x10, kPd5 = 0x20;

// PD5 rising latches the 595's shift register onto its outputs.
void PortDChanged(Machine& m, uint8_t before) {
    EvbState& s = m.evb;
    const uint8_t after = PortDPins(s);
    if (!(before & kPd5) && (after & kPd5) && s.spiDevice == SpiDevice::ShiftRegister595) s.latch595 = s.shift595;
    SpiCheckModeFault(m);
}

}  // namespace

uint8_t PortCPins(const EvbState& s) {
    const uint8_t ddrc = s.regs[DDRC];
    return uint8_t((s.regs[PORTC] & ddrc) | (s.portCInputs & ~ddrc));
}

uint8_t PortDPins(const EvbState& s) {
    const uint8_t ddrd = s.regs[DDRD];
    const uint8_t latch = s.regs[PORTD];
    uint8_t pins = uint8_t(((latch & ddrd) | (s.portDInputs & ~ddrd)) & kPortDPins);
    const auto set = [&pins](uint8_t pin, bool level) { pins = uint8_t(level ? pins | pin : pins & ~pin); };
    const uint8_t sccr2 = s.regs[SCCR2];
    if (sccr2 & kRe) set(kPd0, s.portDInputs & kPd0);
    if (sccr2 & kTe) set(kPd1, true);  // TxD marks between frames
    const uint8_t spcr = s.regs[SPCR];
    if ((spcr & kSpe) && (spcr & kMstr)) {
        // MISO is an input; MOSI and SCK drive only where DDRD makes them
        // outputs; SS is a plain output with DDRD5, else the mode-fault input.
        set(kPd2, SpiMisoLevel(s));
        if (ddrd & kPd3) set(kPd3, s.spiOut & 1);
        if (ddrd & kPd4) set(kPd4, (spcr & kCpol) != 0);
    }
    return pins;
}

void WritePortD(Machine& m, uint8_t value) {
    const uint8_t before = PortDPins(m.evb);
    m.evb.regs[PORTD] = value & kPortDPins;
    PortDChanged(m, before);
}

void WriteDdrd(Machine& m, uint8_t value) {
    const uint8_t before = PortDPins(m.evb);
    m.evb.regs[DDRD] = value & kPortDPins;
    PortDChanged(m, before);
}

void ApplyPortDInputs(Machine& m, uint8_t mask, uint8_t levels) {
    EvbState& s = m.evb;
    const uint8_t before = PortDPins(s);
    s.portDInputs = uint8_t((s.portDInputs & ~mask) | (levels & mask & kPortDPins));
    PortDChanged(m, before);
}

void ApplyPortCInput(Machine& m, uint8_t bit, bool level) {
    EvbState& s = m.evb;
    s.portCInputs = uint8_t(level ? s.portCInputs | bit : s.portCInputs & ~bit);
}

void ApplyStrobeA(Machine& m, bool level) {
    EvbState& s = m.evb;
    const bool edge = level != s.straPin;
    s.straPin = level;
    if (!edge || level != ((s.regs[PIOC] & kEga) != 0)) return;
    s.regs[PORTCL] = PortCPins(s);
    s.regs[PIOC] |= kStaf;
}

void WritePioc(Machine& m, uint8_t value) {
    uint8_t& pioc = m.evb.regs[PIOC];
    pioc = uint8_t((pioc & kStaf) | (value & ~kStaf));
}

void PiocRead(Machine& m) {
    EvbState& s = m.evb;
    if (s.regs[PIOC] & kStaf) s.piocSeen = true;
}

void PortClRead(Machine& m) {
    EvbState& s = m.evb;
    if (s.piocSeen) s.regs[PIOC] &= uint8_t(~kStaf);
    s.piocSeen = false;
}

bool StrobeInterruptPending(const EvbState& s) { return (s.regs[PIOC] & (kStaf | kStai)) == (kStaf | kStai); }

}  // namespace evb

PortLevels BoardPortLevels(const Machine& m) {
    if (m.board != BoardKind::Evb) return {};
    const EvbState& s = m.evb;
    return {evb::PortAPins(s), s.regs[evb::PORTB], evb::PortCPins(s), evb::PortDPins(s), evb::PortEPins(s)};
}

uint8_t SpiShiftRegisterOutputs(const Machine& m) { return m.board == BoardKind::Evb ? m.evb.latch595 : 0; }
