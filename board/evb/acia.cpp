// The EVB's host port: an MC6850 ACIA at $9800 (control and status) and
// $9801 (data), clocked from the board's baud-rate generator at 16 x 9600
// baud, so the divide ratio of its control register picks 153600, 9600 or
// 2400 baud. Transmitted bytes go to the host line as they are written;
// a byte from the host comes into the receive register a frame's time
// after the last one, once the program has read that one, so no byte is
// lost to a slow program. Its IRQ output drives the chip's IRQ line.
#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/checked_access.h"

namespace evb {

namespace {

// Control register.
constexpr uint8_t kDivideBits = 0x03;
constexpr uint8_t kMasterReset = 0x03;
constexpr uint8_t kWordBits = 0x1C;
constexpr uint8_t kTxControl = 0x60;
constexpr uint8_t kTxInterrupt = 0x20;  // CR6:CR5 = 01
constexpr uint8_t kRxInterrupt = 0x80;
// Status register.
constexpr uint8_t kRxFull = 0x01;
constexpr uint8_t kTxEmpty = 0x02;
constexpr uint8_t kFraming = 0x10;
constexpr uint8_t kOverrun = 0x20;
constexpr uint8_t kParity = 0x40;
constexpr uint8_t kIrqOut = 0x80;

// The board's clock to the ACIA, in E clocks at 2 MHz per bit at ÷1.
constexpr uint32_t kEClocksPerSecond = 2'000'000;
constexpr uint32_t kAciaClock = 16 * 9600;

bool InReset(const EvbState& s) { return (s.aciaControl & kDivideBits) == kMasterReset; }

// Start bit, data bits, parity, stop bits, as CR4:CR2 choose them.
uint32_t FrameBits(const EvbState& s) {
    constexpr uint8_t kBits[8] = {11, 11, 10, 10, 11, 10, 11, 11};
    return kBits[(s.aciaControl & kWordBits) >> 2];
}

uint32_t FrameClocks(const EvbState& s) {
    constexpr uint32_t kDivide[3] = {1, 16, 64};
    const uint32_t divide = kDivide[std::min<uint8_t>(s.aciaControl & kDivideBits, 2)];
    return std::max<uint32_t>(1, FrameBits(s) * divide * kEClocksPerSecond / kAciaClock);
}

// Seven-bit formats drop the top bit of what is sent and received.
uint8_t WordMask(const EvbState& s) { return (s.aciaControl & 0x10) ? 0xFF : 0x7F; }

bool HostInputPending(const Machine& m) { return m.host != nullptr && m.host->SciInputPending(); }

// The shifter takes a byte: its frame's time starts.
void StartShifting(EvbState& s) {
    s.aciaTxBusy = true;
    s.aciaTxLeft = FrameClocks(s);
}

bool ReceiverTakesByte(const Machine& m) {
    const EvbState& s = m.evb;
    return !InReset(s) && !(s.aciaStatus & kRxFull) && s.aciaRxWait == 0 && HostInputPending(m);
}

void PollReceiver(Machine& m) {
    EvbState& s = m.evb;
    if (!ReceiverTakesByte(m)) return;
    s.aciaRdr = uint8_t(m.host->SciTakeInput() & WordMask(s));
    s.aciaStatus |= kRxFull;
    s.aciaRxWait = FrameClocks(s);
}

uint8_t Status(const Machine& m) {
    const EvbState& s = m.evb;
    if (InReset(s)) return 0;
    uint8_t status = uint8_t(s.aciaStatus & (kRxFull | kFraming | kOverrun | kParity));
    if (ReceiverTakesByte(m)) status |= kRxFull;
    if (!s.aciaTdrFull) status |= kTxEmpty;
    const bool rx = (s.aciaControl & kRxInterrupt) && (status & (kRxFull | kOverrun));
    const bool tx = (s.aciaControl & kTxControl) == kTxInterrupt && (status & kTxEmpty);
    if (rx || tx) status |= kIrqOut;
    return status;
}

}  // namespace

void AciaReset(Machine& m) {
    EvbState& s = m.evb;
    // The ACIA has no reset pin: the board's power-on leaves it waiting for
    // the master reset every program gives it first.
    s.aciaControl = kMasterReset;
    s.aciaStatus = 0;
    s.aciaRdr = 0;
    s.aciaTdr = 0;
    s.aciaTdrFull = false;
    s.aciaTxBusy = false;
    s.aciaTxLeft = 0;
    s.aciaRxWait = 0;
    s.aciaStatusSeen = false;
}

void AciaAdvance(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    if (s.aciaTxBusy) {
        if (count < s.aciaTxLeft) {
            s.aciaTxLeft -= count;
        } else {
            s.aciaTxLeft = 0;
            s.aciaTxBusy = false;
            if (s.aciaTdrFull) {
                s.aciaTdrFull = false;
                StartShifting(s);
            }
        }
    }
    s.aciaRxWait = count < s.aciaRxWait ? s.aciaRxWait - count : 0;
}

uint32_t AciaNextEvent(const EvbState& s) {
    uint32_t next = s.aciaTxBusy ? s.aciaTxLeft : 0;
    if (s.aciaRxWait != 0 && (next == 0 || s.aciaRxWait < next)) next = s.aciaRxWait;
    return next;
}

bool AciaInterruptPending(Machine& m) {
    if (m.evb.aciaControl & kRxInterrupt) PollReceiver(m);
    return (Status(m) & kIrqOut) != 0;
}

// Whether the ACIA may raise IRQ at all: the step then asks at each event.
bool AciaInterruptEnabled(const EvbState& s) {
    return !InReset(s) && ((s.aciaControl & kRxInterrupt) || (s.aciaControl & kTxControl) == kTxInterrupt);
}

uint8_t AciaReadValue(const Machine& m, uint16_t address) {
    if (address == kAciaBase) return Status(m);
    // The byte a read would take in, when one is due and none is held.
    if (ReceiverTakesByte(m)) {
        const std::optional<uint8_t> next = m.host->SciPeekInput();
        return next ? uint8_t(*next & WordMask(m.evb)) : m.evb.aciaRdr;
    }
    return m.evb.aciaRdr;
}

uint8_t AciaRead(Machine& m, uint16_t address) {
    EvbState& s = m.evb;
    PollReceiver(m);
    if (address == kAciaBase) {
        const uint8_t status = Status(m);
        // Overrun clears by a status read followed by a data read.
        s.aciaStatusSeen = (status & kOverrun) != 0;
        return status;
    }
    const uint8_t value = s.aciaRdr;
    s.aciaStatus &= uint8_t(~(kRxFull | kFraming | kParity));
    if (s.aciaStatusSeen) s.aciaStatus &= uint8_t(~kOverrun);
    s.aciaStatusSeen = false;
    PollReceiver(m);
    return value;
}

void AciaWrite(Machine& m, uint16_t address, uint8_t value) {
    EvbState& s = m.evb;
    if (address == kAciaBase) {
        if ((value & kDivideBits) == kMasterReset) {
            AciaReset(m);
            return;
        }
        s.aciaControl = value;
        PollReceiver(m);
        return;
    }
    if (InReset(s)) return;  // the transmitter is held in reset
    // The host has the byte at once, so a program that stops right after
    // writing it still has it seen; the registers keep the line's timing.
    if (m.host != nullptr) m.host->SciSend(uint8_t(value & WordMask(s)));
    if (!s.aciaTxBusy) {
        StartShifting(s);
        return;
    }
    s.aciaTdr = value;
    s.aciaTdrFull = true;
}

}  // namespace evb
