// The EVB's register block: each register reads and writes as the chip's
// does. Registers of devices not modelled yet read as their reset value and
// are reported as unsupported I/O where a program would get a wrong answer
// from them: a read of pins or received data, a write that should act.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "board/evb/evb.h"
#include "board/pin_recorder.h"
#include "core/checked_access.h"

namespace evb {

namespace {

// A protected register takes one write, within the first 64 E clocks.
bool OpenProtected(EvbState& s, uint8_t which) {
    if (s.boardClock - s.resetAt >= kProtectedWindow || (s.protectedWritten & which)) return false;
    s.protectedWritten |= which;
    return true;
}

// The flag registers clear the bits written as one and keep the others.
void ClearFlags(uint8_t& flags, uint8_t value, uint8_t implemented) { flags &= uint8_t(~(value & implemented)); }

void WriteCoprst(EvbState& s, uint8_t value) {
    // $55 arms the service, $AA completes it; anything else between is ignored.
    if (value == 0x55) {
        s.copArmed = true;
    } else if (value == 0xAA && s.copArmed) {
        s.copArmed = false;
        s.copCount = 0;
    }
}

void WritePortA(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    // A pin an output compare drives ignores the port's latch.
    uint8_t mask = kOutputPins;
    if (s.regs[PACTL] & kDdra7) mask |= kPa7;
    mask &= uint8_t(~OutputCompareOwnedPins(s));
    DrivePortA(m, mask, value);
    // PA7's latch takes the write even as an input, for when it turns output.
    if (!(s.regs[PACTL] & kDdra7)) s.portOutputs = uint8_t((s.portOutputs & ~kPa7) | (value & kPa7));
}

void WritePactl(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    const uint8_t before = PortAPins(s);
    s.regs[PACTL] = value & 0xF3;
    // Turning PA7 round changes its level from the outside one to the latch.
    PinsChanged(m, before);
}

// A register the EVB does not model: reported as unsupported I/O, or taken
// quietly when the user has asked not to hear about it.
void Unsupported(Machine& m, uint8_t reg, uint8_t value) {
    if (m.protections.reportUnsupportedIo) {
        AddStatus(m, ST_UNSUPPORTED_IO, uint16_t(kIoBase + reg));
        return;
    }
    m.evb.regs[reg] = value;
}

void UnsupportedRead(Machine& m, uint16_t address) {
    if (m.protections.reportUnsupportedIo) ReplaceStatus(m, ST_UNSUPPORTED_IO, address);
}

// The E9's BPROT: a bit set protects its EEPROM block (or, PTCON, CONFIG)
// from programming and erasure. Bits can be cleared only in the first 64 E
// clocks after reset, and set at any time.
constexpr uint8_t kBprotBits = 0x1F;
void WriteBprot(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    const bool open = s.boardClock - s.resetAt < kProtectedWindow;
    uint8_t& bprot = s.regs[BPROT];
    bprot = uint8_t(open ? value & kBprotBits : bprot | (value & kBprotBits));
}

// A write to the trace flip-flop's address resets it, releasing XIRQ.
bool WriteTraceFlipFlop(Machine& m) {
    m.evb.traceLatch = false;
    return true;
}

// Off-chip addresses the board decodes: the trace flip-flop and the ACIA.
bool BoardDeviceWrite(Machine& m, uint16_t address, uint8_t value) {
    if (address == kTraceFlipFlop) return WriteTraceFlipFlop(m);
    if (address == kAciaBase || address == kAciaBase + 1) {
        AciaWrite(m, address, value);
        return true;
    }
    // The rest of the I/O block under block masks: nothing answers there.
    if (m.protections.reportUnsupportedIo) AddStatus(m, ST_UNSUPPORTED_IO, address);
    return true;
}

}  // namespace

void MirrorRegisters(Machine& m) {
    EvbState& s = m.evb;
    uint8_t* block = m.memory.data.data() + kIoBase;
    std::memcpy(block, s.regs, kEvbRegisterCount);
    block[PORTA] = PortAPins(s);
    block[PORTE] = PortEPins(s);
    block[PORTC] = PortCPins(s);
    block[PORTD] = PortDPins(s);
    block[SCSR] = uint8_t((s.regs[SCSR] & kRxFlags) | (s.tdrFull ? 0 : kTdre) | (!s.txBusy && !s.tdrFull ? kTc : 0));
    block[CFORC] = 0;
}

bool IoWrite(Machine& m, uint16_t address, uint8_t value) {
    if (IsEepromAddress(address)) return EepromWrite(m, address, value);
    if (address < kIoBase || address >= kIoBase + kEvbRegisterCount) return BoardDeviceWrite(m, address, value);
    EvbState& s = m.evb;
    uint8_t* r = s.regs;
    const uint8_t reg = uint8_t(address - kIoBase);
    bool taken = true;
    switch (reg) {
        case PORTA: WritePortA(m, value); break;
        case PORTB:
        case PORTC:
        case DDRC: r[reg] = value; break;
        case PORTCL: r[PORTC] = value; break;  // the same output latch
        case PIOC:
            // The full handshake modes are not modelled: said, or with the
            // reports off, taken as the simple strobe mode.
            if ((value & kHnds) && m.protections.reportUnsupportedIo) {
                Unsupported(m, reg, value);
            } else {
                WritePioc(m, value);
            }
            break;
        case PORTD: WritePortD(m, value); break;
        case DDRD: WriteDdrd(m, value); break;
        case SPCR: SpiWriteControl(m, value); break;
        case SPSR: break;  // read-only
        case SPDR: SpiWriteData(m, value); break;
        case CFORC: {
            // FOC1 is bit 7 down to FOC5 in bit 3.
            uint8_t which = 0;
            for (int oc = 1; oc <= 5; ++oc)
                if (value & kOcFlag(oc)) which |= uint8_t(1u << (oc - 1));
            OutputCompareActions(m, which);
            break;
        }
        case OC1M:
        case OC1D: r[reg] = value & 0xF8; break;
        // The counter and the captures are read-only outside the test modes.
        case TCNT:
        case TCNT + 1:
        case TIC1:
        case TIC1 + 1:
        case TIC1 + 2:
        case TIC1 + 3:
        case TIC1 + 4:
        case TIC1 + 5: break;
        case TOC1:
        case TOC1 + 1:
        case TOC1 + 2:
        case TOC1 + 3:
        case TOC1 + 4:
        case TOC1 + 5:
        case TOC1 + 6:
        case TOC1 + 7:
        case TOC1 + 8:
        case TOC1 + 9:
        case TCTL1:
        case TCTL2:
        case TMSK1:
        case PACNT: r[reg] = value; break;
        case TFLG1: ClearFlags(r[TFLG1], value, 0xFF); break;
        case TFLG2: ClearFlags(r[TFLG2], value, 0xF0); break;
        case TMSK2: {
            uint8_t kept = r[TMSK2] & kPrescaleBits;
            if (OpenProtected(s, kProtectTmsk2)) kept = value & kPrescaleBits;
            r[TMSK2] = uint8_t((value & 0xF0) | kept);
            break;
        }
        case PACTL: WritePactl(m, value); break;
        case BAUD: r[BAUD] = value; break;
        case SCCR1: r[SCCR1] = uint8_t((r[SCCR1] & 0x80) | (value & 0x58)); break;
        case SCCR2: SciWriteControl2(m, value); break;
        case SCSR: break;  // read-only
        case SCDR: SciWriteData(m, value); break;
        case OPTION: {
            constexpr uint8_t kProtected = kIrqe | kDly | kCrBits;
            const uint8_t before = r[OPTION];
            uint8_t kept = before & kProtected;
            if (OpenProtected(s, kProtectOption)) kept = value & kProtected;
            r[OPTION] = uint8_t((value & 0xC8) | kept);
            AdcOptionWritten(m, before);
            break;
        }
        case COPRST: WriteCoprst(s, value); break;
        case PPROG: WritePprog(m, value); break;
        case ADCTL: AdcWriteControl(m, value); break;
        case ADR1:
        case ADR1 + 1:
        case ADR1 + 2:
        case ADR4: break;  // read-only results
        case HPRIO:
            // The promoted source is chosen only while interrupts are masked;
            // the mode bits belong to the special modes.
            if (m.cpu.flagI) r[HPRIO] = uint8_t((r[HPRIO] & 0xF0) | (value & 0x0F));
            break;
        case INIT:
            // Moving the RAM or the register block is not modelled: say so,
            // rather than leave the program looking at the wrong addresses.
            if (OpenProtected(s, kProtectInit) && value != r[INIT]) Unsupported(m, reg, value);
            break;
        case BPROT:
            if (s.chip == ChipVariant::E9) {
                WriteBprot(m, value);
            } else {
                Unsupported(m, reg, value);
            }
            break;
        case TEST1: break;  // test modes only
        case CONFIG: taken = EepromWrite(m, address, value); break;
        default: Unsupported(m, reg, value); break;
    }
    MirrorRegisters(m);
    NotePins(m, s.boardClock);
    return taken;
}

uint8_t ReadValue(const Machine& m, uint8_t reg) {
    const EvbState& s = m.evb;
    switch (reg) {
        case PORTA: return PortAPins(s);
        case PORTC: return PortCPins(s);
        case PORTD: return PortDPins(s);
        case PORTE: return PortEPins(s);
        case SCSR: return SciStatus(m);
        case SCDR: return s.rdr;
        // Write-only: they read as zero.
        case CFORC:
        case COPRST: return 0;
        default: return s.regs[reg];
    }
}

bool ReadModelled(const EvbState& s, uint8_t reg) {
    switch (reg) {
        case BPROT: return s.chip == ChipVariant::E9;
        // Reserved addresses: any value would be a wrong answer.
        case 0x01:
        case 0x06:
        case 0x36:
        case 0x37:
        case 0x38: return false;
        default: return reg < kEvbRegisterCount;
    }
}

uint8_t IoRead(Machine& m, uint16_t address) {
    if (IsEepromAddress(address)) return EepromRead(m, address);
    if (address == kAciaBase || address == kAciaBase + 1) return AciaRead(m, address);
    if (address < kIoBase || address >= kIoBase + kEvbRegisterCount) {
        // The trace flip-flop only takes writes; past the register block
        // under block masks nothing answers.
        UnsupportedRead(m, address);
        return 0;
    }
    const uint8_t reg = uint8_t(address - kIoBase);
    const uint8_t value = ReadValue(m, reg);
    switch (reg) {
        case PIOC: PiocRead(m); break;
        case PORTCL: PortClRead(m); break;
        case SPSR: SpiStatusRead(m, value); break;
        case SPDR: SpiDataRead(m); break;
        case SCSR: SciStatusRead(m, value); break;
        case SCDR: SciDataRead(m); break;
        default:
            if (!ReadModelled(m.evb, reg)) UnsupportedRead(m, address);
            break;
    }
    MirrorRegisters(m);
    return value;
}

std::optional<uint8_t> PeekIo(const Machine& m, uint16_t address) {
    // The cells as they stand: a CPU read while EELAT wires the array for
    // programming gets no cell's value, and a look shows what it holds.
    if (IsEepromAddress(address)) return m.memory.data[address];
    if (address == kAciaBase || address == kAciaBase + 1) return AciaReadValue(m, address);
    if (address < kIoBase || address >= kIoBase + kEvbRegisterCount) return std::nullopt;
    const uint8_t reg = uint8_t(address - kIoBase);
    if (!ReadModelled(m.evb, reg)) return std::nullopt;
    return ReadValue(m, reg);
}

void ChipReset(Machine& m) {
    EvbState& s = m.evb;
    uint8_t* r = s.regs;
    EepromReset(m);
    std::fill(std::begin(s.regs), std::end(s.regs), uint8_t(0));
    r[PIOC] = 0x03;
    for (int oc = 0; oc < 5; ++oc) SetWord(s, uint8_t(TOC1 + 2 * oc), 0xFFFF);
    r[SPCR] = 0x04;
    r[SCSR] = 0xC0;
    r[OPTION] = kDly;
    // Expanded multiplexed mode, as the EVB runs; IRQ is the promoted source.
    r[HPRIO] = 0x25;
    r[INIT] = 0x01;
    r[CONFIG] = m.hardware.CONFIG;
    s.chip = m.hardware.chip;
    // Every block protected until the program opens it.
    if (s.chip == ChipVariant::E9) r[BPROT] = kBprotBits;
    s.resetAt = s.boardClock;
    s.protectedWritten = 0;
    s.prescaleCount = 0;
    s.pulseDivider = 0;
    s.rtiCount = 0;
    s.copCount = 0;
    s.copArmed = false;
    s.copEnabled = !(m.hardware.CONFIG & kNocop);
    s.copTimedOut = false;
    s.clockMonitorFailed = false;
    s.portOutputs = 0;
    s.traceLatch = false;
    s.stopped = false;
    s.tdr = 0;
    s.tdrFull = false;
    s.txBusy = false;
    s.txLeft = 0;
    s.rdr = 0;
    s.rxWait = 0;
    s.idleArmed = false;
    s.scsrSeen = 0;
    AdcReset(m);
    SpiAbandon(m);
    s.spiOut = 0;
    s.spsrSeen = 0;
    s.spiDevice = m.hardware.spiDevice;
    s.piocSeen = false;
    MirrorRegisters(m);
}

void IoReset(Machine& m) {
    EvbState& s = m.evb;
    // Before the clock starts again from zero: a programming under way
    // is timed on it.
    EepromAttach(m);
    EepromReset(m);
    if (m.pinRecorder != nullptr) m.pinRecorder->ClockRestarted(s.boardClock);
    s.boardClock = 0;
    s.nextPin = 0;
    // The pin file's clock starts again, from the levels set for its start.
    std::copy(std::begin(m.hardware.adcInputs), std::end(m.hardware.adcInputs), s.analogInputs);
    AciaReset(m);
    ChipReset(m);
    NotePins(m, 0);
    // The chip comes out of reset with STOP disabled as well as I and X set.
    m.cpu.flagS = 1;
}

}  // namespace evb

uint8_t PortAPinLevels(const Machine& m) { return m.board == BoardKind::Evb ? evb::PortAPins(m.evb) : 0; }

uint8_t PortAOutputMask(const Machine& m) {
    if (m.board != BoardKind::Evb) return 0;
    return uint8_t(evb::kOutputPins | ((m.evb.regs[evb::PACTL] & evb::kDdra7) ? evb::kPa7 : 0));
}

void EnterBootstrapProgram(Machine& m) {
    using namespace evb;
    EvbState& s = m.evb;
    CpuState& c = m.cpu;
    // What the boot loader leaves behind: its stack at the top of the
    // A8's page of RAM, X on the register block it set up through, Y past
    // the last byte it took in, the SCI on at its boot rate with Port D
    // wired-OR, and the jump to $0000.
    c.SP = 0x00FF;
    c.X = kIoBase;
    uint32_t end = 0;
    for (uint32_t a = 0; a <= InternalRamLast(s.chip); ++a)
        if (m.loadedBytes.test(a)) end = a + 1;
    c.Y = uint16_t(end);
    c.PC = 0x0000;
    s.regs[SPCR] |= 0x20;
    s.regs[BAUD] = 0xA2;
    SciWriteControl2(m, kTe | kRe);
    MirrorRegisters(m);
}
