// The recording of a run, for stepping back: a journal of what each step
// changed, in a ring bounded in bytes. A record holds the registers from
// before its first step and then, in the order the steps made them, an
// entry for each address they wrote (the old data and attribute byte), for
// each SCI byte taken from the terminal and, at the first thing a step did
// beyond the CPU and memory (an I/O access, an interrupt, a board event
// reached, the settling of the board's timers at the end of a run of
// steps), the board's state as it stood before that step: its event clock,
// its timers and, on the EVB, its peripherals and register block, which the
// board's timers change without passing the checked access.
//
// Most steps do nothing beyond the CPU and memory, and what they do follows
// from the registers and memory alone: a record goes on over such steps, up
// to kSegmentSteps of them, and ends after the first that did more. Going
// back into a record of many steps takes memory back to its start and runs
// all but its last step again, each into a record of its own; the last is
// then undone from what the record holds. When the ring is full the oldest
// records go, a block at a time.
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
// The most steps one record holds, fewer in a small ring: going back into
// it runs them again.
inline constexpr uint32_t kSegmentSteps = 1024;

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
        uint8_t* starts = nullptr;  // past this a step begins a new record
        uint8_t* step = nullptr;    // where the current step's entries begin
        uint32_t steps = 0;         // the steps of the open record
        uint32_t limit = 0;         // the steps it may hold: a new one begins then
        bool noted = false;         // the open record holds the board's state
    };
    Cursor TakeCursor();
    // Passed by value: the run's copy never has its address taken.
    void GiveCursor(Cursor cursor);
    // A step begins a record: the open one is closed and the registers from
    // before the step begin the next, in a new block if this one is full.
    [[gnu::cold, gnu::noinline]] void NextRecord(const Machine& m);
    // Before the first thing a step does beyond the CPU and memory: the
    // board's state as it was before the step goes into its record.
    void NoteBoard(const Machine& m) {
        if (recordOpen_ && !noted_ && !replaying_) [[unlikely]]
            NoteBoardState(m);
    }
    // The record is closed with the status the run of steps ended on. A last
    // step that changed nothing at all (a stop before a breakpoint) is no
    // step and goes; a STOP spends its E clocks and is one.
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

    // What undoing the last step will show before it is done. The last
    // record is taken apart into steps first if it holds many.
    struct LastStep {
        uint16_t pc = 0;             // where the machine will be
        ExecStatus status = 0;       // what the step reported going forward
        uint16_t statusAddress = 0;  // and where
        // A byte it wrote that is now under a watchpoint, if any.
        bool wroteWatched = false;
        uint16_t watchedAddress = 0;
    };
    LastStep PeekLast(Machine& m);
    // Restores the machine to where it was before the last recorded step and
    // forgets that step. False when there is none.
    bool UndoStep(Machine& m);

    static constexpr size_t kEntryBytes = 4;

private:
    // A record begins with the registers and what else a step's result
    // depends on beyond memory.
    struct Head {
        CpuState cpu;
        bool stackPullUninitializes;
    };
    // The board's state in a record: everything a step can change that is
    // neither a register nor a byte the checked access wrote, with where
    // the step's own entries begin, so many bytes before it.
    struct Board {
        uint16_t stepBytes;
        EventClock events;
        IoState::Saved io;
    };
    static constexpr size_t kEvbBytes = sizeof(EvbState) + kEvbRegisterCount;
    // A status at the end of a record: what its last step reported going forward.
    struct Status {
        ExecStatus status;
        uint16_t address;
    };
    // The record's size and its steps.
    static constexpr size_t kFooterBytes = 8;
    // An entry is a write unless the attribute byte has this bit, which no
    // byte of memory carries; then the entry is tagged: the third byte says
    // what it is, the first two hold its value (a taken SCI byte, the size
    // of the board's state), and the board's state or status lies just
    // before it.
    static constexpr uint8_t kTagged = 0x80;
    // A baseline is the board's state as the record's steps left it, when
    // the end of a run settled the board's timers in a step that then went.
    enum Tag : uint8_t { kInputTag = 1, kBoardTag = 2, kStatusTag = 3, kBaselineTag = 4 };
    // Room a block keeps beyond where a step may begin for that step: more
    // writes than any step makes (an interrupt entry stacks nine bytes), the
    // board's state, the status and the record's end. A step that wrote more
    // would grow its block rather than be cut short.
    static constexpr size_t kStepRoom = sizeof(Head) + 16 * kEntryBytes + sizeof(Board) + kEvbBytes + kEntryBytes +
                                        sizeof(Status) + kEntryBytes + kFooterBytes;
    // What a step through the run's cache writes: two entries at most.
    static constexpr size_t kCachedRoom = 2 * kEntryBytes;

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
    void CloseRecord();
    static void Tag(uint8_t* e, uint8_t tag, uint16_t value);
    // Calls entry(e, part) for each entry from body to end, the last first,
    // with the board's state or status before a tagged entry as part, while
    // it gives true.
    template <class F>
    static void EntriesBackwards(const uint8_t* body, const uint8_t* end, F&& entry);
    // Block::used of the block being written is brought up to date only
    // when a run of steps ends, or the block is left.
    void DropOldest();
    // The last record: its start and its size, in the last non-empty block,
    // the empty blocks after it dropped.
    Block* LastRecord(size_t& start, size_t& size, uint32_t& steps);
    // The last record, if it holds many steps, taken apart into one a step.
    void SplitLast(Machine& m);
    // The board's state as the step before the one being undone found it,
    // kept from the last undo: a step that did nothing beyond the CPU and
    // memory found the board as the step after it did.
    void TakeBaseline(const Machine& m);
    void ApplyBaseline(Machine& m) const;
    bool BoardUnchanged(const Machine& m, const uint8_t* part, size_t bytes) const;
    // Whether the record before the open one ends with a step that holds the
    // board's state: then nothing needs the board as the open one found it.
    bool PreviousRecordNoted() const;

    size_t blockBytes_ = 0;
    size_t maxBlocks_ = 0;
    std::deque<Block> blocks_;
    std::vector<uint8_t> spare_;  // a dropped block's storage, for the next one
    uint64_t steps_ = 0;
    // The block records go to, and the record being written.
    Block* openBlock_ = nullptr;
    uint8_t* base_ = nullptr;  // its bytes
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t recordStart_ = 0;
    size_t stepStart_ = 0;  // where the current step's entries begin
    uint32_t recordSteps_ = 0;
    uint32_t recordLimit_ = kSegmentSteps;  // the steps a record may hold
    bool recordOpen_ = false;
    bool noted_ = false;
    // Steps run again to take a record apart: their state is known already.
    bool replaying_ = false;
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
// Runs `count` steps again that were recorded and are known to do nothing
// beyond the CPU and memory, through m.history; a status a breakpoint or
// watchpoint set since makes is passed over. The board is the caller's to
// keep from the steps (execute_step.cpp).
void ReplaySteps(Machine& m, uint32_t count);
