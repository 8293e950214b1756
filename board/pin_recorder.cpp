#include "board/pin_recorder.h"

#include <algorithm>
#include <bit>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/event_clock.h"

namespace {

constexpr std::string_view kNames[kPinSignalCount] = {
    "PA0", "PA1", "PA2", "PA3", "PA4", "PA5", "PA6", "PA7", "PB0", "PB1", "PB2", "PB3", "PB4", "PB5", "PB6", "PB7",
    "PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7", "PD0", "PD1", "PD2", "PD3", "PD4", "PD5", "PE0", "PE1",
    "PE2", "PE3", "PE4", "PE5", "PE6", "PE7", "QA",  "QB",  "QC",  "QD",  "QE",  "QF",  "QG",  "QH",  "IRQ", "XIRQ",
};

// A frame's bits are far fewer than this; the buffer never holds only them.
constexpr size_t kMinCapacity = 64;

PinLevelWord PortWord(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t q) {
    return PinLevelWord(a) << int(PinSignal::PA0) | PinLevelWord(b) << int(PinSignal::PB0) |
           PinLevelWord(c) << int(PinSignal::PC0) | PinLevelWord(d & 0x3F) << int(PinSignal::PD0) |
           PinLevelWord(e) << int(PinSignal::PE0) | PinLevelWord(q) << int(PinSignal::QA);
}

constexpr PinSignal kSpiLines[] = {kMiso, kMosi, kSck};
// An SPI byte's eight SCK cycles in halves, and the clock after them.
constexpr int kSpiHalves = 16;

uint64_t HalfAt(const SpiShift& shift, int k) { return shift.start + uint64_t(k) * (shift.bitClocks / 2); }

// A line's level from half `k` of the byte on. Data moves at the start of a
// cycle: before its first edge when CPHA is 0, on it when CPHA is 1.
bool SpiLevel(const SpiShift& shift, PinSignal line, int k) {
    if (k >= kSpiHalves) {
        if (line == kSck) return shift.cpol;
        return line == kMosi ? (shift.out & 1) != 0 : shift.misoAfter;
    }
    if (line == kSck) return shift.cpol != (shift.cpha != ((k & 1) != 0));
    return (((line == kMosi ? shift.out : shift.in) >> (7 - k / 2)) & 1) != 0;
}

}  // namespace

std::string_view PinSignalName(PinSignal signal) {
    const int i = int(signal);
    return i >= 0 && i < kPinSignalCount ? kNames[i] : std::string_view("?");
}

PinRecorder::PinRecorder(size_t capacity, PinSink* sink) : capacity_(std::max(capacity, kMinCapacity)), sink_(sink) {
    edges_.reserve(capacity_);
}

void PinRecorder::Start(uint64_t at, PinLevelWord levels, PinLevelWord outputs) {
    now_ = startedAt_ = handedOutTo_ = at;
    epoch_ = 0;
    initialLevels_ = levels_ = levels;
    initialOutputs_ = outputs;
    frameUntil_ = {};
    held_ = 0;
    lineAfterFrame_ = levels | PinBit(kRxD) | PinBit(kTxD);
    edges_.clear();
    dropped_ = 0;
}

void PinRecorder::ClockRestarted(uint64_t before) { epoch_ += before; }

void PinRecorder::Note(uint64_t at, PinLevelWord levels, PinLevelWord outputs) {
    at += epoch_;
    now_ = std::max(now_, at);
    PinLevelWord changed = levels ^ levels_;
    levels_ = levels;
    while (changed != 0) {
        const int bit = std::countr_zero(changed);
        changed &= changed - 1;
        const PinSignal signal = PinSignal(bit);
        const bool level = ((levels >> bit) & 1) != 0;
        uint64_t when = at;
        const PinLevelWord mask = PinBit(signal);
        // Under a frame the line follows its bits; the pin's own level
        // takes over once the frame is out, if it differs then.
        if ((held_ & mask) != 0 && at <= frameUntil_[bit]) {
            if (level == ((lineAfterFrame_ & mask) != 0)) continue;
            when = frameUntil_[bit];
        }
        lineAfterFrame_ = level ? lineAfterFrame_ | mask : lineAfterFrame_ & ~mask;
        Insert({when, signal, level, ((outputs >> bit) & 1) != 0});
    }
}

void PinRecorder::Frame(PinSignal line, uint64_t start, uint32_t bitClocks, uint16_t data, int dataBits) {
    // One frame at a time on a line, and none before what was handed out:
    // a frame that cannot have its time before it moves whole, so that its
    // bits stay as long as the rate makes them.
    start = std::max({start + epoch_, frameUntil_[int(line)], handedOutTo_});
    const bool output = line == kTxD;
    bool level = true;  // the line marks before the start bit
    const auto bitAt = [&](int i, bool next) { Draw(line, start + uint64_t(i) * bitClocks, next, output, level); };
    bitAt(0, false);
    for (int i = 0; i < dataBits; ++i) bitAt(i + 1, ((data >> i) & 1) != 0);
    bitAt(dataBits + 1, true);
    Hold(line, start + uint64_t(dataBits + 2) * bitClocks, true);
}

void PinRecorder::Spi(const SpiShift& shift) {
    spi_ = shift;
    spi_.start = std::max(shift.start + epoch_, handedOutTo_);
    for (const PinSignal line : kSpiLines)
        if ((shift.lines & PinBit(line)) != 0) spi_.start = std::max(spi_.start, frameUntil_[int(line)]);
    spiBefore_ = lineAfterFrame_;
    const uint64_t end = spi_.start + 8 * uint64_t(shift.bitClocks);
    for (const PinSignal line : kSpiLines) {
        if ((shift.lines & PinBit(line)) == 0) continue;
        const bool output = line != kMiso;
        bool level = (lineAfterFrame_ & PinBit(line)) != 0;
        for (int k = 0; k <= kSpiHalves; ++k) Draw(line, HalfAt(spi_, k), SpiLevel(spi_, line, k), output, level);
        Hold(line, end, level);
    }
}

void PinRecorder::SpiAbandoned(uint64_t at) {
    at = std::max(at + epoch_, handedOutTo_);
    for (const PinSignal line : kSpiLines) {
        const PinLevelWord mask = PinBit(line);
        if ((spi_.lines & mask) == 0 || frameUntil_[int(line)] <= at) continue;
        std::erase_if(edges_, [&](const PinEdge& e) { return e.signal == line && e.at > at; });
        bool level = (spiBefore_ & mask) != 0;
        for (int k = 0; k <= kSpiHalves && HalfAt(spi_, k) <= at; ++k) level = SpiLevel(spi_, line, k);
        // The line stands where the byte left it; the pin's own level
        // follows at the same clock if it differs.
        frameUntil_[int(line)] = at;
        lineAfterFrame_ = level ? lineAfterFrame_ | mask : lineAfterFrame_ & ~mask;
        levels_ = level ? levels_ | mask : levels_ & ~mask;
    }
}

void PinRecorder::Draw(PinSignal line, uint64_t at, bool level, bool output, bool& current) {
    if (level != current) Insert({at, line, level, output});
    current = level;
}

void PinRecorder::Hold(PinSignal line, uint64_t until, bool after) {
    const PinLevelWord mask = PinBit(line);
    frameUntil_[int(line)] = until;
    held_ |= mask;
    lineAfterFrame_ = after ? lineAfterFrame_ | mask : lineAfterFrame_ & ~mask;
}

void PinRecorder::Insert(const PinEdge& edge) {
    if (edges_.size() >= capacity_) MakeRoom();
    PinEdge e = edge;
    // What was handed out stays in order: nothing goes in before it.
    e.at = std::max(e.at, handedOutTo_);
    auto it = edges_.end();
    while (it != edges_.begin() && (it - 1)->at > e.at) --it;
    edges_.insert(it, e);
}

size_t PinRecorder::Due() const {
    size_t due = edges_.size();
    while (due > 0 && edges_[due - 1].at > now_) --due;
    return due;
}

void PinRecorder::MakeRoom() {
    size_t due = Due();
    if (due == 0) return;
    if (sink_ != nullptr) {
        sink_->TakeEdges(std::span(edges_.data(), due));
    } else {
        due = std::max<size_t>(due / 2, 1);
        dropped_ += due;
    }
    handedOutTo_ = std::max(handedOutTo_, edges_[due - 1].at);
    edges_.erase(edges_.begin(), edges_.begin() + std::ptrdiff_t(due));
}

void PinRecorder::Take(std::vector<PinEdge>& out) {
    const size_t due = Due();
    if (due == 0) return;
    out.insert(out.end(), edges_.begin(), edges_.begin() + std::ptrdiff_t(due));
    handedOutTo_ = std::max(handedOutTo_, edges_[due - 1].at);
    edges_.erase(edges_.begin(), edges_.begin() + std::ptrdiff_t(due));
}

void PinRecorder::Finish() {
    const size_t due = Due();
    if (sink_ != nullptr && due > 0) sink_->TakeEdges(std::span(edges_.data(), due));
    if (due > 0) handedOutTo_ = std::max(handedOutTo_, edges_[due - 1].at);
    edges_.clear();
}

PinLevelWord BoardPinLevelWord(const Machine& m) {
    if (m.board != BoardKind::Evb) return 0;
    const EvbState& s = m.evb;
    const PortLevels p = BoardPortLevels(m);
    const uint8_t q = s.spiDevice == SpiDevice::ShiftRegister595 ? s.latch595 : 0;
    PinLevelWord word = PortWord(p.a, p.b, p.c, p.d, p.e, q);
    if (s.irqPin) word |= PinBit(PinSignal::IRQ);
    if (!s.traceLatch && s.xirqPin) word |= PinBit(PinSignal::XIRQ);
    return word;
}

PinLevelWord BoardPinOutputWord(const Machine& m) {
    if (m.board != BoardKind::Evb) return 0;
    const EvbState& s = m.evb;
    const uint8_t* r = s.regs;
    uint8_t d = r[evb::DDRD];
    if (r[evb::SCCR2] & evb::kTe) d |= 0x02;
    if (r[evb::SCCR2] & evb::kRe) d &= uint8_t(~0x01);
    // MISO is the master's input whatever DDRD says.
    if ((r[evb::SPCR] & evb::kSpe) && (r[evb::SPCR] & evb::kMstr)) d &= uint8_t(~0x04);
    const uint8_t q = s.spiDevice == SpiDevice::ShiftRegister595 ? 0xFF : 0;
    return PortWord(PortAOutputMask(m), 0xFF, r[evb::DDRC], d, 0, q);
}

void RecordPins(Machine& m, uint64_t at) { m.pinRecorder->Note(at, BoardPinLevelWord(m), BoardPinOutputWord(m)); }

void AttachPinRecorder(Machine& m, PinRecorder* recorder) {
    m.pinRecorder = recorder;
    if (recorder != nullptr) recorder->Start(m.evb.boardClock, BoardPinLevelWord(m), BoardPinOutputWord(m));
}

void FinishPinRecording(Machine& m) {
    if (m.pinRecorder == nullptr) return;
    SettleCycles(m);
    RecordPins(m, m.evb.boardClock);
    m.pinRecorder->Finish();
    m.pinRecorder = nullptr;
}
