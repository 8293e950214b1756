// The recording of a run, for stepping back: a journal of what each step
// changed, in a ring bounded in bytes. A step's record holds the registers
// and the board's state from before it, then the old data and attribute
// byte of each address the step wrote, in the order it wrote them, and the
// SCI bytes it took from the terminal. On the EVB the header is followed by
// the board's peripheral state and the register block as memory shows it:
// the board's timers change both without passing the checked access.
// Undoing a step plays its record backwards. When the ring is full the
// oldest steps go, a block at a time.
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

    // Around the steps: each step opens its record as it begins (the run
    // of steps calls this), which closes the record of the step before it;
    // EndStep closes the last one with the status the steps ended on. A
    // step that changed nothing at all (a stop before a breakpoint) is no
    // step and its record goes; a STOP spends its E clocks and is one.
    // The members are taken into locals first: every store into the ring
    // is a byte store, which the compiler must assume may change them.
    void BeginStep(const Machine& m) {
        size_t used = used_;
        uint8_t* base = base_;
        if (recordOpen_) {
            // The step before ended without a status: the loop goes on only then.
            const uint32_t size = uint32_t(used + kFooterBytes - recordStart_);
            std::memcpy(base + used, &size, sizeof size);
            used += kFooterBytes;
            ++openBlock_->steps;
            ++steps_;
        }
        if (used + kRecordRoom > blockBytes_) [[unlikely]] {
            used_ = used;
            OpenBlock();
            used = used_;
            base = base_;
        }
        recordStart_ = used;
        recordOpen_ = true;
        used_ = used + sizeof(Header);
        // Straight into the record, part by part: a whole header put
        // together first costs the store forwarding of every step.
        uint8_t* record = base + used;
        const IoState::Saved io = m.io.Snapshot();
        constexpr uint64_t kNoStatus = 0;
        static_assert(sizeof(Header) - offsetof(Header, status) == sizeof kNoStatus);
        std::memcpy(record + offsetof(Header, cpu), &m.cpu, sizeof m.cpu);
        std::memcpy(record + offsetof(Header, events), &m.events, sizeof m.events);
        std::memcpy(record + offsetof(Header, io), &io, sizeof io);
        std::memcpy(record + offsetof(Header, status), &kNoStatus, sizeof kNoStatus);
        if (m.board == BoardKind::Evb) [[unlikely]]
            NoteEvb(m);
    }
    void EndStep(const Machine& m, ExecStatus status);

    // The checked access and the I/O hooks, during a step.
    void NoteWrite(const Machine& m, uint16_t a) {
        uint8_t* e = Entry();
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

private:
    struct Header {
        CpuState cpu;
        EventClock events;
        IoState::Saved io;
        ExecStatus status;       // what the step reported going forward
        uint16_t statusAddress;  // and where
        bool evb;                // kEvbBytes of the EVB's state follow
    };
    static constexpr size_t kEvbBytes = sizeof(EvbState) + kEvbRegisterCount;
    static constexpr size_t kEntryBytes = 4;
    static constexpr size_t kFooterBytes = 4;
    // Room a block keeps for one more record: more writes than any step
    // makes (an interrupt entry stacks nine bytes). A step that wrote more
    // would grow its block rather than be cut short.
    static constexpr size_t kRecordRoom = sizeof(Header) + 16 * kEntryBytes + kFooterBytes;
    // The room an EVB step needs: more than the teaching board's, which
    // keeps its smaller room so that its blocks are used to the end.
    static constexpr size_t kEvbRecordRoom = kRecordRoom + kEvbBytes;
    // An attribute bit no byte of memory carries: the entry is an SCI byte
    // taken from the terminal, not a write.
    static constexpr uint8_t kInputTaken = 0x80;

    struct Block {
        std::vector<uint8_t> bytes;
        size_t used = 0;
        uint64_t steps = 0;
    };
    // Out of line, to keep the teaching board's step as it was.
    [[gnu::noinline]] void NoteEvb(const Machine& m);
    // Where a record's write entries begin.
    static size_t BodyOffset(const Header& h) { return sizeof(Header) + (h.evb ? kEvbBytes : 0); }
    [[gnu::cold, gnu::noinline]] void OpenBlock();
    [[gnu::cold, gnu::noinline]] void GrowBlock();
    uint8_t* Entry() {
        if (used_ + kEntryBytes + kFooterBytes > capacity_) [[unlikely]]
            GrowBlock();
        uint8_t* e = base_ + used_;
        used_ += kEntryBytes;
        return e;
    }
    void CloseRecord(ExecStatus status, uint16_t statusAddress) {
        uint8_t* record = base_ + recordStart_;
        std::memcpy(record + offsetof(Header, status), &status, sizeof status);
        std::memcpy(record + offsetof(Header, statusAddress), &statusAddress, sizeof statusAddress);
        const uint32_t size = uint32_t(used_ + kFooterBytes - recordStart_);
        std::memcpy(base_ + used_, &size, sizeof size);
        used_ += kFooterBytes;
        ++openBlock_->steps;
        openBlock_->used = used_;
        ++steps_;
        recordOpen_ = false;
    }
    // Block::used of the block being written is brought up to date only
    // when a run of steps ends, or the block is left.
    void DropOldest();
    // The last record: its start and its size, in the last non-empty block.
    const Block* LastRecord(size_t& start, size_t& size) const;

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
// ExecuteSteps with every step recorded: the same steps, one at a time.
ExecStatus ExecuteRecordedSteps(Machine& m, History& history, bool honourBreakpoints, uint32_t maxSteps,
                                uint32_t& executed);
