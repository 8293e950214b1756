// The state of the M68HC11 EVB's chip peripherals: the register block and
// the counters behind it. A plain record of fixed-size fields, so a copy of
// it is a copy of the board (a snapshot, a recorded step).
#pragma once

#include <cstdint>
#include <vector>

// Which board sits around the CPU. The numbers are stored in snapshots.
enum class BoardKind : uint8_t { Teach = 0, Evb = 1 };

inline constexpr uint16_t kEvbRegisterCount = 64;
// The MC68HC11A8 the EVB comes with, or the E9 (512 bytes of RAM, 12 KiB
// of ROM, BPROT, PA3 as IC4). The numbers are stored in snapshots.
enum class ChipVariant : uint8_t { A8 = 0, E9 = 1 };
// The mode the chip leaves reset in: the EVB's expanded mode, single-chip
// (nothing outside the chip), or bootstrap (single-chip, the program
// downloaded into internal RAM by the boot loader and started at $0000).
enum class ChipMode : uint8_t { Expanded = 0, SingleChip = 1, Bootstrap = 2 };

// Where the register block appears in memory.
inline constexpr uint16_t kEvbRegisterBase = 0x1000;

// The device wired to the EVB's SPI: MOSI tied back to MISO, or a
// 74HC595-style shift register latched by a rising edge of PD5.
enum class SpiDevice : uint8_t { Loopback = 0, ShiftRegister595 = 1 };

struct EvbState {
    // What a program reads from each register that is simply stored, and
    // the chip's view of the rest (TCNT, the flags), kept current by the
    // board's timers. The memory image mirrors it for the snapshot file;
    // the debug views look through Peek.
    uint8_t regs[kEvbRegisterCount] = {};
    // E clocks since the Reset command or power-on: the clock of the pin file.
    uint64_t boardClock = 0;
    // boardClock at the chip's last reset (a COP time-out included): the
    // protected bits are open for 64 E clocks after it.
    uint64_t resetAt = 0;
    uint8_t protectedWritten = 0;  // kProtect* bits: each protected register takes one write
    uint8_t prescaleCount = 0;     // E clocks into the current TCNT tick
    uint8_t pulseDivider = 0;      // E clocks into the current E/64 tick of the pulse accumulator
    uint32_t rtiCount = 0;         // E clocks into the current RTI period
    uint32_t copCount = 0;         // E clocks since the COP was last serviced
    bool copArmed = false;         // $55 seen: the next $AA services the COP
    bool copEnabled = false;       // CONFIG's NOCOP as of the last reset
    bool copTimedOut = false;
    bool clockMonitorFailed = false;  // STOP with CME set: the clock monitor resets the chip
    // Port A: the external levels of the input pins, and what the chip drives.
    uint8_t pinInputs = 0;    // bit i: level applied to PAi from outside
    uint8_t portOutputs = 0;  // bit i: level the chip drives on PAi (PA7 while DDRA7, PA6-PA3)
    bool xirqPin = true;      // the XIRQ pin's level from outside (low asserts)
    bool irqPin = true;       // the IRQ pin's level from outside (low asserts)
    // The trace flip-flop between PA3 (OC5) and XIRQ: set by a falling
    // edge of PA3, cleared by a rising one.
    bool traceLatch = false;
    bool stopped = false;  // STOP with S clear: the clocks are halted until a wake-up
    uint32_t nextPin = 0;  // index into Machine::pinSchedule of the next change to apply
    // SCI transmitter: the data register and the shifter.
    uint8_t tdr = 0;
    bool tdrFull = false;
    bool txBusy = false;
    uint32_t txLeft = 0;  // E clocks until the shifter is empty
    // SCI receiver.
    uint8_t rdr = 0;
    uint32_t rxWait = 0;     // E clocks until the next frame can have arrived
    bool idleArmed = false;  // a frame came in; an idle line after it sets IDLE
    uint8_t scsrSeen = 0;    // SCSR flags the program read set: an SCDR access then clears them
    // A/D converter: each PE pin's level as the converter reads it (0 is
    // VRL, 255 VRH), and where the sequence an ADCTL write started stands.
    uint8_t analogInputs[8] = {};
    bool adcRunning = false;
    uint8_t adcClocks = 0;      // E clocks into the current sequence of four conversions
    uint64_t adcPoweredAt = 0;  // boardClock when OPTION's ADPU was last set
    // Ports C and D: the levels applied from outside to their pins. SS and
    // the SCI's RxD rest high, as the board's pull-ups hold them.
    uint8_t portCInputs = 0;
    uint8_t portDInputs = 0x3F;
    bool straPin = false;   // the STRA strobe input
    bool piocSeen = false;  // PIOC read with STAF set: a PORTCL read then clears it
    // SPI master: the byte on its way out and the E clocks it still takes.
    bool spiBusy = false;
    uint32_t spiLeft = 0;
    uint8_t spiOut = 0;    // the byte shifted out last (or shifting); MOSI rests on its bit 0
    uint8_t spsrSeen = 0;  // SPSR flags the program read set: an SPDR access (or SPCR for MODF) clears them
    // The 74HC595 on the SPI: its shift register and its output latch.
    uint8_t shift595 = 0;
    uint8_t latch595 = 0;
    SpiDevice spiDevice = SpiDevice::Loopback;  // the wiring, taken from the settings at each reset
    // EEPROM programming: what the last write while EELAT was set latched,
    // and boardClock when EPGM turned the programming voltage on. The
    // cells themselves are the memory image's bytes at $B600-$B7FF.
    uint16_t eeAddress = 0;
    uint8_t eeData = 0;
    bool eeLatched = false;
    uint64_t eePgmAt = 0;
    ChipVariant chip = ChipVariant::A8;  // taken from the settings at each reset
    // The MC6850 ACIA of the host port at $9800: its control register as
    // written, the status flags it keeps (RDRF, FE, OVRN, PE), the data
    // registers and the shifters' E clocks still to go.
    uint8_t aciaControl = 0x03;  // master reset until a program releases it
    uint8_t aciaStatus = 0;
    uint8_t aciaRdr = 0;
    uint8_t aciaTdr = 0;
    bool aciaTdrFull = false;
    bool aciaTxBusy = false;
    uint32_t aciaTxLeft = 0;
    uint32_t aciaRxWait = 0;
    bool aciaStatusSeen = false;  // status read with OVRN set: the data read then clears it
};

inline constexpr uint8_t kProtectTmsk2 = 0x01;
inline constexpr uint8_t kProtectOption = 0x02;
inline constexpr uint8_t kProtectInit = 0x04;

// One timed change of an input pin, from a pin file or a test.
// PE0-PE7 are the analog inputs: a change of one gives a converter value.
enum class BoardPin : uint8_t {
    PA0,
    PA1,
    PA2,
    PA3,
    PA4,
    PA5,
    PA6,
    PA7,
    XIRQ,
    IRQ,
    PC0,
    PC1,
    PC2,
    PC3,
    PC4,
    PC5,
    PC6,
    PC7,
    PD0,
    PD1,
    PD2,
    PD3,
    PD4,
    PD5,
    STRA,
    PE0,
    PE1,
    PE2,
    PE3,
    PE4,
    PE5,
    PE6,
    PE7,
};
struct PinChange {
    uint64_t at = 0;  // boardClock at which the level is applied
    BoardPin pin = BoardPin::PA0;
    bool level = false;
    uint8_t value = 0;  // PE0-PE7: the level as the converter reads it, 0-255
    bool operator==(const PinChange&) const = default;
};
using PinSchedule = std::vector<PinChange>;
