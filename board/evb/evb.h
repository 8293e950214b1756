// The M68HC11 EVB: the chip's register block at $1000, its timer system,
// COP, SCI and Port A, as the reference manual and the A8 technical data
// give them. The board hooks of board/ hand over to these when the machine's
// board is the EVB.
#pragma once

#include <cstdint>
#include <optional>

#include "core/machine.h"

namespace evb {

// Offsets in the 64-byte register block.
enum Reg : uint8_t {
    PORTA = 0x00,
    PIOC = 0x02,
    PORTC = 0x03,
    PORTB = 0x04,
    PORTCL = 0x05,
    DDRC = 0x07,
    PORTD = 0x08,
    DDRD = 0x09,
    PORTE = 0x0A,
    CFORC = 0x0B,
    OC1M = 0x0C,
    OC1D = 0x0D,
    TCNT = 0x0E,
    TIC1 = 0x10,
    TOC1 = 0x16,
    TCTL1 = 0x20,
    TCTL2 = 0x21,
    TMSK1 = 0x22,
    TFLG1 = 0x23,
    TMSK2 = 0x24,
    TFLG2 = 0x25,
    PACTL = 0x26,
    PACNT = 0x27,
    SPCR = 0x28,
    SPSR = 0x29,
    SPDR = 0x2A,
    BAUD = 0x2B,
    SCCR1 = 0x2C,
    SCCR2 = 0x2D,
    SCSR = 0x2E,
    SCDR = 0x2F,
    ADCTL = 0x30,
    ADR1 = 0x31,
    ADR4 = 0x34,
    BPROT = 0x35,
    OPTION = 0x39,
    COPRST = 0x3A,
    PPROG = 0x3B,
    HPRIO = 0x3C,
    INIT = 0x3D,
    TEST1 = 0x3E,
    CONFIG = 0x3F,
};

// TFLG1 / TMSK1: OC1F-OC5F in bits 7-3, IC1F-IC3F in bits 2-0.
inline constexpr uint8_t kOcFlag(int oc) { return uint8_t(0x80 >> (oc - 1)); }  // oc 1..5
inline constexpr uint8_t kIcFlag(int ic) { return uint8_t(0x04 >> (ic - 1)); }  // ic 1..3
// TFLG2 / TMSK2.
inline constexpr uint8_t kTof = 0x80;
inline constexpr uint8_t kRtif = 0x40;
inline constexpr uint8_t kPaovf = 0x20;
inline constexpr uint8_t kPaif = 0x10;
inline constexpr uint8_t kPrescaleBits = 0x03;
// PACTL.
inline constexpr uint8_t kDdra7 = 0x80;
inline constexpr uint8_t kPaen = 0x40;
inline constexpr uint8_t kPamod = 0x20;
inline constexpr uint8_t kPedge = 0x10;
inline constexpr uint8_t kRtrBits = 0x03;
// OPTION.
inline constexpr uint8_t kIrqe = 0x20;
inline constexpr uint8_t kDly = 0x10;
inline constexpr uint8_t kCme = 0x08;
inline constexpr uint8_t kCrBits = 0x03;
inline constexpr uint8_t kAdpu = 0x80;
// CONFIG.
inline constexpr uint8_t kNocop = 0x04;
// SCCR1, SCCR2, SCSR.
inline constexpr uint8_t kSciM = 0x10;
inline constexpr uint8_t kTie = 0x80;
inline constexpr uint8_t kTcie = 0x40;
inline constexpr uint8_t kRie = 0x20;
inline constexpr uint8_t kIlie = 0x10;
inline constexpr uint8_t kTe = 0x08;
inline constexpr uint8_t kRe = 0x04;
inline constexpr uint8_t kTdre = 0x80;
inline constexpr uint8_t kTc = 0x40;
inline constexpr uint8_t kRdrf = 0x20;
inline constexpr uint8_t kIdle = 0x10;
inline constexpr uint8_t kOr = 0x08;
inline constexpr uint8_t kRxFlags = kRdrf | kIdle | kOr | 0x04 | 0x02;  // with NF and FE
// SPCR, SPSR.
inline constexpr uint8_t kSpie = 0x80;
inline constexpr uint8_t kSpe = 0x40;
inline constexpr uint8_t kMstr = 0x10;
inline constexpr uint8_t kCpol = 0x08;
inline constexpr uint8_t kCpha = 0x04;
inline constexpr uint8_t kSpif = 0x80;
inline constexpr uint8_t kWcol = 0x40;
inline constexpr uint8_t kModf = 0x10;
// PIOC.
inline constexpr uint8_t kStaf = 0x80;
inline constexpr uint8_t kStai = 0x40;
inline constexpr uint8_t kHnds = 0x10;
inline constexpr uint8_t kEga = 0x02;
// Port A: PA6-PA3 are outputs, PA2-PA0 inputs, PA7 either way.
inline constexpr uint8_t kPa7 = 0x80;
inline constexpr uint8_t kPa3 = 0x08;
inline constexpr uint8_t kOutputPins = 0x78;
inline constexpr uint8_t kInputPins = 0x07;

// The protected bits take writes for this many E clocks after a reset.
inline constexpr uint64_t kProtectedWindow = 64;

inline uint16_t Word(const EvbState& s, uint8_t reg) { return uint16_t(s.regs[reg] << 8 | s.regs[reg + 1]); }
inline void SetWord(EvbState& s, uint8_t reg, uint16_t v) {
    s.regs[reg] = uint8_t(v >> 8);
    s.regs[reg + 1] = uint8_t(v);
}

// E clocks per TCNT tick: 1, 4, 8 or 16 from TMSK2's PR1:PR0.
uint32_t TimerPrescale(const EvbState& s);
// E clocks of one RTI period: 2^13 times 1, 2, 4 or 8 from PACTL's RTR1:RTR0.
uint32_t RtiPeriod(const EvbState& s);
// E clocks of one COP period: 2^15 times 1, 4, 16 or 64 from OPTION's CR1:CR0.
uint32_t CopPeriod(const EvbState& s);
// E clocks of one SCI bit at the rate BAUD gives, and of one frame (start
// bit, eight or, with SCCR1's M, nine data bits, stop bit).
uint32_t SciBitClocks(const EvbState& s);
uint32_t SciFrameClocks(const EvbState& s);

// The level on each Port A pin: what the chip drives on its outputs, what
// comes from outside on its inputs.
uint8_t PortAPins(const EvbState& s);
// The chip drives new levels on the pins in mask; the edges they make reach
// the pulse accumulator and the trace flip-flop.
void DrivePortA(Machine& m, uint8_t mask, uint8_t levels);
// The pin levels were `before`; the edges since reach the input captures,
// the pulse accumulator and the trace flip-flop.
void PinsChanged(Machine& m, uint8_t before);
// An input pin changes from outside: input captures, the pulse accumulator.
void ApplyInputLevel(Machine& m, uint8_t bit, bool level);
// The pins in mask that an output compare currently controls.
uint8_t OutputCompareOwnedPins(const EvbState& s);
// The pin actions of the output compares in `which` (bit 0 OC1 .. bit 4
// OC5), as at a compare (flags aside) or a CFORC.
void OutputCompareActions(Machine& m, uint8_t which);

// The chip's reset: registers to their reset values, the CPU to its start
// state and PC from the vector. The Reset command and power-on come through
// here with the reset vector, a COP or clock monitor failure with its own.
void ChipReset(Machine& m);

// Copies the registers into the memory image, which a snapshot file keeps.
// The debug views read them through Peek (board/peek.h) instead.
void MirrorRegisters(Machine& m);

// The SCI (board/evb/sci.cpp).
void SciAdvance(Machine& m, uint32_t count);
void SciPollReceiver(Machine& m);
// SCSR as a read gives it: with RDRF set when the read takes in a byte that
// has come.
uint8_t SciStatus(const Machine& m);
// What a read of SCSR, which gave `status`, and of SCDR do besides giving
// their value: the two halves of the flags' clear sequence, and a byte
// that has come taken into the receive register.
void SciStatusRead(Machine& m, uint8_t status);
void SciDataRead(Machine& m);
void SciWriteData(Machine& m, uint8_t value);
void SciWriteControl2(Machine& m, uint8_t value);
bool SciInterruptPending(Machine& m);
// E clocks to the SCI's next change on its own, or 0 for none.
uint32_t SciNextEvent(const Machine& m);

// The host port's ACIA (board/evb/acia.cpp), at kAciaBase and the byte after.
void AciaReset(Machine& m);
void AciaAdvance(Machine& m, uint32_t count);
uint32_t AciaNextEvent(const EvbState& s);  // E clocks to its next change, or 0 for none
bool AciaInterruptPending(Machine& m);
bool AciaInterruptEnabled(const EvbState& s);
// A read split as ReadValue is: the value alone, and the read with its effects.
uint8_t AciaReadValue(const Machine& m, uint16_t address);
uint8_t AciaRead(Machine& m, uint16_t address);
void AciaWrite(Machine& m, uint16_t address, uint8_t value);

// The A/D converter and Port E (board/evb/adc.cpp).
void AdcAdvance(Machine& m, uint32_t count);
void AdcWriteControl(Machine& m, uint8_t value);
// OPTION was written; `before` is what it held.
void AdcOptionWritten(Machine& m, uint8_t before);
// PE0-PE7 read as digital inputs.
uint8_t PortEPins(const EvbState& s);
// E clocks until the running sequence sets CCF, or 0 for none.
uint32_t AdcNextEvent(const EvbState& s);
void AdcReset(Machine& m);

// Ports C and D (board/evb/ports.cpp): the level on each pin.
uint8_t PortCPins(const EvbState& s);
uint8_t PortDPins(const EvbState& s);
void WritePortD(Machine& m, uint8_t value);
void WriteDdrd(Machine& m, uint8_t value);
// Levels applied from outside to the Port D pins in mask.
void ApplyPortDInputs(Machine& m, uint8_t mask, uint8_t levels);
void ApplyPortCInput(Machine& m, uint8_t bit, bool level);
// PIOC's simple strobe mode: STRA's selected edge latches Port C into
// PORTCL and sets STAF, which PIOC then PORTCL reads clear.
void ApplyStrobeA(Machine& m, bool level);
void WritePioc(Machine& m, uint8_t value);
// What a read of PIOC and then of PORTCL does besides giving the register:
// STAF's clear sequence.
void PiocRead(Machine& m);
void PortClRead(Machine& m);
bool StrobeInterruptPending(const EvbState& s);  // STAF with STAI: on the IRQ vector

// The SPI (board/evb/spi.cpp).
uint32_t SpiByteClocks(const EvbState& s);  // E clocks of one byte at SPR1:SPR0's rate
bool SpiMisoLevel(const EvbState& s);
void SpiAdvance(Machine& m, uint32_t count);
// What a read of SPSR, which gave `status`, and of SPDR do besides giving
// the register: the flags' clear sequence.
void SpiStatusRead(Machine& m, uint8_t status);
void SpiDataRead(Machine& m);
void SpiWriteData(Machine& m, uint8_t value);
void SpiWriteControl(Machine& m, uint8_t value);
// SS low under a master, with PD5 an input: the chip's mode fault.
void SpiCheckModeFault(Machine& m);
// Drops a byte half shifted; the pins follow the port from the present on.
void SpiAbandon(Machine& m);
bool SpiInterruptPending(const EvbState& s);
uint32_t SpiNextEvent(const EvbState& s);  // E clocks to the byte's end, or 0 for none

// A read of register `reg` split in two: the value it gives, worked out from
// the chip's state without changing it, and what else the read does. A
// debugger's look takes the first part alone, so the two cannot disagree.
uint8_t ReadValue(const Machine& m, uint8_t reg);
// Whether the chip's register `reg` is modelled for reading; a read of any
// other is reported as unsupported I/O and a look finds nothing there.
bool ReadModelled(const EvbState& s, uint8_t reg);
// The EVB's part of IoPeek (board/peek.h), from a board with nothing owed.
std::optional<uint8_t> PeekIo(const Machine& m, uint16_t address);

// The hooks, for the EVB. Kept out of line: the step loop inlines the
// teaching board's hooks whole, and the EVB's would only crowd it.
[[gnu::noinline]] uint8_t IoRead(Machine& m, uint16_t address);
[[gnu::noinline]] bool IoWrite(Machine& m, uint16_t address, uint8_t value);
[[gnu::noinline]] uint16_t SelectInterrupt(Machine& m, bool iFlag);
[[gnu::noinline]] void AccountCycles(Machine& m, uint32_t count);
[[gnu::noinline]] void PlanNextEvent(Machine& m);
void IoReset(Machine& m);

}  // namespace evb
