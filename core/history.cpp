#include "core/history.h"

#include <algorithm>

#include "core/cpu.h"
#include "core/event_clock.h"

namespace {

uint32_t GetFooter(const uint8_t* at) {
    uint32_t size;
    std::memcpy(&size, at, sizeof size);
    return size;
}

// The attribute bits a step can change: writes define a byte, stack pulls
// may make it undefined again. The others belong to the loader and the
// user (a breakpoint set after the run stays when the run goes back).
constexpr uint8_t kStepAttributes = ATTR_INIT;

}  // namespace

History::History(size_t byteLimit) { SetByteLimit(byteLimit); }

void History::SetByteLimit(size_t bytes) {
    bytes = std::max(bytes, kMinHistoryBytes);
    // Blocks of at most a sixteenth of the bound, so the ring keeps at
    // least fifteen sixteenths of its steps when it drops the oldest.
    const size_t blockBytes = std::clamp(bytes / 16, 8 * kRecordRoom, size_t(1) << 20);
    if (blockBytes != blockBytes_) {
        Clear();
        spare_.clear();
        spare_.shrink_to_fit();
        blockBytes_ = blockBytes;
        used_ = blockBytes_;
    }
    maxBlocks_ = std::max<size_t>(bytes / blockBytes_, 2);
    while (blocks_.size() > maxBlocks_) DropOldest();
}

void History::Clear() {
    while (!blocks_.empty()) DropOldest();
    steps_ = 0;
    recordOpen_ = false;
}

void History::DropOldest() {
    Block& oldest = blocks_.front();
    steps_ -= oldest.steps;
    if (openBlock_ == &oldest) {
        // The next step opens a block of its own.
        openBlock_ = nullptr;
        base_ = nullptr;
        capacity_ = 0;
        used_ = blockBytes_;
        recordOpen_ = false;
    }
    spare_ = std::move(oldest.bytes);
    blocks_.pop_front();
}

void History::OpenBlock() {
    if (openBlock_) openBlock_->used = used_;
    if (blocks_.size() >= maxBlocks_) DropOldest();
    Block& block = blocks_.emplace_back();
    block.bytes = std::move(spare_);
    spare_ = {};
    block.bytes.resize(blockBytes_);
    openBlock_ = &block;
    base_ = block.bytes.data();
    capacity_ = block.bytes.size();
    used_ = 0;
}

void History::GrowBlock() {
    openBlock_->bytes.resize(capacity_ + kRecordRoom);
    base_ = openBlock_->bytes.data();
    capacity_ = openBlock_->bytes.size();
}

void History::NoteInputTaken(uint8_t byte) {
    uint8_t* e = Entry();
    e[0] = e[1] = 0;
    e[2] = byte;
    e[3] = kInputTaken;
}

void History::NoteEvb(const Machine& m) {
    static_assert(kEvbRecordRoom <= 8 * kRecordRoom, "an EVB step fits in the smallest block");
    if (recordStart_ + kEvbRecordRoom > blockBytes_) {
        // The block keeps room for a teaching board's step only: the record,
        // its header so far, begins the next block instead.
        uint8_t header[sizeof(Header)];
        std::memcpy(header, base_ + recordStart_, sizeof header);
        used_ = recordStart_;
        OpenBlock();
        std::memcpy(base_, header, sizeof header);
        recordStart_ = 0;
        used_ = sizeof header;
        recordOpen_ = true;
    }
    uint8_t* record = base_ + recordStart_;
    constexpr bool kEvb = true;
    std::memcpy(record + offsetof(Header, evb), &kEvb, sizeof kEvb);
    uint8_t* part = base_ + used_;
    std::memcpy(part, &m.evb, sizeof m.evb);
    std::memcpy(part + sizeof m.evb, m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount);
    used_ += kEvbBytes;
}

void History::EndStep(const Machine& m, ExecStatus status) {
    if (!recordOpen_) return;
    const uint8_t* record = base_ + recordStart_;
    Header h;
    std::memcpy(&h, record, sizeof h);
    if (status != 0 && used_ == recordStart_ + BodyOffset(h)) [[unlikely]] {
        // A step that stopped before doing anything is no step.
        const CpuState& before = h.cpu;
        const bool evbSame = !h.evb || (std::memcmp(record + sizeof h, &m.evb, sizeof m.evb) == 0 &&
                                        std::memcmp(record + sizeof h + sizeof m.evb,
                                                    m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount) == 0);
        if (std::memcmp(&before, &m.cpu, sizeof before) == 0 && evbSame) {
            used_ = recordStart_;
            openBlock_->used = used_;
            recordOpen_ = false;
            return;
        }
    }
    CloseRecord(status, m.StatusAddress);
}

const History::Block* History::LastRecord(size_t& start, size_t& size) const {
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
        if (b->steps == 0) continue;
        size = GetFooter(b->bytes.data() + b->used - kFooterBytes);
        start = b->used - size;
        return &*b;
    }
    return nullptr;
}

History::LastStep History::PeekLast(const Machine& m) const {
    LastStep last;
    size_t start, size;
    const Block* b = LastRecord(start, size);
    if (!b) return last;
    const uint8_t* record = b->bytes.data() + start;
    Header h;
    std::memcpy(&h, record, sizeof h);
    last.pc = h.cpu.PC;
    last.status = h.status;
    last.statusAddress = h.statusAddress;
    for (const uint8_t* e = record + BodyOffset(h); e < record + size - kFooterBytes; e += kEntryBytes) {
        if (e[3] & kInputTaken) continue;
        const uint16_t a = uint16_t(e[0] << 8 | e[1]);
        if (m.memory.attributes[a] & ATTR_WATCH) {
            last.wroteWatched = true;
            last.watchedAddress = a;
        }
    }
    return last;
}

bool History::UndoStep(Machine& m) {
    size_t start, size;
    if (!LastRecord(start, size)) return false;
    // Empty blocks after the last record go first: the step is undone where
    // it was recorded, and the next step records after what is left.
    while (blocks_.back().steps == 0) {
        spare_ = std::move(blocks_.back().bytes);
        blocks_.pop_back();
    }
    recordOpen_ = false;
    Block& b = blocks_.back();
    const uint8_t* record = b.bytes.data() + start;
    Header h;
    std::memcpy(&h, record, sizeof h);
    // Backwards, so a byte written twice in one step gets its first old value.
    const uint8_t* body = record + BodyOffset(h);
    for (const uint8_t* e = record + size - kFooterBytes - kEntryBytes; e >= body; e -= kEntryBytes) {
        if (e[3] & kInputTaken) {
            if (m.sci) m.sci->SciReturnInput(e[2]);
            continue;
        }
        const uint16_t a = uint16_t(e[0] << 8 | e[1]);
        m.memory.data[a] = e[2];
        uint8_t& f = m.memory.attributes[a];
        f = uint8_t((f & ~kStepAttributes) | (e[3] & kStepAttributes));
    }
    if (h.evb) {
        const uint8_t* part = record + sizeof h;
        std::memcpy(&m.evb, part, sizeof m.evb);
        std::memcpy(m.memory.data.data() + kEvbRegisterBase, part + sizeof m.evb, kEvbRegisterCount);
    }
    m.cpu = h.cpu;
    m.events = h.events;
    m.io.Restore(h.io);
    // A step recorded in the middle of a run of steps found the board's
    // timers owing it clocks; they are handed over now, as the run of steps
    // would have at its end.
    SettleCycles(m);
    m.execStatus = 0;
    m.StatusAddress = 0;
    m.OtherAddress = 0;
    m.watchHitCount = 0;
    b.used = start;
    --b.steps;
    --steps_;
    openBlock_ = &b;
    base_ = b.bytes.data();
    capacity_ = b.bytes.size();
    used_ = start;
    return true;
}

uint64_t StateFingerprint(const Machine& m) {
    uint64_t h = 0x243F6A8885A308D3ull;
    const auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    const uint8_t* data = m.memory.data.data();
    const uint8_t* attributes = m.memory.attributes.data();
    constexpr uint64_t kInitBits = 0x0101010101010101ull * ATTR_INIT;
    for (size_t i = 0; i < kMemorySize; i += 8) {
        uint64_t d, a;
        std::memcpy(&d, data + i, 8);
        std::memcpy(&a, attributes + i, 8);
        mix(d);
        mix(a & kInitBits);
    }
    uint8_t cpu[sizeof(CpuState)];
    std::memcpy(cpu, &m.cpu, sizeof cpu);
    for (size_t i = 0; i + 4 <= sizeof cpu; i += 4) {
        uint32_t w;
        std::memcpy(&w, cpu + i, 4);
        mix(w);
    }
    // The keypad is the user's input, not the program's state: a key
    // pressed while stopped ends nothing.
    mix(m.io.rtiCount);
    mix(m.io.copCount);
    mix(uint32_t(m.io.sciTxCountdown));
    mix(m.io.rtiTick);
    return h;
}

ExecStatus ExecuteRecordedStep(Machine& m, History& history, bool honourBreakpoints) {
    m.history = &history;
    const ExecStatus status = ExecuteStep(m, honourBreakpoints);
    m.history = nullptr;
    history.EndStep(m, status);
    return status;
}

ExecStatus ExecuteRecordedSteps(Machine& m, History& history, bool honourBreakpoints, uint32_t maxSteps,
                                uint32_t& executed) {
    m.history = &history;
    const ExecStatus status = ExecuteSteps(m, honourBreakpoints, maxSteps, executed);
    m.history = nullptr;
    history.EndStep(m, status);
    return status;
}
