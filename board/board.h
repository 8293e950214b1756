// The teaching board around the CPU: memory map, reset, the I/O register
// block with its devices, and the E-clock timers that raise interrupts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/machine.h"

struct MemoryConfig {
    uint16_t ramMask = 0x00FF;
    uint16_t romMask = 0xFF00;
    uint16_t defaultPc = 0x8000;
    uint16_t defaultSp = 0x7FFF;
    // On the EVB: its own memory map, for its chip and mode, instead of the
    // block masks (the teaching board always has the masks).
    bool boardMap = false;
};

inline constexpr uint16_t kIoBase = 0x1000;
inline constexpr uint32_t kIoSize = 0x1000;
inline constexpr uint16_t kLcdBase = 0x1200;
inline constexpr uint16_t kLcdLast = 0x12C8;  // one byte past the panel, still display RAM
inline constexpr int kLcdLines = 10;
inline constexpr int kLcdColumns = 20;

// The registers whose stored bytes the board reads back or acts on.
inline constexpr uint16_t kRegTmsk2 = 0x1024;
inline constexpr uint16_t kRegSccr2 = 0x102D;
inline constexpr uint16_t kRegScsr = 0x102E;
inline constexpr uint16_t kRegScdr = 0x102F;
inline constexpr uint16_t kRegCoprst = 0x103A;
inline constexpr uint16_t kKeypadHigh = 0x1100;
inline constexpr uint16_t kKeypadLow = 0x1101;
inline constexpr uint16_t kBuzzer = 0x1110;

inline constexpr uint8_t kTmsk2Rtii = 0x40;
inline constexpr uint8_t kSccr2Tie = 0x80;
inline constexpr uint8_t kSccr2Rie = 0x20;
inline constexpr uint8_t kSccr2Te = 0x08;
inline constexpr uint8_t kSccr2Re = 0x04;
inline constexpr uint8_t kScsrTdre = 0x80;
inline constexpr uint8_t kScsrRdrf = 0x20;

// Vector addresses of the interrupt sources.
inline constexpr uint16_t kVectorSci = 0xFFD6;
inline constexpr uint16_t kVectorRti = 0xFFF0;
inline constexpr uint16_t kVectorIrq = 0xFFF2;
inline constexpr uint16_t kVectorCop = 0xFFFA;
inline constexpr uint16_t kVectorReset = 0xFFFE;

void PowerOn(Machine& m, uint16_t ramMask, uint16_t romMask, uint16_t defaultPc, uint16_t defaultSp);
void PowerOn(Machine& m, const MemoryConfig& c);
void ResetCpu(Machine& m);
void IoReset(Machine& m);

// The machine's part of the Reset command: the caller has already stopped
// the CPU and refreshes the windows afterwards.
inline void ResetMachine(Machine& m) {
    ResetCpu(m);
    IoReset(m);
}

// The EVB's memory map (its chip, its mode) as PowerOn lays it out.
struct MapRegion {
    uint16_t first;
    uint16_t last;
    const char* what;
    uint8_t attributes;  // ATTR_RAM, ATTR_ROM, ATTR_IO as the region has them
};
std::vector<MapRegion> EvbMemoryMap(ChipVariant chip, ChipMode mode, uint8_t config);
// Internal RAM: $0000 up to this address.
inline uint16_t InternalRamLast(ChipVariant chip) { return chip == ChipVariant::E9 ? 0x01FF : 0x00FF; }
inline constexpr uint16_t kAciaBase = 0x9800;
inline constexpr uint16_t kEvbUserRam = 0xC000;
inline constexpr uint16_t kEvbDefaultSp = 0x00FF;
// The teaching board's power-on PC and SP are holes of the EVB's map: on
// the map a program without a reset vector starts where EVB programs go, the
// start of user RAM, its stack at the top of internal RAM. A PC or SP the
// user chose stays.
inline MemoryConfig WithEvbDefaults(MemoryConfig config) {
    const MemoryConfig teaching;
    if (!config.boardMap) return config;
    if (config.defaultPc == teaching.defaultPc) config.defaultPc = kEvbUserRam;
    if (config.defaultSp == teaching.defaultSp) config.defaultSp = kEvbDefaultSp;
    return config;
}
inline MemoryConfig EvbMemoryConfig() {
    MemoryConfig config;
    config.boardMap = true;
    return WithEvbDefaults(config);
}
inline constexpr uint16_t kTraceFlipFlop = 0x4000;

// Bootstrap mode: the state the boot loader leaves once it has taken the
// program into internal RAM, and the jump to $0000. Call it after the
// program is loaded and the machine reset.
void EnterBootstrapProgram(Machine& m);
// The RAM pseudo-vector the boot ROM's vector at `vector` ($FFD6-$FFFC)
// jumps through.
inline uint16_t BootPseudoVector(uint16_t vector) { return uint16_t(0x00C4 + 3 * ((vector - 0xFFD6) / 2)); }

// IoRead, IoWrite, SelectInterrupt and AccountCycles are declared in
// core/hooks.h and defined here in the board layer; on the EVB they hand
// over to board/evb/.

// The teaching board's part of IoPeek (board/peek.h): what a read of the
// I/O address would give with `owed` E clocks handed over, changing nothing.
std::optional<uint8_t> PeekTeachingIo(const Machine& m, uint16_t address, uint32_t owed);

// What both boards share: the terminal behind the SCI and the real-time
// pacing of the run loop.
void SendToTerminal(Machine& m, uint8_t byte);
bool TerminalInputPending(const Machine& m);
uint8_t TakeTerminalInput(Machine& m);
// TakeTerminalInput for a run that is being recorded (m.history set).
uint8_t TakeRecordedInput(Machine& m);
void CountPacingClocks(Machine& m, uint32_t count);
// Bounds how far ahead the plan looks, so the owed count never nears a wrap.
inline constexpr uint32_t kNoEventWithin = 1u << 30;
// E clocks until the pacing counter reaches its next sync point, or
// kNoEventWithin when pacing is off. Inline: every plan asks it.
inline uint64_t ClocksToPacingSync(const Machine& m) {
    const uint32_t rate = m.hardware.EClock.load(std::memory_order_relaxed);
    if (rate == 0) return kNoEventWithin;
    const uint32_t period = rate * 50u;
    return m.sync.syncClocks <= period ? uint64_t(period) - m.sync.syncClocks + 1 : 0;
}

// E clocks until the cycle limit is reached, as an event of the board;
// kNoEventWithin without one.
inline uint64_t ClocksToCycleLimit(const Machine& m) {
    if (!m.limit.armed || m.limit.reached) return kNoEventWithin;
    return m.limit.left;
}

// The board the next power-on or Reset brings up; the running board stays
// until then. Tests and front ends choose the EVB with it.
inline void ChooseBoard(Machine& m, BoardKind board) { m.hardware.board = board; }
// An input pin of the EVB changes level from outside (the Port A panel, a
// pin file): input captures, the pulse accumulator, XIRQ and IRQ follow it at
// once. Call it between steps. PA3-PA6 are outputs and take no level; the
// teaching board has no such pins.
void SetBoardPin(Machine& m, BoardPin pin, bool level);
// The EVB's PE pin `channel` (0-7) takes a level from outside, as the A/D
// converter reads it (0 is 0 V, 255 is 5 V); its digital reading in PORTE
// follows. Call it between steps.
void SetAnalogInput(Machine& m, int channel, uint8_t value);
// The level on each Port A pin, bit i for PAi (0 on the teaching board).
uint8_t PortAPinLevels(const Machine& m);
// Which Port A pins are outputs the chip drives (PA6-PA3, and PA7 when its
// data direction bit makes it one).
uint8_t PortAOutputMask(const Machine& m);
// The level on every pin of the EVB's Ports A to E (all 0 on the teaching board).
struct PortLevels {
    uint8_t a = 0, b = 0, c = 0, d = 0, e = 0;
};
PortLevels BoardPortLevels(const Machine& m);
// What the 74HC595 on the EVB's SPI shows on its outputs.
uint8_t SpiShiftRegisterOutputs(const Machine& m);
