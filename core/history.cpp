#include "core/history.h"

#include <algorithm>

#include "core/cpu.h"
#include "core/event_clock.h"

namespace {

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
    // A record taken apart into one a step fits in about a block.
    recordLimit_ = uint32_t(std::clamp<size_t>(blockBytes_ / 64, 1, kSegmentSteps));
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
    // Taking a record apart keeps every step: the ring is over its bound by
    // those steps' records until they are undone or the next run records.
    while (!replaying_ && blocks_.size() >= maxBlocks_) DropOldest();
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
    } else if (recordOpen_ && used_ + kCachedRoom + kFooterBytes > capacity_) {
        GrowBlock(kCachedRoom);
    }
    Cursor cursor;
    cursor.at = base_ + used_;
    cursor.starts = base_ + (blockBytes_ - kStepRoom);
    if (recordOpen_) {
        cursor.step = base_ + stepStart_;
        cursor.steps = recordSteps_;
        // A step that did more than the CPU and memory ends its record.
        cursor.limit = noted_ ? recordSteps_ : recordLimit_;
        cursor.noted = noted_;
    }
    return cursor;
}

void History::GiveCursor(Cursor cursor) {
    used_ = size_t(cursor.at - base_);
    if (recordOpen_) {
        stepStart_ = size_t(cursor.step - base_);
        recordSteps_ = cursor.steps;
        noted_ = cursor.noted;
    }
}

void History::CloseRecord() {
    const uint32_t footer[2] = {uint32_t(used_ + kFooterBytes - recordStart_), recordSteps_};
    std::memcpy(base_ + used_, footer, sizeof footer);
    used_ += kFooterBytes;
    openBlock_->steps += recordSteps_;
    openBlock_->used = used_;
    steps_ += recordSteps_;
    recordOpen_ = false;
    noted_ = false;
    baselineValid_ = false;
}

void History::NextRecord(const Machine& m) {
    if (recordOpen_) CloseRecord();
    if (!openBlock_ || used_ + kStepRoom > blockBytes_) OpenBlock();
    const Head head{m.cpu, m.protections.stackPullUninitializes};
    std::memcpy(base_ + used_, &head, sizeof head);
    recordStart_ = used_;
    used_ += sizeof head;
    stepStart_ = used_;
    recordSteps_ = 0;
    recordOpen_ = true;
    noted_ = false;
}

void History::NoteBoardState(const Machine& m) {
    const bool evb = m.board == BoardKind::Evb;
    const size_t bytes = sizeof(Board) + (evb ? kEvbBytes : 0);
    const uint16_t stepBytes = uint16_t(used_ - stepStart_);
    uint8_t* part = Reserve(bytes + kEntryBytes);
    const Board board{stepBytes, m.events, m.io.Snapshot()};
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
void History::EntriesBackwards(const uint8_t* body, const uint8_t* end, F&& entry) {
    for (const uint8_t* e = end - kEntryBytes; e >= body; e -= kEntryBytes) {
        if (!(e[3] & kTagged)) {
            if (!entry(e, nullptr)) return;
            continue;
        }
        const size_t bytes = e[2] == kBoardTag || e[2] == kBaselineTag ? size_t(e[0] | e[1] << 8)
                             : e[2] == kStatusTag                      ? sizeof(Status)
                                                                       : 0;
        if (!entry(e, e - bytes)) return;
        e -= bytes;
    }
}

bool History::BoardUnchanged(const Machine& m, const uint8_t* part, size_t bytes) const {
    Board board;
    std::memcpy(&board, part, sizeof board);
    const IoState::Saved io = m.io.Snapshot();
    if (board.events.settledAt != m.events.settledAt || std::memcmp(&board.io, &io, sizeof io) != 0) return false;
    if (bytes == sizeof(Board)) return true;
    const uint8_t* evb = part + sizeof(Board);
    return std::memcmp(evb, &m.evb, sizeof m.evb) == 0 &&
           std::memcmp(evb + sizeof m.evb, m.memory.data.data() + kEvbRegisterBase, kEvbRegisterCount) == 0;
}

void History::EndStep(const Machine& m, ExecStatus status) {
    if (!recordOpen_) return;
    if (status == ST_BREAKPOINT && m.StatusAddress == m.cpu.PC && m.cpu.EClockTicks == m.events.stepStart &&
        recordSteps_ != 0) [[unlikely]] {
        // A stop at a breakpoint that charged nothing executed nothing: if
        // it left the board as it found it too, it is no step.
        bool nothing = false;
        const uint8_t* board = nullptr;
        size_t boardBytes = 0;
        EntriesBackwards(base_ + stepStart_, base_ + used_, [&](const uint8_t* e, const uint8_t* part) {
            nothing = (e[3] & kTagged) && e[2] == kBoardTag;
            board = part;
            boardBytes = size_t(e[0] | e[1] << 8);
            return nothing;
        });
        // The run's end settled the board's timers in that step: the step
        // before it must still find the board as it was before that.
        const bool settled = nothing && !BoardUnchanged(m, board, boardBytes);
        if (nothing && recordSteps_ > 1) {
            const std::vector<uint8_t> part(board, board + boardBytes);
            used_ = stepStart_;
            --recordSteps_;
            if (settled) {
                std::memcpy(Reserve(boardBytes + kEntryBytes), part.data(), boardBytes);
                Tag(base_ + used_ - kEntryBytes, kBaselineTag, uint16_t(boardBytes));
            }
            CloseRecord();
            return;
        }
        if (nothing && (!settled || PreviousRecordNoted())) {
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
    CloseRecord();
}

bool History::PreviousRecordNoted() const {
    const uint8_t* end;
    if (recordStart_ != 0) {
        end = base_ + recordStart_;
    } else if (blocks_.size() >= 2 && blocks_[blocks_.size() - 2].steps != 0) {
        const Block& b = blocks_[blocks_.size() - 2];
        end = b.bytes.data() + b.used;
    } else {
        return true;  // there is none to go back to
    }
    uint32_t footer[2];
    std::memcpy(footer, end - kFooterBytes, sizeof footer);
    const uint8_t* record = end - footer[0];
    bool noted = false;
    EntriesBackwards(record + sizeof(Head), end - kFooterBytes, [&](const uint8_t* e, const uint8_t*) {
        noted = (e[3] & kTagged) && (e[2] == kBoardTag || e[2] == kBaselineTag);
        return !noted;
    });
    return noted;
}

History::Block* History::LastRecord(size_t& start, size_t& size, uint32_t& steps) {
    while (!blocks_.empty() && blocks_.back().steps == 0) {
        if (openBlock_ == &blocks_.back()) openBlock_ = nullptr;
        spare_ = std::move(blocks_.back().bytes);
        blocks_.pop_back();
    }
    if (blocks_.empty()) return nullptr;
    Block& b = blocks_.back();
    uint32_t footer[2];
    std::memcpy(footer, b.bytes.data() + b.used - kFooterBytes, sizeof footer);
    size = footer[0];
    steps = footer[1];
    start = b.used - size;
    return &b;
}

void History::SplitLast(Machine& m) {
    size_t start, size;
    uint32_t steps;
    Block* b = LastRecord(start, size, steps);
    if (!b || steps <= 1) return;
    const std::vector<uint8_t> record(b->bytes.begin() + ptrdiff_t(start), b->bytes.begin() + ptrdiff_t(start + size));
    Head head;
    std::memcpy(&head, record.data(), sizeof head);
    const uint8_t* body = record.data() + sizeof head;
    const uint8_t* end = record.data() + size - kFooterBytes;
    // Only the last step can have done more than the CPU and memory; if it
    // did, its entries begin where its board state says, and it is not run
    // again.
    const uint8_t* last = end;
    uint32_t replayed = steps;
    // The board as the steps left it, when the run's end settled it in a
    // step that then went: the last step's record keeps it.
    const uint8_t* baseline = end;
    EntriesBackwards(body, end, [&](const uint8_t* e, const uint8_t* part) {
        if ((e[3] & kTagged) && e[2] == kBoardTag) {
            Board board;
            std::memcpy(&board, part, sizeof board);
            last = part - board.stepBytes;
            replayed = steps - 1;
            return false;
        }
        if ((e[3] & kTagged) && e[2] == kBaselineTag) baseline = part;
        return true;
    });
    // The machine as it is, to be given back: the registers, the event
    // clock the steps run again under a plan of their own, and every byte
    // the record wrote.
    struct Byte {
        uint16_t address;
        uint8_t data, attributes;
    };
    std::vector<Byte> now;
    const ExecStatus status = m.execStatus;
    const uint16_t statusAddress = m.StatusAddress, otherAddress = m.OtherAddress, watchOld = m.WatchOld,
                   watchNew = m.WatchNew, stepAddress = m.StepAddress, previousStepAddress = m.PreviousStepAddress;
    const auto watchHits = m.watchHits;
    const uint8_t watchHitCount = m.watchHitCount;
    const CpuState cpu = m.cpu;
    const EventClock events = m.events;
    const bool stackPull = m.protections.stackPullUninitializes;
    const bool baselineValid = baselineValid_;
    EntriesBackwards(body, end, [&](const uint8_t* e, const uint8_t*) {
        if (e[3] & kTagged) return true;
        const uint16_t a = uint16_t(e[0] << 8 | e[1]);
        now.push_back({a, m.memory.data[a], m.memory.attributes[a]});
        m.memory.data[a] = e[2];
        uint8_t& f = m.memory.attributes[a];
        f = uint8_t((f & ~kStepAttributes) | (e[3] & kStepAttributes));
        return true;
    });
    b->used = start;
    b->steps -= steps;
    steps_ -= steps;
    openBlock_ = b;
    base_ = b->bytes.data();
    capacity_ = b->bytes.size();
    used_ = start;
    recordOpen_ = false;
    // The steps again, one a record, under a plan that asks nothing of the
    // board: they did nothing beyond the CPU and memory the first time.
    m.cpu = head.cpu;
    m.protections.stackPullUninitializes = head.stackPullUninitializes;
    m.events.attention = 0;
    m.events.eventAt = m.cpu.EClockTicks + (uint32_t(1) << 30);
    m.events.endBatch = false;
    History* const recording = m.history;
    m.history = this;
    replaying_ = true;
    const uint32_t limit = recordLimit_;
    recordLimit_ = 1;
    ReplaySteps(m, replayed);
    if (recordOpen_) {
        const size_t bytes = size_t(end - baseline);
        std::memcpy(Reserve(bytes), baseline, bytes);
        CloseRecord();
    }
    if (replayed != steps) {
        // The last step's record: its registers as the steps run again left
        // them, and its entries as they were.
        NextRecord(m);
        const size_t bytes = size_t(end - last);
        std::memcpy(Reserve(bytes), last, bytes);
        recordSteps_ = 1;
        CloseRecord();
    }
    recordLimit_ = limit;
    replaying_ = false;
    m.history = recording;
    // The last noted first: an address written twice was noted the second
    // time with what its earlier write had left.
    for (auto byte = now.rbegin(); byte != now.rend(); ++byte) {
        m.memory.data[byte->address] = byte->data;
        m.memory.attributes[byte->address] = byte->attributes;
    }
    m.cpu = cpu;
    m.events = events;
    m.protections.stackPullUninitializes = stackPull;
    m.execStatus = status;
    m.StatusAddress = statusAddress;
    m.OtherAddress = otherAddress;
    m.WatchOld = watchOld;
    m.WatchNew = watchNew;
    m.StepAddress = stepAddress;
    m.PreviousStepAddress = previousStepAddress;
    m.watchHits = watchHits;
    m.watchHitCount = watchHitCount;
    baselineValid_ = baselineValid;
}

History::LastStep History::PeekLast(Machine& m) {
    LastStep last;
    SplitLast(m);
    size_t start, size;
    uint32_t steps;
    const Block* b = LastRecord(start, size, steps);
    if (!b) return last;
    const uint8_t* record = b->bytes.data() + start;
    Head head;
    std::memcpy(&head, record, sizeof head);
    last.pc = head.cpu.PC;
    // Backwards, so the first watched byte met is the last one written.
    EntriesBackwards(record + sizeof head, record + size - kFooterBytes, [&](const uint8_t* e, const uint8_t* part) {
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
    baseline_ = Board{0, m.events, m.io.Snapshot()};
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
    SplitLast(m);
    size_t start, size;
    uint32_t steps;
    Block* b = LastRecord(start, size, steps);
    if (!b) return false;
    recordOpen_ = false;
    noted_ = false;
    // The machine's board as the last step left it, before the timers are
    // settled again below; a record with the board's state replaces it.
    if (!baselineValid_) TakeBaseline(m);
    const uint8_t* record = b->bytes.data() + start;
    // Backwards, so a byte written twice in one step gets its first old value.
    EntriesBackwards(record + sizeof(Head), record + size - kFooterBytes, [&](const uint8_t* e, const uint8_t* part) {
        if (!(e[3] & kTagged)) {
            const uint16_t a = uint16_t(e[0] << 8 | e[1]);
            m.memory.data[a] = e[2];
            uint8_t& f = m.memory.attributes[a];
            f = uint8_t((f & ~kStepAttributes) | (e[3] & kStepAttributes));
        } else if (e[2] == kInputTag) {
            if (m.sci) m.sci->SciReturnInput(e[0]);
        } else if (e[2] == kBoardTag || e[2] == kBaselineTag) {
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
    b->used = start;
    --b->steps;
    --steps_;
    openBlock_ = b;
    base_ = b->bytes.data();
    capacity_ = b->bytes.size();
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
