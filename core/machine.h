// One simulated machine: every record the CPU, the board and the run
// control share. The application makes one; tests make as many as they like.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <optional>
#include <thread>

#include "core/cpu_state.h"
#include "core/evb_state.h"
#include "core/exec_status.h"
#include "core/field_count.h"
#include "core/memory_image.h"

// What the simulator watches for while the program runs. Lives only for the
// session; never stored.
struct ProtectionOptions {
    int noAccessBytes = 4;  // 0..255, applied at reset
    bool reportUninitializedRead = true;
    bool reportCodeFetchFromRam = true;
    bool reportUnsupportedIo = true;
    bool stackPullUninitializes = true;
    // Off: a write to ROM is refused quietly, the ROM keeping its byte, for
    // a program that writes a ROM-mapped latch on purpose.
    bool reportRomWrite = true;
    // Off: an access where the EVB's map has no memory reads $FF and a
    // write there goes nowhere, unreported.
    bool reportHoleAccess = true;
};

// Timer periods in E clocks, and the real-time pacing rate.
struct HardwareSettings {
    uint32_t COPrate = 0;  // 0: COP off
    int32_t SCIrate = 2000;
    uint32_t RTIrate = 20000;
    bool INTsource = false;           // the keypad drives IRQ
    std::atomic<uint32_t> EClock{0};  // kHz, 0: no pacing; may change during a run
    // The board the next power-on or Reset brings up.
    BoardKind board = BoardKind::Teach;
    SpiDevice spiDevice = SpiDevice::Loopback;  // what the EVB's SPI talks to
    // The chip on the EVB and the mode it comes out of reset in.
    ChipVariant chip = ChipVariant::A8;
    ChipMode mode = ChipMode::Expanded;
    // The EVB's CONFIG register, an EEPROM cell on the chip: read at each
    // reset. The default has NOCOP set, as an EVB comes.
    uint8_t CONFIG = 0x0F;
    // The EVB's PE0-PE7 as the A/D converter reads them (0 is 0 V, 255 is
    // 5 V), from the E clock of power-on or Reset; a pin file changes them after.
    uint8_t adcInputs[8] = {};
};

// Board device state. The keypad and LCD fields are touched by the user
// interface while the program runs, hence atomic.
struct IoState {
    uint32_t rtiCount = 0;
    bool rtiTick = false;
    uint32_t copCount = 0;
    int32_t sciTxCountdown = 0;
    std::atomic<uint16_t> keyCode{0};
    std::atomic<bool> irqPending{false};
    std::atomic<bool> lcdDirty{true};

    // Everything above as plain values, for the recording of a run. The
    // panel is drawn again after a restore whatever it held.
    struct Saved {
        uint32_t rtiCount;
        uint32_t copCount;
        int32_t sciTxCountdown;
        uint16_t keyCode;
        bool rtiTick;
        bool irqPending;
    };
    Saved Snapshot() const {
        return {rtiCount,       copCount,
                sciTxCountdown, keyCode.load(std::memory_order_relaxed),
                rtiTick,        irqPending.load(std::memory_order_relaxed)};
    }
    void Restore(const Saved& s) {
        rtiCount = s.rtiCount;
        copCount = s.copCount;
        sciTxCountdown = s.sciTxCountdown;
        keyCode.store(s.keyCode, std::memory_order_relaxed);
        rtiTick = s.rtiTick;
        irqPending.store(s.irqPending, std::memory_order_relaxed);
        lcdDirty.store(true, std::memory_order_relaxed);
    }
};
// A field added to IoState needs its place in Saved, Snapshot and Restore.
static_assert(kFieldCount<IoState> == 7 && kFieldCount<IoState::Saved> == 6);

// Pacing counters of the real-time sync; they survive runs and resets.
struct SyncCounters {
    uint32_t syncClocks = 0;
    bool syncDue = false;
};

// What a watched access was: the debugger stops only for the kinds a point
// asks for.
inline constexpr uint8_t kWatchRead = 0x01;
inline constexpr uint8_t kWatchWrite = 0x02;
inline constexpr uint8_t kWatchWord = 0x04;  // the address and the byte after it

// The debugger's cycle limit: the E clocks a run may still spend, counted
// where the board is charged and planned as one of its events, so the run
// ends after the instruction that reaches it, in whatever batch of steps,
// and every run of the same program stops at the same E clock.
struct RunLimit {
    bool armed = false;
    bool reached = false;
    uint64_t left = 0;
};

// Where the SCI and the buzzer meet the outside world: the terminal window
// on the desktop, standard input and output in the runner.
class SciPort {
public:
    virtual ~SciPort() = default;
    virtual void SciSend(uint8_t byte) = 0;
    virtual bool SciInputPending() = 0;
    virtual uint8_t SciTakeInput() = 0;
    // Going back over a read of the receive register: the byte taken goes
    // back in front of whatever waits, to be read again. A port that holds
    // nothing typed (a test's fake) lets it go.
    virtual void SciReturnInput(uint8_t /*byte*/) {}
    // Whether the program pauses for a bell it sends, as it does when someone
    // hears it ring; a port that passes the byte on to a stream or keeps it
    // as output lets the program go on at once.
    virtual bool SciBellPauses() const { return true; }
    // The byte SciTakeInput would give now, left waiting: for a debugger's
    // look at the receive register. Nothing when no byte waits, or from a
    // port that cannot look without taking.
    virtual std::optional<uint8_t> SciPeekInput() { return std::nullopt; }
};

// The board's timers are not advanced at every charge. A step adds its E
// clocks to EClockTicks, and when it ends the counter is compared with
// eventAt, the E clock of the earliest moment a timer can change anything (an
// RTI tick, a COP time-out, the SCI transmitter falling free, a pacing sync
// point). Only a charge that reaches it, an I/O access and a look at the
// interrupt sources hand the clocks owed since settledAt to the board, which
// then plans its next event afresh. Between runs of steps nothing is owed.
struct EventClock {
    uint32_t settledAt = 0;
    uint32_t eventAt = 0;    // settledAt itself: every charge is handed over at once
    uint32_t stepStart = 0;  // EClockTicks as the current step began: its charge is what came since
    uint8_t attention = 0;   // kAttention* bits: what the next step must look at
    bool endBatch = false;   // the run loop has something to do after this step
};
// Whether each step must ask SelectInterrupt: always (a COP time-out is
// waiting), only while I is clear (an RTI tick, an SCI level), or only while
// I is clear and the IRQ line, which another thread raises, is up.
inline constexpr uint8_t kAttentionUnmaskable = 0x01;
inline constexpr uint8_t kAttentionMaskable = 0x02;
inline constexpr uint8_t kAttentionIrqLine = 0x04;

// The attention bits that I lets through: a masked RTI tick that waits for
// a CLI is no reason to look. Non-zero if InterruptMayBeSelected could be.
template <class M>
inline uint8_t MaySelectInterrupt(const M& m) {
    return m.events.attention & (m.cpu.flagI ? kAttentionUnmaskable : 0xFF);
}

// Which thread may touch the machine while an engine shares it between two
// threads. Written by the engine's machine lock; read by the run layer's
// checks. A machine no engine shares belongs to whoever made it.
struct MachineHold {
    std::atomic<bool> shared{false};
    std::atomic<std::thread::id> holder{};
};

class History;
class PinRecorder;

struct Machine {
    CpuState cpu;
    EventClock events;
    MemoryImage memory;
    // The board in effect, taken from the settings at power-on and Reset.
    BoardKind board = BoardKind::Teach;
    EvbState evb;
    // Timed pin changes for the EVB, in order of time; evb.nextPin walks it.
    PinSchedule pinSchedule;
    ProtectionOptions protections;
    HardwareSettings hardware;
    IoState io;
    SyncCounters sync;
    RunLimit limit;
    SciPort* sci = nullptr;   // none: transmitted bytes vanish, nothing is ever typed
    SciPort* host = nullptr;  // the EVB's host port (the ACIA): the same, for the second line
    // Each bell (BEL sent, or the buzzer) holds the program for 200 ms of
    // real time. The step only counts them; whoever drives the CPU takes the
    // pause after letting go of the machine.
    uint32_t bellPauses = 0;
    // The addresses the last load placed a byte at. A reset keeps them
    // initialised where the block is RAM as well as ROM: a program that reads
    // its own loaded table there reads what the file gave it.
    std::bitset<kMemorySize> loadedBytes;

    // Report fields of the current step.
    ExecStatus execStatus = 0;
    uint16_t StatusAddress = 0;
    // The first address noted by anything but a breakpoint fetched: what a
    // report names once a run lets the step through the breakpoint it
    // starts on (a watchpoint or an error of that step).
    uint16_t OtherAddress = 0;
    uint16_t WatchOld = 0;
    uint16_t WatchNew = 0;
    // The watched accesses of the step, for the debugger to tell a read
    // from a write: the first few, each an address and kWatch* bits.
    struct WatchHit {
        uint16_t address = 0;
        uint8_t kind = 0;
    };
    static constexpr int kWatchHitsKept = 4;
    std::array<WatchHit, kWatchHitsKept> watchHits{};
    uint8_t watchHitCount = 0;
    // Where the last step began, and for a step of the checked path the step
    // before it: the instruction a report is about, and for a fetch where no
    // code was loaded (always a checked step) the jump that went there.
    uint16_t StepAddress = 0;
    uint16_t PreviousStepAddress = 0;
    // The last interrupt entry or failure reset: its vector, the E clock
    // right after it stacked the registers, and where its vector sent the
    // program. A stop with the clock and the PC still there is the entry's.
    uint16_t EnteredVector = 0;
    uint32_t EnteredAt = 0;
    uint16_t EnteredTo = 0;
    // The E clock the COP was last serviced (or reset) at, as of its last
    // time-out.
    uint32_t CopSince = 0;

    // The recording of the run (core/history.h), set only while a recorded
    // step executes.
    History* history = nullptr;
    // The EVB's pin changes go to it while set (board/pin_recorder.h).
    PinRecorder* pinRecorder = nullptr;

    MachineHold hold;
};
