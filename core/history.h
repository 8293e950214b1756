// The recording of a run, for stepping back: a journal of what each step
// changed, in a ring bounded in bytes. A step's record holds the registers
// from before it, then, in the order the step made them, an entry for each
// address it wrote (the old data and attribute byte), for each SCI byte it
// took from the terminal and, at the first thing it did beyond the CPU and
// memory (an I/O access, an interrupt, a board event reached, the settling
// of the board's timers at the end of a run of steps), the board's state as
// it stood before the step: its event clock, its timers and, on the EVB, its
// peripherals and register block, which the board's timers change without
// passing the checked access. Most steps do nothing of the kind, and their
// records hold only the registers and the writes. Undoing a step plays its
// record backwards. When the ring is full the oldest steps go, a block at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/machine.h"

inline constexpr size_t kDefaultHistoryBytes = size_t(64) << 20;
// Below this a ring would hold too few steps to be of use.
inline constexpr size_t kMinHistoryBytes = 4096;

class History {
public:
    explicit History(size_t byteLimit = kDefaultHistoryBytes);

    // The bound, kMinHistoryBytes at least. A smaller bound than the steps
    // recorded need drops the oldest of them.
    void SetByteLimit(size_t bytes);
    size_t ByteLimit() const { return blockBytes_ * maxBlocks_; }
    // The steps that can be undone.
    uint64_t Steps() const { return steps_; }
    void Clear();

    // Where the run of steps writes its records: held by the run in host
    // registers and given back around every out-of-line call, which may
    // record through the History itself. Every byte stored into the ring is
    // a byte store the compiler must assume may change any member, so the
    // run's own copy is what keeps the step's bookkeeping off memory.
    struct Cursor {
        uint8_t* at = nullptr;      // the next byte of the open block to write
        uint8_t* starts = nullptr;  // a record may begin up to here
        uint8_t* record = nullptr;  // the open record, if any
        uint32_t closed = 0;        // records closed since the cursor was taken
        bool noted = false;         // the open record holds the board's state
    };
    // The cursor at the end of what is recorded, with room for what a step
    // through the run's cache writes: a record's registers, two writes and
    // its end. A block is opened for a record only when none is open.
    Cursor TakeCursor();
    // Passed by value: the run's copy never has its address taken.
    void GiveCursor(Cursor cursor);
    // The registers from before a step, at the start of its record.
    static constexpr size_t kRegistersBytes = sizeof(CpuState);
    // The block is full: the next record begins another. Cold.
    [[gnu::cold, gnu::noinline]] Cursor NextBlock(Cursor cursor);
    // Before the first thing a step does beyond the CPU and memory: the
    // board's state as it was before the step goes into its record.
    void NoteBoard(const Machine& m) {
        if (recordOpen_ && !noted_) [[unlikely]]
            NoteBoardState(m);
    }
    // The record of the last step of a run of steps is closed with the
    // status the run ended on. A step that changed nothing at all (a stop
    // before a breakpoint) is no step and its record goes; a STOP spends its
    // E clocks and is one.
    void EndStep(const Machine& m, ExecStatus status);

    // The checked access and the I/O hooks, during a step, through the
    // Machine.
    void NoteWrite(const Machine& m, uint16_t a) {
        uint8_t* e = Reserve(kEntryBytes);
        e[0] = uint8_t(a >> 8);
        e[1] = uint8_t(a);
        e[2] = m.memory.data[a];
        e[3] = m.memory.attributes[a];
    }
    void NoteInputTaken(uint8_t byte);

    // What undoing the last step will show before it is done.
    struct LastStep {
        uint16_t pc = 0;             // where the machine will be
        ExecStatus status = 0;       // what the step reported going forward
        uint16_t statusAddress = 0;  // and where
        // A byte it wrote that is now under a watchpoint, if any.
        bool wroteWatched = false;
        uint16_t watchedAddress = 0;
    };
    LastStep PeekLast(const Machine& m) const;
    // Restores the machine to where it was before the last recorded step and
    // forgets that step. False when there is none.
    bool UndoStep(Machine& m);

    static constexpr size_t kEntryBytes = 4;

private:
    // The board's state in a record: everything a step can change that is
    // neither a register nor a byte the checked access wrote.
    struct Board {
        EventClock events;
        IoState::Saved io;
    };
    static constexpr size_t kEvbBytes = sizeof(EvbState) + kEvbRegisterCount;
    // A status at the end of a record: what the step reported going forward.
    struct Status {
        ExecStatus status;
        uint16_t address;
    };
    static constexpr size_t kFooterBytes = 4;
    // An entry is a write unless the attribute byte has this bit, which no
    // byte of memory carries; then the entry is tagged: the second byte says
    // what it is, the first holds its byte (a taken SCI byte), and the
    // record's board state or status lies just before it.
    static constexpr uint8_t kTagged = 0x80;
    enum Tag : uint8_t { kInputTag = 1, kBoardTag = 2, kStatusTag = 3 };
    // Room a block keeps beyond its size for the step being recorded when it
    // is full: more writes than any step makes (an interrupt entry stacks nine
    // bytes), the board's state and the status. A step that wrote more would
    // grow its block rather than be cut short.
    static constexpr size_t kStepRoom = kRegistersBytes + 16 * kEntryBytes + sizeof(Board) + kEvbBytes + kEntryBytes +
                                        sizeof(Status) + kEntryBytes + kFooterBytes;
    // What a record needs to begin in a block: its registers, the writes of
    // a step through the run's cache (two at most) and the end of the record.
    static constexpr size_t kStartRoom = kRegistersBytes + 2 * kEntryBytes + kFooterBytes;

    struct Block {
        std::vector<uint8_t> bytes;
        size_t used = 0;
        uint64_t steps = 0;
    };
    [[gnu::cold, gnu::noinline]] void NoteBoardState(const Machine& m);
    [[gnu::cold, gnu::noinline]] void OpenBlock();
    [[gnu::cold, gnu::noinline]] void GrowBlock(size_t bytes);
    // Room for `bytes` more in the open record, with its status and its end.
    uint8_t* Reserve(size_t bytes) {
        if (used_ + bytes + kEntryBytes + sizeof(Status) + kFooterBytes > capacity_) [[unlikely]]
            GrowBlock(bytes);
        uint8_t* e = base_ + used_;
        used_ += bytes;
        return e;
    }
    static void Tag(uint8_t* e, uint8_t tag, uint16_t value);
    // Calls entry(e, part) for each entry of the record from its last, with
    // the board's state or status before a tagged entry as part, while it
    // gives true.
    template <class F>
    static void EntriesBackwards(const uint8_t* record, size_t size, F&& entry);
    // Block::used of the block being written is brought up to date only
    // when a run of steps ends, or the block is left.
    void DropOldest();
    // The last record: its start and its size, in the last non-empty block.
    const Block* LastRecord(size_t& start, size_t& size) const;
    // The board's state as the step before the one being undone found it,
    // kept from the last undo: a step that did nothing beyond the CPU and
    // memory found the board as the step after it did.
    void TakeBaseline(const Machine& m);
    void ApplyBaseline(Machine& m) const;

    size_t blockBytes_ = 0;
    size_t maxBlocks_ = 0;
    std::deque<Block> blocks_;
    std::vector<uint8_t> spare_;  // a dropped block's storage, for the next one
    uint64_t steps_ = 0;
    // The block records go to, and the step being recorded.
    Block* openBlock_ = nullptr;
    uint8_t* base_ = nullptr;  // its bytes
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t recordStart_ = 0;
    bool recordOpen_ = false;
    bool noted_ = false;
    // The board's state before the step last undone, valid until the next
    // step is recorded.
    bool baselineValid_ = false;
    Board baseline_{};
    uint8_t baselineEvb_[kEvbBytes] = {};
};

// The hooks of the checked access: one predictable branch when nothing is
// recorded.
inline void RecordWrite(Machine& m, uint16_t a) {
    if (m.history) [[unlikely]]
        m.history->NoteWrite(m, a);
}

// A digest of what the program's steps can change: the registers, the
// board's timers, and every byte of memory with whether it is defined. Two
// equal digests mean, in practice, nothing was changed in between; the
// run layer takes it to tell an edit or a load from the recording's end.
uint64_t StateFingerprint(const Machine& m);

// One step with its record: ExecuteStep with the checked access reporting to
// history, then EndStep.
ExecStatus ExecuteRecordedStep(Machine& m, History& history, bool honourBreakpoints);
// ExecuteSteps with every step recorded: the same steps through the same loop.
ExecStatus ExecuteRecordedSteps(Machine& m, History& history, bool honourBreakpoints, uint32_t maxSteps,
                                uint32_t& executed);
