// The recording of a run, for stepping back: a journal of what each step
// changed, in a ring bounded in bytes. A step's record holds the registers
// and the board's state from before it, then the old data and attribute
// byte of each address the step wrote, in the order it wrote them, and the
// SCI bytes it took from the terminal. Undoing a step plays its record
// backwards. When the ring is full the oldest steps go, a block at a time.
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

    // Around one step. The record is kept unless the step changed nothing at
    // all (a stop before a breakpoint, a STOP that stays put).
    void BeginStep(const Machine& m);
    void EndStep(const Machine& m, ExecStatus status);

    // The checked access and the I/O hooks, during a step.
    void NoteWrite(const Machine& m, uint16_t a) {
        if (used_ + kEntryBytes > open_->size()) [[unlikely]]
            open_->resize(open_->size() * 2);
        uint8_t* e = open_->data() + used_;
        e[0] = uint8_t(a >> 8);
        e[1] = uint8_t(a);
        e[2] = m.memory.data[a];
        e[3] = m.memory.attributes[a];
        used_ += kEntryBytes;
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

private:
    struct Header {
        CpuState cpu;
        EventClock events;
        IoState::Saved io;
        ExecStatus status;       // what the step reported going forward
        uint16_t statusAddress;  // and where
    };
    static constexpr size_t kEntryBytes = 4;
    static constexpr size_t kFooterBytes = 4;
    // Room a block keeps for one more record: far more writes than any step
    // makes (an interrupt entry stacks nine bytes).
    static constexpr size_t kRecordRoom = sizeof(Header) + 64 * kEntryBytes + kFooterBytes;
    // An attribute bit no byte of memory carries: the entry is an SCI byte
    // taken from the terminal, not a write.
    static constexpr uint8_t kInputTaken = 0x80;

    struct Block {
        std::vector<uint8_t> bytes;
        size_t used = 0;
        uint64_t steps = 0;
    };
    void OpenBlock();
    void DropOldest();
    // The last record: its start and its size, in the last non-empty block.
    const Block* LastRecord(size_t& start, size_t& size) const;

    size_t blockBytes_ = 0;
    size_t maxBlocks_ = 0;
    std::deque<Block> blocks_;
    std::vector<uint8_t> spare_;  // a dropped block's storage, for the next one
    uint64_t steps_ = 0;
    // The step being recorded: its block's bytes and where it writes.
    std::vector<uint8_t>* open_ = nullptr;
    size_t recordStart_ = 0;
    size_t used_ = 0;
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

// One step with its record: ExecuteStep between BeginStep and EndStep, the
// checked access reporting to history meanwhile.
ExecStatus ExecuteRecordedStep(Machine& m, History& history, bool honourBreakpoints);
// ExecuteSteps with every step recorded: the same steps, one at a time.
ExecStatus ExecuteRecordedSteps(Machine& m, History& history, bool honourBreakpoints, uint32_t maxSteps,
                                uint32_t& executed);
