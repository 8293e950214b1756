// A recorder of the EVB's pin changes, each with the E clock it happened at:
// every port pin, the 74HC595's outputs, the interrupt lines, and the SCI's
// frames bit by bit on TxD (PD1) and RxD (PD0), and the SPI's bytes bit by
// bit on SCK (PD4), MOSI (PD3) and MISO (PD2). The board tells it of every
// change while it is attached (AttachPinRecorder); a run without one pays a
// null test where pins can change, nothing per instruction.
//
// Its memory is bounded. A consumer takes what has been recorded with Take,
// oldest first; when the buffer fills before it does, the oldest changes go
// to the sink if there is one (a file writer keeps every change), else they
// are dropped and counted (a display that only shows the recent past).
//
// Touch it only with the machine held: the board writes it from the thread
// that executes steps. Going back over recorded steps takes the board's
// clock back with them: attach the recorder again afterwards, so that it
// starts from the pins as they stand there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/machine.h"

// Each signal is one bit of a level word. The order is that of the lists
// people read: ports by letter, the 595's outputs, then the interrupt lines.
enum class PinSignal : uint8_t {
    PA0 = 0,    // PA0-PA7: 0-7
    PB0 = 8,    // PB0-PB7: 8-15
    PC0 = 16,   // PC0-PC7: 16-23
    PD0 = 24,   // PD0-PD5: 24-29; PD0 is RxD, PD1 TxD
    PE0 = 30,   // PE0-PE7: 30-37, read as digital inputs
    QA = 38,    // the 595's QA-QH (bit 0 to bit 7 of its latch): 38-45
    IRQ = 46,   // the IRQ line, low while asserted
    XIRQ = 47,  // the XIRQ line, low while the pin or the trace flip-flop asserts it
};
inline constexpr int kPinSignalCount = 48;
inline constexpr PinSignal kRxD = PinSignal(int(PinSignal::PD0) + 0);
inline constexpr PinSignal kTxD = PinSignal(int(PinSignal::PD0) + 1);
inline constexpr PinSignal kMiso = PinSignal(int(PinSignal::PD0) + 2);
inline constexpr PinSignal kMosi = PinSignal(int(PinSignal::PD0) + 3);
inline constexpr PinSignal kSck = PinSignal(int(PinSignal::PD0) + 4);

// The name of a signal as the pin file and --dump-pins spell pins: "PA0",
// "QA", "IRQ".
std::string_view PinSignalName(PinSignal signal);

// Bit i of a level word is PinSignal(i).
using PinLevelWord = uint64_t;
inline constexpr PinLevelWord PinBit(PinSignal signal) { return PinLevelWord(1) << int(signal); }

struct PinEdge {
    uint64_t at = 0;  // E clocks from the reset the recording started after
    PinSignal signal = PinSignal::PA0;
    bool level = false;
    bool output = false;  // the chip (or the 595) drives the pin at that moment
    bool operator==(const PinEdge&) const = default;
};

// Where the changes go when the buffer is full, and at Finish.
class PinSink {
public:
    virtual ~PinSink() = default;
    virtual void TakeEdges(std::span<const PinEdge> edges) = 0;
};

// One byte shifted by the SPI as master.
struct SpiShift {
    uint64_t start = 0;      // the E clock SPDR took the byte at
    uint32_t bitClocks = 2;  // E clocks per SCK cycle, even
    uint8_t out = 0;         // on MOSI, bit 7 first
    uint8_t in = 0;          // on MISO, bit 7 first: what the master takes in
    bool cpol = false;       // SCK's idle level
    bool cpha = false;       // data changes on SCK's first edge rather than before it
    bool misoAfter = false;  // MISO once the byte is in
    // Which of SCK, MOSI and MISO the byte is drawn on: a pin the chip
    // does not drive keeps its own level.
    PinLevelWord lines = 0;
};

class PinRecorder {
public:
    static constexpr size_t kDefaultCapacity = size_t(1) << 16;
    explicit PinRecorder(size_t capacity = kDefaultCapacity, PinSink* sink = nullptr);

    // ---- The consumer's side ----

    // The levels when recording began, and which pins were outputs then.
    PinLevelWord InitialLevels() const { return initialLevels_; }
    PinLevelWord InitialOutputs() const { return initialOutputs_; }
    // The E clock recording began at.
    uint64_t StartedAt() const { return startedAt_; }
    // Appends the changes up to the board's present, oldest first, and
    // forgets them. A frame still on the line keeps its later bits for the
    // next call.
    void Take(std::vector<PinEdge>& out);
    // Hands everything up to the board's present to the sink; bits of a
    // frame the run did not reach are dropped. For the end of a run.
    void Finish();
    // Changes dropped unseen because the buffer filled without a sink.
    uint64_t Dropped() const { return dropped_; }

    // ---- The board's side ----

    void Start(uint64_t at, PinLevelWord levels, PinLevelWord outputs);
    // The pins stand at `levels` from E clock `at` on.
    void Note(uint64_t at, PinLevelWord levels, PinLevelWord outputs);
    // One SCI frame on `line`: the start bit at `start`, then `dataBits`
    // bits of `data` from bit 0 up, then the stop bit, each `bitClocks` long.
    void Frame(PinSignal line, uint64_t start, uint32_t bitClocks, uint16_t data, int dataBits);
    // One SPI byte: eight SCK cycles from `start`, SPIF's clock at their end.
    // After it MOSI holds bit 0 and SCK idles.
    void Spi(const SpiShift& shift);
    // The SPI let go of its pins at `at` with that byte half shifted: its
    // later bits never reach the pins, which stand as the next Note says.
    void SpiAbandoned(uint64_t at);
    // The board's clock starts again from zero (the Reset command): later
    // changes are stamped after the earlier ones all the same.
    void ClockRestarted(uint64_t before);

private:
    void Insert(const PinEdge& edge);
    // The line's level from `at` on, if it changes there.
    void Draw(PinSignal line, uint64_t at, bool level, bool output, bool& current);
    // A frame decides `line` up to `until`, leaving it at `after`.
    void Hold(PinSignal line, uint64_t until, bool after);
    void MakeRoom();
    // How many of the oldest edges lie at or before the board's present.
    size_t Due() const;

    size_t capacity_;
    PinSink* sink_;
    uint64_t epoch_ = 0;  // added to the board's clock, which a Reset restarts
    uint64_t now_ = 0;
    uint64_t startedAt_ = 0;
    uint64_t handedOutTo_ = 0;  // no edge handed out lies after this
    PinLevelWord initialLevels_ = 0;
    PinLevelWord initialOutputs_ = 0;
    PinLevelWord levels_ = 0;  // as the pins last stood, the framed lines without their frames
    // Until when a frame holds each line: its own bits decide it then.
    std::array<uint64_t, kPinSignalCount> frameUntil_{};
    PinLevelWord held_ = 0;            // the lines a frame has held since Start
    PinLevelWord lineAfterFrame_ = 0;  // each line's level once its frame is out
    SpiShift spi_;                     // the last SPI byte, from the clock it started at
    PinLevelWord spiBefore_ = 0;       // its lines' levels before it
    std::vector<PinEdge> edges_;       // in order of time
    uint64_t dropped_ = 0;
};

// The board's present levels and output pins, as the recorder takes them.
PinLevelWord BoardPinLevelWord(const Machine& m);
PinLevelWord BoardPinOutputWord(const Machine& m);

// The attached recorder takes the pins as they stand, from E clock `at` of
// the board's clock on.
void RecordPins(Machine& m, uint64_t at);
// What the board calls wherever pins may have changed.
inline void NotePins(Machine& m, uint64_t at) {
    if (m.pinRecorder != nullptr) [[unlikely]]
        RecordPins(m, at);
}

// Attaches the recorder to an EVB machine (null detaches); it starts from
// the pins as they stand.
void AttachPinRecorder(Machine& m, PinRecorder* recorder);
// Ends the recording at the board's present: what it holds up to there goes
// to its sink, and it is detached. Call it between steps.
void FinishPinRecording(Machine& m);
