// The chip's SCI on the EVB: the rate from BAUD, a transmit data register in
// front of the shifter, and a receiver that takes the next typed byte only
// once the program has read the last one and a frame's time has passed.
// Typed bytes wait in the terminal meanwhile, so a slow program loses none.
#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "board/pin_recorder.h"

namespace evb {

namespace {

// The ninth data bit of a frame when SCCR1's M asks for one.
constexpr uint8_t kT8 = 0x40, kR8 = 0x80;
int DataBits(const EvbState& s) { return (s.regs[SCCR1] & kSciM) ? 9 : 8; }

// The shifter takes the byte at board clock `at`.
void StartShifting(Machine& m, uint8_t byte, uint64_t at) {
    EvbState& s = m.evb;
    // The byte reaches the terminal as its frame starts, so a program that
    // stops right after writing it still has it seen.
    SendToTerminal(m, byte);
    s.txBusy = true;
    s.txLeft = SciFrameClocks(s);
    if (m.pinRecorder != nullptr) [[unlikely]] {
        const uint16_t ninth = (s.regs[SCCR1] & kT8) ? 0x100 : 0;
        m.pinRecorder->Frame(kTxD, at, SciBitClocks(s), uint16_t(byte | ninth), DataBits(s));
    }
}

uint8_t Status(const EvbState& s) {
    return uint8_t((s.regs[SCSR] & kRxFlags) | (s.tdrFull ? 0 : kTdre) | (!s.txBusy && !s.tdrFull ? kTc : 0));
}

// A typed byte is waiting, the receiver is on and free, and a frame's time
// has passed since the last one: the next look at the receiver takes it in.
bool ReceiverTakesByte(const Machine& m) {
    const EvbState& s = m.evb;
    return (s.regs[SCCR2] & kRe) && !(s.regs[SCSR] & kRdrf) && s.rxWait == 0 && TerminalInputPending(m);
}

}  // namespace

uint32_t SciBitClocks(const EvbState& s) {
    constexpr uint32_t kPrescale[4] = {1, 3, 4, 13};
    const uint8_t baud = s.regs[BAUD];
    return 16u * kPrescale[(baud >> 4) & 3] * (1u << (baud & 7));
}

uint32_t SciFrameClocks(const EvbState& s) { return SciBitClocks(s) * uint32_t(DataBits(s) + 2); }

void SciAdvance(Machine& m, uint32_t count) {
    EvbState& s = m.evb;
    if (s.txBusy) {
        if (count < s.txLeft) {
            s.txLeft -= count;
        } else {
            // The next frame follows the stop bit straight away.
            const uint64_t emptyAt = s.boardClock - count + s.txLeft;
            s.txLeft = 0;
            s.txBusy = false;
            if (s.tdrFull && (s.regs[SCCR2] & kTe)) {
                s.tdrFull = false;
                StartShifting(m, s.tdr, emptyAt);
            }
        }
    }
    if (s.rxWait != 0) {
        if (count < s.rxWait) {
            s.rxWait -= count;
        } else {
            s.rxWait = 0;
            // A frame's time without a new start bit: the line is idle.
            if (s.idleArmed && (s.regs[SCCR2] & kRe) && !TerminalInputPending(m)) {
                s.idleArmed = false;
                s.regs[SCSR] |= kIdle;
            }
        }
    }
}

void SciPollReceiver(Machine& m) {
    EvbState& s = m.evb;
    if (!ReceiverTakesByte(m)) return;
    s.rdr = m.history ? TakeRecordedInput(m) : TakeTerminalInput(m);
    s.regs[SCDR] = s.rdr;
    s.regs[SCSR] |= kRdrf;
    s.rxWait = SciFrameClocks(s);
    s.idleArmed = true;
    if (m.pinRecorder != nullptr) [[unlikely]] {
        // The byte is there once its frame has come in: the frame ends now.
        const uint64_t start = s.boardClock - std::min<uint64_t>(s.boardClock, s.rxWait);
        const uint16_t ninth = (s.regs[SCCR1] & kR8) ? 0x100 : 0;
        m.pinRecorder->Frame(kRxD, start, SciBitClocks(s), uint16_t(s.rdr | ninth), DataBits(s));
    }
}

uint8_t SciStatus(const Machine& m) { return uint8_t(Status(m.evb) | (ReceiverTakesByte(m) ? kRdrf : 0)); }

void SciStatusRead(Machine& m, uint8_t status) {
    SciPollReceiver(m);
    // The first half of the clear sequence: what is set now is cleared by
    // the SCDR access that follows.
    m.evb.scsrSeen = status & kRxFlags;
}

void SciDataRead(Machine& m) {
    EvbState& s = m.evb;
    s.regs[SCSR] &= uint8_t(~s.scsrSeen);
    s.scsrSeen = 0;
    SciPollReceiver(m);
}

void SciWriteData(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    if (!s.txBusy && !s.tdrFull && (s.regs[SCCR2] & kTe)) {
        StartShifting(m, value, s.boardClock);
        return;
    }
    // Waits for the shifter or for TE; a byte already waiting is overwritten,
    // as on the chip.
    s.tdr = value;
    s.tdrFull = true;
}

void SciWriteControl2(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    s.regs[SCCR2] = value;
    if ((value & kTe) && s.tdrFull && !s.txBusy) {
        s.tdrFull = false;
        StartShifting(m, s.tdr, s.boardClock);
    }
    SciPollReceiver(m);
}

bool SciInterruptPending(Machine& m) {
    EvbState& s = m.evb;
    const uint8_t sccr2 = s.regs[SCCR2];
    if (sccr2 & kRie) SciPollReceiver(m);
    const uint8_t status = Status(s);
    return ((sccr2 & kTie) && (status & kTdre)) || ((sccr2 & kTcie) && (status & kTc)) ||
           ((sccr2 & kRie) && (status & (kRdrf | kOr))) || ((sccr2 & kIlie) && (status & kIdle));
}

uint32_t SciNextEvent(const Machine& m) {
    const EvbState& s = m.evb;
    uint32_t next = s.txBusy ? s.txLeft : 0;
    if (s.rxWait != 0 && (next == 0 || s.rxWait < next)) next = s.rxWait;
    return next;
}

}  // namespace evb
