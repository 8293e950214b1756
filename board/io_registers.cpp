#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/checked_access.h"

namespace {

constexpr uint16_t kRegTctl1 = 0x1020;
constexpr uint16_t kRegTflg2 = 0x1025;
constexpr uint16_t kRegPactl = 0x1026;
constexpr uint16_t kRegBaud = 0x102B;
constexpr uint16_t kRegSccr1 = 0x102C;
constexpr uint16_t kRegAdctl = 0x1030;
constexpr uint16_t kRegAdr1 = 0x1031;
constexpr uint16_t kRegAdr2 = 0x1032;
constexpr uint16_t kRegAdr3 = 0x1033;
constexpr uint16_t kRegAdr4 = 0x1034;
constexpr uint16_t kRegBprot = 0x1035;
constexpr uint16_t kRegOption = 0x1039;

constexpr uint8_t kBell = 7;

// The registers that keep the byte a program writes and act on nothing.
constexpr bool PlainStored(uint16_t address) {
    switch (address) {
        case kRegTctl1:
        case kRegTmsk2:
        case kRegTflg2:
        case kRegPactl:
        case kRegBaud:
        case kRegSccr1:
        case kRegSccr2:
        case kRegAdctl:
        case kRegBprot:
        case kRegOption: return true;
        default: return false;
    }
}
// The registers a read gives the stored byte of; the A/D results among
// them, which no write reaches.
constexpr bool ReadsBack(uint16_t address) {
    switch (address) {
        case kRegTctl1:
        case kRegTmsk2:
        case kRegPactl:
        case kRegSccr2:
        case kRegAdr1:
        case kRegAdr2:
        case kRegAdr3:
        case kRegAdr4: return true;
        default: return false;
    }
}
constexpr bool IsLcd(uint16_t address) { return address >= kLcdBase && address <= kLcdLast; }

// SCSR as a read composes it, `owed` E clocks on from the board's settled
// state: the transmitter falls free once they reach its countdown.
uint8_t ScsrValue(const Machine& m, uint32_t owed) {
    uint8_t status = 0;
    if (TerminalInputPending(m)) status |= kScsrRdrf;
    if (int64_t(m.io.sciTxCountdown) <= int64_t(owed)) status |= kScsrTdre;
    return status;
}

uint8_t KeypadValue(const Machine& m, uint16_t address) {
    const uint16_t code = m.io.keyCode.load(std::memory_order_relaxed);
    return uint8_t(address == kKeypadHigh ? code >> 8 : code);
}

// COPRST only counts $55 and $AA; the COP is serviced once both have been
// seen, in either order.
bool WriteCoprst(Machine& m, uint8_t value) {
    if (value != 0x55 && value != 0xAA) return false;
    uint8_t& sequence = m.memory.data[kRegCoprst];
    sequence |= value;
    if (sequence == 0xFF) {
        sequence = 0;
        m.io.copCount = 0;
    }
    return true;
}

}  // namespace

// Without a terminal the transmitted bytes go nowhere and nothing is typed.
// The bell's pause is owed by whoever drives the CPU, once it has let go of
// the machine.
void SendToTerminal(Machine& m, uint8_t byte) {
    if (m.sci) m.sci->SciSend(byte);
    if (byte == kBell && (!m.sci || m.sci->SciBellPauses())) [[unlikely]] {
        ++m.bellPauses;
        m.events.endBatch = true;
    }
}
bool TerminalInputPending(const Machine& m) { return m.sci && m.sci->SciInputPending(); }
uint8_t TakeTerminalInput(Machine& m) { return m.sci ? m.sci->SciTakeInput() : 0; }
// While the run is recorded, a byte is taken only when one is there, so the
// recording knows which byte to hand back when the read is undone.
[[gnu::cold]] uint8_t TakeRecordedInput(Machine& m) {
    if (!TerminalInputPending(m)) return 0;
    const uint8_t byte = m.sci->SciTakeInput();
    m.history->NoteInputTaken(byte);
    return byte;
}

bool IoWrite(Machine& m, uint16_t address, uint8_t value) {
    if (m.board == BoardKind::Evb) [[unlikely]]
        return evb::IoWrite(m, address, value);
    uint8_t* data = m.memory.data.data();
    if (IsLcd(address)) {
        data[address] = value;
        m.io.lcdDirty.store(true, std::memory_order_relaxed);
        return true;
    }
    switch (address) {
        case kRegScdr:
            if (data[kRegSccr2] & kSccr2Te) {
                // A byte written while the previous one is still going out is
                // sent all the same; only the busy time starts over.
                SendToTerminal(m, value);
                m.io.sciTxCountdown = m.hardware.SCIrate;
            } else {
                // Reported here rather than refused, so the step shows this
                // error alone.
                ReplaceStatus(m, ST_ROM_WRITE, address);
            }
            return true;
        case kRegCoprst: return WriteCoprst(m, value);
        case kBuzzer: SendToTerminal(m, kBell); return true;
        default:
            if (PlainStored(address)) {
                data[address] = value;
                return true;
            }
            return !m.protections.reportUnsupportedIo;
    }
}

uint8_t IoRead(Machine& m, uint16_t address) {
    if (m.board == BoardKind::Evb) [[unlikely]]
        return evb::IoRead(m, address);
    switch (address) {
        case kRegScsr: return ScsrValue(m, 0);
        case kRegScdr:
            if (m.memory.data[kRegSccr2] & kSccr2Re) {
                if (m.history) [[unlikely]]
                    return TakeRecordedInput(m);
                return TakeTerminalInput(m);
            }
            ReplaceStatus(m, ST_UNINIT_READ, address);
            return 0;
        case kKeypadHigh:
        case kKeypadLow:
            // Reading the keypad is what acknowledges its IRQ.
            m.io.irqPending.store(false, std::memory_order_relaxed);
            return KeypadValue(m, address);
        default:
            if (ReadsBack(address)) return m.memory.data[address];
            if (m.protections.reportUnsupportedIo) ReplaceStatus(m, ST_UNINIT_READ, address);
            return 0;
    }
}

std::optional<uint8_t> PeekTeachingIo(const Machine& m, uint16_t address, uint32_t owed) {
    switch (address) {
        case kRegScsr: return ScsrValue(m, owed);
        case kRegScdr:
            // The byte a read would take, left waiting; 0 as a read gives
            // when none waits.
            if (!TerminalInputPending(m)) return 0;
            return m.sci->SciPeekInput();
        case kKeypadHigh:
        case kKeypadLow: return KeypadValue(m, address);
        default:
            // A register a program can only write still holds its byte: the
            // display RAM the panel shows, BAUD, where COPRST's service
            // sequence stands. A read of those is refused; the look is not.
            if (ReadsBack(address) || PlainStored(address) || IsLcd(address) || address == kRegCoprst)
                return m.memory.data[address];
            return std::nullopt;
    }
}

void IoReset(Machine& m) {
    const auto first = m.memory.data.begin() + kIoBase;
    std::fill(first, first + kIoSize, uint8_t(0));
    // A reset may have cleared the E-clock counter: nothing is owed from
    // before it.
    m.events.settledAt = m.cpu.EClockTicks;
    m.EnteredVector = 0;
    m.board = m.hardware.board;
    if (m.board == BoardKind::Evb) {
        evb::IoReset(m);
        return;
    }
    IoState& io = m.io;
    io.rtiCount = 0;
    io.rtiTick = false;
    io.copCount = 0;
    io.sciTxCountdown = 0;
    io.keyCode.store(0, std::memory_order_relaxed);
    io.irqPending.store(false, std::memory_order_relaxed);
    // Set last, so the panel is drawn blank from the cleared display RAM.
    io.lcdDirty.store(true, std::memory_order_relaxed);
}
