// The chip's SPI as master on the EVB: a byte written to SPDR shifts out at
// the rate SPR1:SPR0 choose, and the device on the other end shifts one back
// in at the same time. SPIF, WCOL and MODF follow the chip's clear sequences:
// SPSR read with the flag set, then an SPDR access (SPCR for MODF).
#include "board/board.h"
#include "board/evb/evb.h"
#include "board/pin_recorder.h"

namespace evb {

namespace {

constexpr uint8_t kDdrdSpiPins = 0x3C;  // PD5-PD2
constexpr uint8_t kSs = 0x20, kSckPin = 0x10, kMosiPin = 0x08;

// The byte the device gives back for `out`. QH' is wired back to MISO: the
// byte that was in the 595 comes out.
uint8_t Reply(const EvbState& s, uint8_t out) { return s.spiDevice == SpiDevice::ShiftRegister595 ? s.shift595 : out; }

// The same, as the device's shift register turns.
uint8_t Exchange(Machine& m, uint8_t out) {
    EvbState& s = m.evb;
    const uint8_t in = Reply(s, out);
    if (s.spiDevice == SpiDevice::ShiftRegister595) s.shift595 = out;
    return in;
}

// The byte's clock and data as the pins carry them, for the recorder.
void RecordShift(Machine& m) {
    const EvbState& s = m.evb;
    const uint8_t spcr = s.regs[SPCR];
    const uint8_t ddrd = s.regs[DDRD];
    SpiShift shift;
    shift.start = s.boardClock;
    shift.bitClocks = SpiByteClocks(s) / 8;
    shift.out = s.spiOut;
    shift.in = Reply(s, s.spiOut);
    shift.cpol = (spcr & kCpol) != 0;
    shift.cpha = (spcr & kCpha) != 0;
    // After the byte the 595 holds it, and QH' is its bit 7; a loop-back
    // MISO stays on MOSI's last bit.
    shift.misoAfter = ((s.spiDevice == SpiDevice::ShiftRegister595 ? s.spiOut >> 7 : s.spiOut) & 1) != 0;
    shift.lines = PinBit(kMiso);
    if (ddrd & kMosiPin) shift.lines |= PinBit(kMosi);
    if (ddrd & kSckPin) shift.lines |= PinBit(kSck);
    m.pinRecorder->Spi(shift);
}

void ClearSeen(EvbState& s, uint8_t flags) {
    s.regs[SPSR] &= uint8_t(~(s.spsrSeen & flags));
    s.spsrSeen &= uint8_t(~flags);
}

}  // namespace

uint32_t SpiByteClocks(const EvbState& s) {
    constexpr uint32_t kDivide[4] = {2, 4, 16, 32};
    return 8u * kDivide[s.regs[SPCR] & 3];
}

bool SpiMisoLevel(const EvbState& s) {
    // Loop-back: MISO is MOSI. The 595's QH' is its shift register's bit 7.
    if (s.spiDevice == SpiDevice::ShiftRegister595) return (s.shift595 & 0x80) != 0;
    return (s.spiOut & 1) != 0;
}

void SpiAdvance(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    if (!s.spiBusy) return;
    if (count < s.spiLeft) {
        s.spiLeft -= count;
        return;
    }
    const uint64_t endAt = s.boardClock - count + s.spiLeft;
    s.spiBusy = false;
    s.spiLeft = 0;
    s.regs[SPDR] = Exchange(m, s.spiOut);
    s.regs[SPSR] |= kSpif;
    // The 595 turns MISO to its new QH' as the byte ends.
    NotePins(m, endAt);
}

void SpiStatusRead(Machine& m, uint8_t status) { m.evb.spsrSeen = status & (kSpif | kWcol | kModf); }

void SpiDataRead(Machine& m) { ClearSeen(m.evb, kSpif | kWcol); }

void SpiWriteData(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    ClearSeen(s, kSpif | kWcol);
    const uint8_t spcr = s.regs[SPCR];
    // While SPIF stands, the chip takes no new byte.
    if (s.regs[SPSR] & kSpif) return;
    if (s.spiBusy) {
        s.regs[SPSR] |= kWcol;
        return;
    }
    if (!(spcr & kSpe) || !(spcr & kMstr)) {
        // A slave's byte waits for a master's clock, which this board lacks.
        s.spiOut = value;
        return;
    }
    s.spiOut = value;
    s.spiBusy = true;
    s.spiLeft = SpiByteClocks(s);
    if (m.pinRecorder != nullptr) [[unlikely]]
        RecordShift(m);
}

void SpiWriteControl(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    ClearSeen(s, kModf);
    s.regs[SPCR] = value;
    // Turning the SPI off abandons a byte half shifted.
    if (!(value & kSpe)) SpiAbandon(m);
    SpiCheckModeFault(m);
}

void SpiCheckModeFault(Machine& m) {
    EvbState& s = m.evb;
    uint8_t* r = s.regs;
    const bool master = (r[SPCR] & kSpe) && (r[SPCR] & kMstr);
    if (!master || (r[DDRD] & kSs) || (s.portDInputs & kSs)) return;
    // SS pulled low under a master: another master is driving the bus. The
    // chip gives the pins up and drops to slave.
    r[SPSR] |= kModf;
    r[SPCR] &= uint8_t(~kMstr);
    r[DDRD] &= uint8_t(~kDdrdSpiPins);
    SpiAbandon(m);
}

void SpiAbandon(Machine& m) {
    EvbState& s = m.evb;
    if (s.spiBusy && m.pinRecorder != nullptr) [[unlikely]]
        m.pinRecorder->SpiAbandoned(s.boardClock);
    s.spiBusy = false;
    s.spiLeft = 0;
}

bool SpiInterruptPending(const EvbState& s) { return (s.regs[SPCR] & kSpie) && (s.regs[SPSR] & (kSpif | kModf)); }

uint32_t SpiNextEvent(const EvbState& s) { return s.spiBusy ? s.spiLeft : 0; }

}  // namespace evb
