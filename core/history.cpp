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
    const size_t blockBytes = std::clamp(bytes / 16, 4 * kStepRoom, size_t(1) << 20);
    if (blockBytes != blockBytes_) {
        Clear();
        spare_.clear();
        spare_.shrink_to_fit();
        blockBytes_ = blockBytes;
    }
    maxBlocks_ = std::max<size_t>(bytes / blockBytes_, 2);
    while (blocks_.size() > maxBlocks_) DropOldest();
}

void History::Clear() {
    while (!blocks_.empty()) DropOldest();
    steps_ = 0;
    recordOpen_ = false;
    noted_ = false;
    baselineValid_ = false;
}

void History::DropOldest() {
    Block& oldest = blocks_.front();
    steps_ -= oldest.steps;
    if (openBlock_ == &oldest) {
        // The next step opens a block of its own.
        openBlock_ = nullptr;
        base_ = nullptr;
        capacity_ = 0;
        used_ = 0;
        recordOpen_ = false;
        noted_ = false;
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

void History::GrowBlock(size_t bytes) {
    openBlock_->bytes.resize(used_ + bytes + kStepRoom);
    base_ = openBlock_->bytes.data();
    capacity_ = openBlock_->bytes.size();
}

History::Cursor History::TakeCursor() {
    if (!openBlock_) {
        OpenBlock();
    } else if (recordOpen_ && used_ + kStartRoom > capacity_) {
        GrowBlock(kStartRoom);
    }
    Cursor cursor;
    cursor.at = base_ + used_;
    // A record that begins by here has a step's room before the block's end.
    cursor.starts = base_ + (blockBytes_ - kStepRoom);
    cursor.record = recordOpen_ ? base_ + recordStart_ : nullptr;
    cursor.noted = noted_;
    return cursor;
}

void History::GiveCursor(Cursor cursor) {
    used_ = size_t(cursor.at - base_);
    recordOpen_ = cursor.record != nullptr;
    if (recordOpen_) recordStart_ = size_t(cursor.record - base_);
    noted_ = cursor.noted;
    if (cursor.closed != 0) {
        openBlock_->steps += cursor.closed;
        steps_ += cursor.closed;
        baselineValid_ = false;
    }
}

History::Cursor History::NextBlock(Cursor cursor) {
    cursor.record = nullptr;
    GiveCursor(cursor);
    OpenBlock();
    return TakeCursor();
}

void History::NoteBoardState(const Machine& m) {
    const bool evb = m.board == BoardKind::Evb;
    const size_t bytes = sizeof(Board) + (evb ? kEvbBytes : 0);
    uint8_t* part = Reserve(bytes + kEntryBytes);
    const Board board{m.events, m.io.Snapshot()};
    std::memcpy(part, &board, sizeof board);
    if (evb) {
        std::memcpy(part + sizeof board, &m.evb, sizeof m.evb);
        std::memcpy(part + sizeof board + sizeof m.evb, m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount);
    }
    Tag(part + bytes, kBoardTag, uint16_t(bytes));
    noted_ = true;
}

void History::NoteInputTaken(uint8_t byte) { Tag(Reserve(kEntryBytes), kInputTag, byte); }

void History::Tag(uint8_t* e, uint8_t tag, uint16_t value) {
    e[0] = uint8_t(value);
    e[1] = uint8_t(value >> 8);
    e[2] = tag;
    e[3] = kTagged;
}

template <class F>
void History::EntriesBackwards(const uint8_t* record, size_t size, F&& entry) {
    const uint8_t* body = record + kRegistersBytes;
    for (const uint8_t* e = record + size - kFooterBytes - kEntryBytes; e >= body; e -= kEntryBytes) {
        if (!(e[3] & kTagged)) {
            if (!entry(e, nullptr)) return;
            continue;
        }
        const size_t bytes = e[2] == kBoardTag ? size_t(e[0] | e[1] << 8) : e[2] == kStatusTag ? sizeof(Status) : 0;
        if (!entry(e, e - bytes)) return;
        e -= bytes;
    }
}

void History::EndStep(const Machine& m, ExecStatus status) {
    if (!recordOpen_) return;
    const uint8_t* record = base_ + recordStart_;
    if (status != 0 && std::memcmp(record, &m.cpu, kRegistersBytes) == 0) [[unlikely]] {
        // A step that stopped before doing anything is no step.
        bool changed = false;
        EntriesBackwards(record, used_ + kFooterBytes - recordStart_, [&](const uint8_t* e, const uint8_t* part) {
            if (!(e[3] & kTagged) || e[2] == kInputTag) {
                changed = true;
            } else if (e[2] == kBoardTag && size_t(e[0] | e[1] << 8) > sizeof(Board)) {
                const uint8_t* evb = part + sizeof(Board);
                changed =
                    std::memcmp(evb, &m.evb, sizeof m.evb) != 0 ||
                    std::memcmp(evb + sizeof m.evb, m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount) != 0;
            }
            return !changed;
        });
        if (!changed) {
            used_ = recordStart_;
            openBlock_->used = used_;
            recordOpen_ = false;
            noted_ = false;
            return;
        }
    }
    if (status != 0 || m.StatusAddress != 0) {
        uint8_t* part = Reserve(sizeof(Status) + kEntryBytes);
        const Status s{status, m.StatusAddress};
        std::memcpy(part, &s, sizeof s);
        Tag(part + sizeof s, kStatusTag, 0);
    }
    const uint32_t size = uint32_t(used_ + kFooterBytes - recordStart_);
    std::memcpy(base_ + used_, &size, sizeof size);
    used_ += kFooterBytes;
    ++openBlock_->steps;
    openBlock_->used = used_;
    ++steps_;
    recordOpen_ = false;
    noted_ = false;
    baselineValid_ = false;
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
    CpuState before;
    std::memcpy(&before, record, sizeof before);
    last.pc = before.PC;
    // Backwards, so the first watched byte met is the last one written.
    EntriesBackwards(record, size, [&](const uint8_t* e, const uint8_t* part) {
        if (!(e[3] & kTagged)) {
            const uint16_t a = uint16_t(e[0] << 8 | e[1]);
            if (!last.wroteWatched && (m.memory.attributes[a] & ATTR_WATCH)) {
                last.wroteWatched = true;
                last.watchedAddress = a;
            }
        } else if (e[2] == kStatusTag) {
            Status s;
            std::memcpy(&s, part, sizeof s);
            last.status = s.status;
            last.statusAddress = s.address;
        }
        return true;
    });
    return last;
}

void History::TakeBaseline(const Machine& m) {
    baseline_ = Board{m.events, m.io.Snapshot()};
    if (m.board == BoardKind::Evb) {
        std::memcpy(baselineEvb_, &m.evb, sizeof m.evb);
        std::memcpy(baselineEvb_ + sizeof m.evb, m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount);
    }
}

void History::ApplyBaseline(Machine& m) const {
    m.events = baseline_.events;
    m.io.Restore(baseline_.io);
    if (m.board == BoardKind::Evb) {
        std::memcpy(&m.evb, baselineEvb_, sizeof m.evb);
        std::memcpy(m.memory.data.data() + kEvbRegisterBase, baselineEvb_ + sizeof m.evb, kEvbRegisterCount);
    }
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
    noted_ = false;
    // The machine's board as the last step left it, before the timers are
    // settled again below; a record with the board's state replaces it.
    if (!baselineValid_) TakeBaseline(m);
    Block& b = blocks_.back();
    const uint8_t* record = b.bytes.data() + start;
    // Backwards, so a byte written twice in one step gets its first old value.
    EntriesBackwards(record, size, [&](const uint8_t* e, const uint8_t* part) {
        if (!(e[3] & kTagged)) {
            const uint16_t a = uint16_t(e[0] << 8 | e[1]);
            m.memory.data[a] = e[2];
            uint8_t& f = m.memory.attributes[a];
            f = uint8_t((f & ~kStepAttributes) | (e[3] & kStepAttributes));
        } else if (e[2] == kInputTag) {
            if (m.sci) m.sci->SciReturnInput(e[0]);
        } else if (e[2] == kBoardTag) {
            std::memcpy(&baseline_, part, sizeof baseline_);
            if (size_t(e[0] | e[1] << 8) > sizeof(Board)) std::memcpy(baselineEvb_, part + sizeof(Board), kEvbBytes);
        }
        return true;
    });
    std::memcpy(&m.cpu, record, sizeof m.cpu);
    ApplyBaseline(m);
    m.events.stepStart = m.cpu.EClockTicks;
    baselineValid_ = true;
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
