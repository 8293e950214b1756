// The step loop and the page-0 opcode map, one line an opcode in opcode
// order. Each line charges its E clocks right after the opcode bytes and
// before its first operand, so timer reads already see them.
//
// Each kind of run instantiates the loop in a translation unit of its own
// (execute_step.cpp: the checked step and the plain run through the
// register cache; recorded_steps.cpp: the recorded run): every
// instantiation is one very large function, and kept apart they build in
// parallel and can be given their own compile options.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/addressing.h"
#include "core/alu.h"
#include "core/cpu.h"
#include "core/history.h"
#include "core/interrupts.h"
#include "core/ops_arith.h"
#include "core/ops_bits.h"
#include "core/ops_data.h"
#include "core/ops_flow.h"
#include "core/prefixed_pages.h"
#include "core/recording_cache.h"
#include "core/register_cache.h"

namespace step_loop {

// STOP ends the run and stays put, so resuming stops again until the user
// moves PC or resets.
template <class M>
ExecStatus Stop(M& m) {
    m.cpu.PC = uint16_t(m.cpu.PC - 1);
    m.StatusAddress = m.cpu.PC;
    m.execStatus = ST_STOP;
    return ST_STOP;
}

// One step with every check of every byte, through the Machine itself
// (execute_step.cpp).
ExecStatus CheckedStep(Machine& m, bool honourBreakpoints);

// The steps of a recorded run, through RecordingCache (recorded_steps.cpp).
ExecStatus RecordedSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed);

// The bytes each instruction of page 0 can fetch, its opcode included. A
// prefix counts the longest instruction of its page ($18: BRSET ff,Y,mm,rr).
// An opcode the simulator does not implement fetches only itself.
// clang-format off
constexpr uint8_t kInstructionBytes[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // $0x
    1, 1, 4, 4, 3, 3, 1, 1, 5, 1, 4, 1, 3, 3, 4, 4,  // $1x: BRSET, BSET, prefixes $18 and $1A
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $2x: branches
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // $3x
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // $4x
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // $5x
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $6x: ff,X
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // $7x: hhll
    2, 2, 2, 3, 2, 2, 2, 1, 2, 2, 2, 2, 3, 2, 3, 1,  // $8x: #, SUBD/CPX/LDS #word, BSR, XGDX
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $9x: dd
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $Ax: ff,X
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // $Bx: hhll
    2, 2, 2, 3, 2, 2, 2, 1, 2, 2, 2, 2, 3, 3, 3, 1,  // $Cx: #, ADDD/LDD/LDX #word, prefix $CD, STOP
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $Dx: dd
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // $Ex: ff,X
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // $Fx: hhll
};
// clang-format on
static_assert(std::endian::native == std::endian::little, "the attribute word is read low byte first");

// For each opcode, the attribute bits that make its bytes plain code, laid
// over the word of attributes from PC on: CODE, INIT and BREAK of each byte
// it can fetch.
constexpr std::array<uint64_t, 256> kLookedAt = [] {
    std::array<uint64_t, 256> looked{};
    for (size_t op = 0; op < looked.size(); ++op) {
        for (unsigned i = 0; i < kInstructionBytes[op]; ++i)
            looked[op] |= uint64_t(ATTR_CODE | ATTR_INIT | ATTR_BREAK) << 8 * i;
    }
    return looked;
}();
constexpr uint64_t kPlainBytes = 0x0101010101010101 * (ATTR_CODE | ATTR_INIT);

// Whether the step through the cache has nothing to do before its opcode
// and every byte the instruction can fetch is one Fetch8 takes plainly:
// no interrupt source that I lets through, no CLI or WAI under way, and
// code bytes with a defined value and no breakpoint from PC on. Their
// attributes are read as one word. Most steps are such.
inline bool PlainStep(const RegisterCache& m, uint8_t opcode) {
    const CpuState& c = m.cpu;
    uint64_t attributes;
    if (!m.quiet || c.PC > kMemorySize - sizeof attributes) return false;
    std::memcpy(&attributes, &m.memory.attributes[c.PC], sizeof attributes);
    const uint64_t looked = kLookedAt[opcode];
    return (attributes & looked) == (kPlainBytes & looked);
}

// CLI, SEI and TAP change what the start of the next step looks at.
inline void StartConditionsChanged(Machine&) {}
inline void StartConditionsChanged(RegisterCache& r) { r.NoteStartConditions(); }

// Steps through the cache, or one step with every check through the Machine
// (CheckedStep). The report fields start cleared, and any step that sets
// them ends the run. Through the cache only a plain step is taken here; any
// other goes through the Machine, whose step looks at everything on its own.
//
// Each opcode ends with NEXT, which through the cache is its own copy of the
// end of the step and the start of the next down to the jump to the next
// opcode, rather than all opcodes sharing one jump: each jump is predicted
// from the opcode before it. Flattened: the helpers of every opcode are
// inlined, only the checked accesses' cold paths stay out of line.
template <class M>
[[gnu::flatten, gnu::noinline]] ExecStatus Steps(Machine& whole, bool honourBreakpoints, uint32_t maxSteps,
                                                 uint32_t& executed) {
    constexpr bool kCached = kCodeBytesChecked<M>;
    std::conditional_t<kCached, M, Machine&> m{whole};
    CpuState& c = m.cpu;
#define OPCODE(code) op_##code:
#define ROW(h)                                                                                              \
    &&op_##h##0, &&op_##h##1, &&op_##h##2, &&op_##h##3, &&op_##h##4, &&op_##h##5, &&op_##h##6, &&op_##h##7, \
        &&op_##h##8, &&op_##h##9, &&op_##h##A, &&op_##h##B, &&op_##h##C, &&op_##h##D, &&op_##h##E, &&op_##h##F
    // Where each opcode's line starts.
    static const void* const kOpcodes[256] = {ROW(0x0), ROW(0x1), ROW(0x2), ROW(0x3), ROW(0x4), ROW(0x5),
                                              ROW(0x6), ROW(0x7), ROW(0x8), ROW(0x9), ROW(0xA), ROW(0xB),
                                              ROW(0xC), ROW(0xD), ROW(0xE), ROW(0xF)};
#undef ROW
// The start of a step through the cache, down to the jump to its opcode.
// Where the step starts is kept for the reports: the instruction an error
// names, and for a fetch where no code is the one that jumped there.
#define START                               \
    BeginStep(m);                           \
    opcode = m.memory.data[c.PC];           \
    if (!PlainStep(m, opcode)) [[unlikely]] \
        goto slow_step;                     \
    s = c.PC;                               \
    whole.StepAddress = s;                  \
    c.PC = uint16_t(s + 1);                 \
    goto* kOpcodes[opcode]
// The end of a step: through the cache, the start of the next one unless
// the step's charge reached the board's next event (EndStep), a report was
// made, the run's last step was taken or the board has something for the
// run loop; through the Machine, the end of its one step.
#define NEXT                                                                                               \
    do {                                                                                                   \
        if constexpr (kCached) {                                                                           \
            ++n;                                                                                           \
            if ((int32_t(c.EClockTicks - m.events.eventAt) >= 0) | (m.execStatus != 0) | (n >= maxSteps) | \
                m.events.endBatch) [[unlikely]]                                                            \
                goto step_end;                                                                             \
            START;                                                                                         \
        } else {                                                                                           \
            goto finish;                                                                                   \
        }                                                                                                  \
    } while (false)
    uint32_t n = 0;
    uint16_t s;  // where the step's opcode is
    uint8_t opcode;
    if constexpr (kCached) {
        START;
    } else {
        // Kept for the reports: the step before this one is the jump that
        // brought the program here when this fetch finds no code.
        whole.PreviousStepAddress = whole.StepAddress;
        whole.StepAddress = c.PC;
        // Most steps have nothing to do before the opcode: no interrupt
        // source that I lets through, no CLI or WAI under way, and a code
        // byte at PC that Fetch8 takes plainly, so without a breakpoint. One
        // test covers all of that.
        const bool plain =
            (MaySelectInterrupt(m) | c.cliPending | c.waitState) == 0 &&
            (m.memory.attributes[c.PC] & (ATTR_CODE | ATTR_INIT | ATTR_BREAK)) == (ATTR_CODE | ATTR_INIT);
        if (!plain) [[unlikely]] {
            if (honourBreakpoints && (m.memory.attributes[c.PC] & ATTR_BREAK)) {
                m.StatusAddress = c.PC;
                m.execStatus = ST_BREAKPOINT;
                goto finish;
            }
            if (InterruptMayBeSelected(m)) {
                // The mask a CLI has just cleared still holds for this one step.
                if (const uint16_t vector = OutOfLine<SettledSelectInterrupt>(m, c.flagI || c.cliPending)) {
                    OutOfLine<ServiceInterrupt>(m, vector);
                    goto finish;
                }
            }
            // CLI lets interrupts in only after the interrupt check of the
            // following step. I itself read clear from the CLI on, as on the
            // chip; clearing it here too keeps a snapshot taken while I was
            // still shown set, and the release an unmaskable entry carries
            // into its handler.
            if (c.cliPending) {
                c.cliPending = 0;
                c.flagI = 0;
            }
            if (c.waitState) {
                ChargeCycles(m, 2);
                c.idleTicks += 2;
                goto finish;
            }
        }
        s = c.PC;
        goto* kOpcodes[Fetch8(m)];
    }

    // A step through the cache that is not plain.
    [[maybe_unused]] slow_step : if constexpr (kCached) {
        OutOfLine<CheckedStep>(m, honourBreakpoints);
        NEXT;
    }
    // NEXT found something to look at.
    [[maybe_unused]] step_end : if constexpr (kCached) {
        EndStep(m);
        if (m.execStatus != 0 || n >= maxSteps || m.events.endBatch) goto finish;
        START;
    }

    // One opcode a line, in opcode order: the file reads like the opcode map.
    // clang-format off
    OPCODE(0x00) ChargeCycles(m, 14); OutOfLine<IllegalOpcodeTrap>(m); NEXT;  // TEST: illegal-opcode trap
    OPCODE(0x01) ChargeCycles(m, 2); NEXT;  // NOP
    OPCODE(0x02) ChargeCycles(m, 41); IntegerDivide(c); NEXT;  // IDIV
    OPCODE(0x03) ChargeCycles(m, 41); FractionalDivide(c); NEXT;  // FDIV
    OPCODE(0x04) ChargeCycles(m, 3); c.D = Shift16(c, c.D, -1); NEXT;  // LSRD
    OPCODE(0x05) ChargeCycles(m, 3); c.D = Shift16(c, c.D, +1); NEXT;  // ASLD
    OPCODE(0x06) ChargeCycles(m, 2); RestoreCcr(c, c.GetA()); StartConditionsChanged(m); NEXT;  // TAP
    OPCODE(0x07) ChargeCycles(m, 2); c.SetA(c.PackCcr()); NEXT;  // TPA
    OPCODE(0x08) ChargeCycles(m, 3); c.X = Step16(c, c.X, +1); NEXT;  // INX
    OPCODE(0x09) ChargeCycles(m, 3); c.X = Step16(c, c.X, -1); NEXT;  // DEX
    OPCODE(0x0A) ChargeCycles(m, 2); c.flagV = 0; NEXT;  // CLV
    OPCODE(0x0B) ChargeCycles(m, 2); c.flagV = 1; NEXT;  // SEV
    OPCODE(0x0C) ChargeCycles(m, 2); c.flagC = 0; NEXT;  // CLC
    OPCODE(0x0D) ChargeCycles(m, 2); c.flagC = 1; NEXT;  // SEC
    OPCODE(0x0E) ChargeCycles(m, 2); c.flagI = 0; c.cliPending = 1; StartConditionsChanged(m); NEXT;  // CLI: interrupts are let in from the step after next
    OPCODE(0x0F) ChargeCycles(m, 2); c.flagI = 1; StartConditionsChanged(m); NEXT;  // SEI
    OPCODE(0x10) ChargeCycles(m, 2); c.SetA(Sub8(c, c.GetA(), c.GetB(), false)); NEXT;  // SBA
    OPCODE(0x11) ChargeCycles(m, 2); Sub8(c, c.GetA(), c.GetB(), false); NEXT;  // CBA
    OPCODE(0x12) ChargeCycles(m, 6); BranchIfBitsSet(m, AddrDirect(m)); NEXT;  // BRSET dd,mm,rr
    OPCODE(0x13) ChargeCycles(m, 6); BranchIfBitsClear(m, AddrDirect(m)); NEXT;  // BRCLR dd,mm,rr
    OPCODE(0x14) ChargeCycles(m, 6); BitSet(m, AddrDirect(m)); NEXT;  // BSET dd,mm
    OPCODE(0x15) ChargeCycles(m, 6); BitClear(m, AddrDirect(m)); NEXT;  // BCLR dd,mm
    OPCODE(0x16) ChargeCycles(m, 2); LoadB(m, c.GetA()); NEXT;  // TAB
    OPCODE(0x17) ChargeCycles(m, 2); LoadA(m, c.GetB()); NEXT;  // TBA
    OPCODE(0x18) ExecutePage18(m, s); NEXT;
    OPCODE(0x19) ChargeCycles(m, 2); DecimalAdjust(c); NEXT;  // DAA
    OPCODE(0x1A) ExecutePage1A(m, s); NEXT;
    OPCODE(0x1B) ChargeCycles(m, 2); c.SetA(Add8(c, c.GetA(), c.GetB(), false)); NEXT;  // ABA
    OPCODE(0x1C) ChargeCycles(m, 7); BitSet(m, AddrIndexedX(m)); NEXT;  // BSET ff,X,mm
    OPCODE(0x1D) ChargeCycles(m, 7); BitClear(m, AddrIndexedX(m)); NEXT;  // BCLR ff,X,mm
    OPCODE(0x1E) ChargeCycles(m, 7); BranchIfBitsSet(m, AddrIndexedX(m)); NEXT;  // BRSET ff,X,mm,rr
    OPCODE(0x1F) ChargeCycles(m, 7); BranchIfBitsClear(m, AddrIndexedX(m)); NEXT;  // BRCLR ff,X,mm,rr
    OPCODE(0x20) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x20)); NEXT;  // BRA
    OPCODE(0x21) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x21)); NEXT;  // BRN
    OPCODE(0x22) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x22)); NEXT;  // BHI
    OPCODE(0x23) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x23)); NEXT;  // BLS
    OPCODE(0x24) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x24)); NEXT;  // BCC
    OPCODE(0x25) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x25)); NEXT;  // BCS
    OPCODE(0x26) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x26)); NEXT;  // BNE
    OPCODE(0x27) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x27)); NEXT;  // BEQ
    OPCODE(0x28) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x28)); NEXT;  // BVC
    OPCODE(0x29) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x29)); NEXT;  // BVS
    OPCODE(0x2A) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2A)); NEXT;  // BPL
    OPCODE(0x2B) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2B)); NEXT;  // BMI
    OPCODE(0x2C) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2C)); NEXT;  // BGE
    OPCODE(0x2D) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2D)); NEXT;  // BLT
    OPCODE(0x2E) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2E)); NEXT;  // BGT
    OPCODE(0x2F) ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2F)); NEXT;  // BLE
    OPCODE(0x30) ChargeCycles(m, 3); c.X = uint16_t(c.SP + 1); NEXT;  // TSX
    OPCODE(0x31) ChargeCycles(m, 3); c.SP = uint16_t(c.SP + 1); ReleaseStackByte(m, c.SP); NEXT;  // INS
    OPCODE(0x32) ChargeCycles(m, 4); c.SetA(PullByte(m)); NEXT;  // PULA
    OPCODE(0x33) ChargeCycles(m, 4); c.SetB(PullByte(m)); NEXT;  // PULB
    OPCODE(0x34) ChargeCycles(m, 3); c.SP = uint16_t(c.SP - 1); NEXT;  // DES
    OPCODE(0x35) ChargeCycles(m, 3); TransferToStack(m, c.X); NEXT;  // TXS
    OPCODE(0x36) ChargeCycles(m, 3); PushByte(m, c.GetA()); NEXT;  // PSHA
    OPCODE(0x37) ChargeCycles(m, 3); PushByte(m, c.GetB()); NEXT;  // PSHB
    OPCODE(0x38) ChargeCycles(m, 5); c.X = PullWord(m); NEXT;  // PULX
    OPCODE(0x39) ChargeCycles(m, 5); c.PC = PullWord(m); NEXT;  // RTS
    OPCODE(0x3A) ChargeCycles(m, 3); c.X = uint16_t(c.X + c.GetB()); NEXT;  // ABX
    OPCODE(0x3B) ChargeCycles(m, 12); OutOfLine<ReturnFromInterrupt>(m); NEXT;  // RTI
    OPCODE(0x3C) ChargeCycles(m, 4); PushWord(m, c.X); NEXT;  // PSHX
    OPCODE(0x3D) ChargeCycles(m, 10); Multiply(c); NEXT;  // MUL
    OPCODE(0x3E) ChargeCycles(m, 14); OutOfLine<WaitForInterrupt>(m); NEXT;  // WAI
    OPCODE(0x3F) OutOfLine<ServiceInterrupt>(m, kVectorSwi); NEXT;  // SWI: its 14 E clocks are charged after stacking
    OPCODE(0x40) ChargeCycles(m, 2); RmwA(m, RmwOp::Neg); NEXT;  // NEGA
    OPCODE(0x41) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x42) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x43) ChargeCycles(m, 2); RmwA(m, RmwOp::Com); NEXT;  // COMA
    OPCODE(0x44) ChargeCycles(m, 2); RmwA(m, RmwOp::Lsr); NEXT;  // LSRA
    OPCODE(0x45) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x46) ChargeCycles(m, 2); RmwA(m, RmwOp::Ror); NEXT;  // RORA
    OPCODE(0x47) ChargeCycles(m, 2); RmwA(m, RmwOp::Asr); NEXT;  // ASRA
    OPCODE(0x48) ChargeCycles(m, 2); RmwA(m, RmwOp::Asl); NEXT;  // ASLA
    OPCODE(0x49) ChargeCycles(m, 2); RmwA(m, RmwOp::Rol); NEXT;  // ROLA
    OPCODE(0x4A) ChargeCycles(m, 2); RmwA(m, RmwOp::Dec); NEXT;  // DECA
    OPCODE(0x4B) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x4C) ChargeCycles(m, 2); RmwA(m, RmwOp::Inc); NEXT;  // INCA
    OPCODE(0x4D) ChargeCycles(m, 2); RmwA(m, RmwOp::Tst); NEXT;  // TSTA
    OPCODE(0x4E) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x4F) ChargeCycles(m, 2); RmwA(m, RmwOp::Clr); NEXT;  // CLRA
    OPCODE(0x50) ChargeCycles(m, 2); RmwB(m, RmwOp::Neg); NEXT;  // NEGB
    OPCODE(0x51) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x52) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x53) ChargeCycles(m, 2); RmwB(m, RmwOp::Com); NEXT;  // COMB
    OPCODE(0x54) ChargeCycles(m, 2); RmwB(m, RmwOp::Lsr); NEXT;  // LSRB
    OPCODE(0x55) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x56) ChargeCycles(m, 2); RmwB(m, RmwOp::Ror); NEXT;  // RORB
    OPCODE(0x57) ChargeCycles(m, 2); RmwB(m, RmwOp::Asr); NEXT;  // ASRB
    OPCODE(0x58) ChargeCycles(m, 2); RmwB(m, RmwOp::Asl); NEXT;  // ASLB
    OPCODE(0x59) ChargeCycles(m, 2); RmwB(m, RmwOp::Rol); NEXT;  // ROLB
    OPCODE(0x5A) ChargeCycles(m, 2); RmwB(m, RmwOp::Dec); NEXT;  // DECB
    OPCODE(0x5B) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x5C) ChargeCycles(m, 2); RmwB(m, RmwOp::Inc); NEXT;  // INCB
    OPCODE(0x5D) ChargeCycles(m, 2); RmwB(m, RmwOp::Tst); NEXT;  // TSTB
    OPCODE(0x5E) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x5F) ChargeCycles(m, 2); RmwB(m, RmwOp::Clr); NEXT;  // CLRB
    OPCODE(0x60) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Neg, AddrIndexedX(m)); NEXT;  // NEG ff,X
    OPCODE(0x61) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x62) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x63) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Com, AddrIndexedX(m)); NEXT;  // COM ff,X
    OPCODE(0x64) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Lsr, AddrIndexedX(m)); NEXT;  // LSR ff,X
    OPCODE(0x65) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x66) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Ror, AddrIndexedX(m)); NEXT;  // ROR ff,X
    OPCODE(0x67) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asr, AddrIndexedX(m)); NEXT;  // ASR ff,X
    OPCODE(0x68) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asl, AddrIndexedX(m)); NEXT;  // ASL ff,X
    OPCODE(0x69) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Rol, AddrIndexedX(m)); NEXT;  // ROL ff,X
    OPCODE(0x6A) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Dec, AddrIndexedX(m)); NEXT;  // DEC ff,X
    OPCODE(0x6B) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x6C) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Inc, AddrIndexedX(m)); NEXT;  // INC ff,X
    OPCODE(0x6D) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Tst, AddrIndexedX(m)); NEXT;  // TST ff,X
    OPCODE(0x6E) ChargeCycles(m, 3); c.PC = AddrIndexedX(m); NEXT;  // JMP ff,X
    OPCODE(0x6F) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Clr, AddrIndexedX(m)); NEXT;  // CLR ff,X
    OPCODE(0x70) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Neg, AddrExtended(m)); NEXT;  // NEG hhll
    OPCODE(0x71) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x72) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x73) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Com, AddrExtended(m)); NEXT;  // COM hhll
    OPCODE(0x74) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Lsr, AddrExtended(m)); NEXT;  // LSR hhll
    OPCODE(0x75) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x76) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Ror, AddrExtended(m)); NEXT;  // ROR hhll
    OPCODE(0x77) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asr, AddrExtended(m)); NEXT;  // ASR hhll
    OPCODE(0x78) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asl, AddrExtended(m)); NEXT;  // ASL hhll
    OPCODE(0x79) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Rol, AddrExtended(m)); NEXT;  // ROL hhll
    OPCODE(0x7A) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Dec, AddrExtended(m)); NEXT;  // DEC hhll
    OPCODE(0x7B) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x7C) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Inc, AddrExtended(m)); NEXT;  // INC hhll
    OPCODE(0x7D) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Tst, AddrExtended(m)); NEXT;  // TST hhll
    OPCODE(0x7E) ChargeCycles(m, 3); c.PC = AddrExtended(m); NEXT;  // JMP hhll
    OPCODE(0x7F) ChargeCycles(m, 6); RmwMemory(m, RmwOp::Clr, AddrExtended(m)); NEXT;  // CLR hhll
    OPCODE(0x80) ChargeCycles(m, 2); OnA(m, AccOp::Sub, Fetch8(m)); NEXT;  // SUBA #
    OPCODE(0x81) ChargeCycles(m, 2); OnA(m, AccOp::Cmp, Fetch8(m)); NEXT;  // CMPA #
    OPCODE(0x82) ChargeCycles(m, 2); OnA(m, AccOp::Sbc, Fetch8(m)); NEXT;  // SBCA #
    OPCODE(0x83) ChargeCycles(m, 4); c.D = Sub16(c, c.D, Fetch16(m)); NEXT;  // SUBD #
    OPCODE(0x84) ChargeCycles(m, 2); OnA(m, AccOp::And, Fetch8(m)); NEXT;  // ANDA #
    OPCODE(0x85) ChargeCycles(m, 2); OnA(m, AccOp::Bit, Fetch8(m)); NEXT;  // BITA #
    OPCODE(0x86) ChargeCycles(m, 2); LoadA(m, Fetch8(m)); NEXT;  // LDAA #
    OPCODE(0x87) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0x88) ChargeCycles(m, 2); OnA(m, AccOp::Eor, Fetch8(m)); NEXT;  // EORA #
    OPCODE(0x89) ChargeCycles(m, 2); OnA(m, AccOp::Adc, Fetch8(m)); NEXT;  // ADCA #
    OPCODE(0x8A) ChargeCycles(m, 2); OnA(m, AccOp::Ora, Fetch8(m)); NEXT;  // ORAA #
    OPCODE(0x8B) ChargeCycles(m, 2); OnA(m, AccOp::Add, Fetch8(m)); NEXT;  // ADDA #
    OPCODE(0x8C) ChargeCycles(m, 4); Sub16(c, c.X, Fetch16(m)); NEXT;  // CPX #
    OPCODE(0x8D) ChargeCycles(m, 6); BranchToSubroutine(m); NEXT;  // BSR rr
    OPCODE(0x8E) ChargeCycles(m, 3); Load16(m, c.SP, Fetch16(m)); NEXT;  // LDS #
    OPCODE(0x8F) ChargeCycles(m, 3); Exchange(c.D, c.X); NEXT;  // XGDX
    OPCODE(0x90) ChargeCycles(m, 3); OnA(m, AccOp::Sub, Read8(m, AddrDirect(m))); NEXT;  // SUBA dd
    OPCODE(0x91) ChargeCycles(m, 3); OnA(m, AccOp::Cmp, Read8(m, AddrDirect(m))); NEXT;  // CMPA dd
    OPCODE(0x92) ChargeCycles(m, 3); OnA(m, AccOp::Sbc, Read8(m, AddrDirect(m))); NEXT;  // SBCA dd
    OPCODE(0x93) ChargeCycles(m, 5); c.D = Sub16(c, c.D, Read16(m, AddrDirect(m))); NEXT;  // SUBD dd
    OPCODE(0x94) ChargeCycles(m, 3); OnA(m, AccOp::And, Read8(m, AddrDirect(m))); NEXT;  // ANDA dd
    OPCODE(0x95) ChargeCycles(m, 3); OnA(m, AccOp::Bit, Read8(m, AddrDirect(m))); NEXT;  // BITA dd
    OPCODE(0x96) ChargeCycles(m, 3); LoadA(m, Read8(m, AddrDirect(m))); NEXT;  // LDAA dd
    OPCODE(0x97) ChargeCycles(m, 3); StoreA(m, AddrDirect(m)); NEXT;  // STAA dd
    OPCODE(0x98) ChargeCycles(m, 3); OnA(m, AccOp::Eor, Read8(m, AddrDirect(m))); NEXT;  // EORA dd
    OPCODE(0x99) ChargeCycles(m, 3); OnA(m, AccOp::Adc, Read8(m, AddrDirect(m))); NEXT;  // ADCA dd
    OPCODE(0x9A) ChargeCycles(m, 3); OnA(m, AccOp::Ora, Read8(m, AddrDirect(m))); NEXT;  // ORAA dd
    OPCODE(0x9B) ChargeCycles(m, 3); OnA(m, AccOp::Add, Read8(m, AddrDirect(m))); NEXT;  // ADDA dd
    OPCODE(0x9C) ChargeCycles(m, 5); Sub16(c, c.X, Read16(m, AddrDirect(m))); NEXT;  // CPX dd
    OPCODE(0x9D) ChargeCycles(m, 5); JumpToSubroutine(m, AddrDirect(m)); NEXT;  // JSR dd
    OPCODE(0x9E) ChargeCycles(m, 4); Load16(m, c.SP, Read16(m, AddrDirect(m))); NEXT;  // LDS dd
    OPCODE(0x9F) ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.SP); NEXT;  // STS dd
    OPCODE(0xA0) ChargeCycles(m, 4); OnA(m, AccOp::Sub, Read8(m, AddrIndexedX(m))); NEXT;  // SUBA ff,X
    OPCODE(0xA1) ChargeCycles(m, 4); OnA(m, AccOp::Cmp, Read8(m, AddrIndexedX(m))); NEXT;  // CMPA ff,X
    OPCODE(0xA2) ChargeCycles(m, 4); OnA(m, AccOp::Sbc, Read8(m, AddrIndexedX(m))); NEXT;  // SBCA ff,X
    OPCODE(0xA3) ChargeCycles(m, 6); c.D = Sub16(c, c.D, Read16(m, AddrIndexedX(m))); NEXT;  // SUBD ff,X
    OPCODE(0xA4) ChargeCycles(m, 4); OnA(m, AccOp::And, Read8(m, AddrIndexedX(m))); NEXT;  // ANDA ff,X
    OPCODE(0xA5) ChargeCycles(m, 4); OnA(m, AccOp::Bit, Read8(m, AddrIndexedX(m))); NEXT;  // BITA ff,X
    OPCODE(0xA6) ChargeCycles(m, 4); LoadA(m, Read8(m, AddrIndexedX(m))); NEXT;  // LDAA ff,X
    OPCODE(0xA7) ChargeCycles(m, 4); StoreA(m, AddrIndexedX(m)); NEXT;  // STAA ff,X
    OPCODE(0xA8) ChargeCycles(m, 4); OnA(m, AccOp::Eor, Read8(m, AddrIndexedX(m))); NEXT;  // EORA ff,X
    OPCODE(0xA9) ChargeCycles(m, 4); OnA(m, AccOp::Adc, Read8(m, AddrIndexedX(m))); NEXT;  // ADCA ff,X
    OPCODE(0xAA) ChargeCycles(m, 4); OnA(m, AccOp::Ora, Read8(m, AddrIndexedX(m))); NEXT;  // ORAA ff,X
    OPCODE(0xAB) ChargeCycles(m, 4); OnA(m, AccOp::Add, Read8(m, AddrIndexedX(m))); NEXT;  // ADDA ff,X
    OPCODE(0xAC) ChargeCycles(m, 6); Sub16(c, c.X, Read16(m, AddrIndexedX(m))); NEXT;  // CPX ff,X
    OPCODE(0xAD) ChargeCycles(m, 6); JumpToSubroutine(m, AddrIndexedX(m)); NEXT;  // JSR ff,X
    OPCODE(0xAE) ChargeCycles(m, 5); Load16(m, c.SP, Read16(m, AddrIndexedX(m))); NEXT;  // LDS ff,X
    OPCODE(0xAF) ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.SP); NEXT;  // STS ff,X
    OPCODE(0xB0) ChargeCycles(m, 4); OnA(m, AccOp::Sub, Read8(m, AddrExtended(m))); NEXT;  // SUBA hhll
    OPCODE(0xB1) ChargeCycles(m, 4); OnA(m, AccOp::Cmp, Read8(m, AddrExtended(m))); NEXT;  // CMPA hhll
    OPCODE(0xB2) ChargeCycles(m, 4); OnA(m, AccOp::Sbc, Read8(m, AddrExtended(m))); NEXT;  // SBCA hhll
    OPCODE(0xB3) ChargeCycles(m, 6); c.D = Sub16(c, c.D, Read16(m, AddrExtended(m))); NEXT;  // SUBD hhll
    OPCODE(0xB4) ChargeCycles(m, 4); OnA(m, AccOp::And, Read8(m, AddrExtended(m))); NEXT;  // ANDA hhll
    OPCODE(0xB5) ChargeCycles(m, 4); OnA(m, AccOp::Bit, Read8(m, AddrExtended(m))); NEXT;  // BITA hhll
    OPCODE(0xB6) ChargeCycles(m, 4); LoadA(m, Read8(m, AddrExtended(m))); NEXT;  // LDAA hhll
    OPCODE(0xB7) ChargeCycles(m, 4); StoreA(m, AddrExtended(m)); NEXT;  // STAA hhll
    OPCODE(0xB8) ChargeCycles(m, 4); OnA(m, AccOp::Eor, Read8(m, AddrExtended(m))); NEXT;  // EORA hhll
    OPCODE(0xB9) ChargeCycles(m, 4); OnA(m, AccOp::Adc, Read8(m, AddrExtended(m))); NEXT;  // ADCA hhll
    OPCODE(0xBA) ChargeCycles(m, 4); OnA(m, AccOp::Ora, Read8(m, AddrExtended(m))); NEXT;  // ORAA hhll
    OPCODE(0xBB) ChargeCycles(m, 4); OnA(m, AccOp::Add, Read8(m, AddrExtended(m))); NEXT;  // ADDA hhll
    OPCODE(0xBC) ChargeCycles(m, 6); Sub16(c, c.X, Read16(m, AddrExtended(m))); NEXT;  // CPX hhll
    OPCODE(0xBD) ChargeCycles(m, 6); JumpToSubroutine(m, AddrExtended(m)); NEXT;  // JSR hhll
    OPCODE(0xBE) ChargeCycles(m, 5); Load16(m, c.SP, Read16(m, AddrExtended(m))); NEXT;  // LDS hhll
    OPCODE(0xBF) ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.SP); NEXT;  // STS hhll
    OPCODE(0xC0) ChargeCycles(m, 2); OnB(m, AccOp::Sub, Fetch8(m)); NEXT;  // SUBB #
    OPCODE(0xC1) ChargeCycles(m, 2); OnB(m, AccOp::Cmp, Fetch8(m)); NEXT;  // CMPB #
    OPCODE(0xC2) ChargeCycles(m, 2); OnB(m, AccOp::Sbc, Fetch8(m)); NEXT;  // SBCB #
    OPCODE(0xC3) ChargeCycles(m, 4); c.D = Add16(c, c.D, Fetch16(m)); NEXT;  // ADDD #
    OPCODE(0xC4) ChargeCycles(m, 2); OnB(m, AccOp::And, Fetch8(m)); NEXT;  // ANDB #
    OPCODE(0xC5) ChargeCycles(m, 2); OnB(m, AccOp::Bit, Fetch8(m)); NEXT;  // BITB #
    OPCODE(0xC6) ChargeCycles(m, 2); LoadB(m, Fetch8(m)); NEXT;  // LDAB #
    OPCODE(0xC7) NotImplemented(m, s); NEXT;  // undefined
    OPCODE(0xC8) ChargeCycles(m, 2); OnB(m, AccOp::Eor, Fetch8(m)); NEXT;  // EORB #
    OPCODE(0xC9) ChargeCycles(m, 2); OnB(m, AccOp::Adc, Fetch8(m)); NEXT;  // ADCB #
    OPCODE(0xCA) ChargeCycles(m, 2); OnB(m, AccOp::Ora, Fetch8(m)); NEXT;  // ORAB #
    OPCODE(0xCB) ChargeCycles(m, 2); OnB(m, AccOp::Add, Fetch8(m)); NEXT;  // ADDB #
    OPCODE(0xCC) ChargeCycles(m, 3); Load16(m, c.D, Fetch16(m)); NEXT;  // LDD #
    OPCODE(0xCD) ExecutePageCD(m, s); NEXT;
    OPCODE(0xCE) ChargeCycles(m, 3); Load16(m, c.X, Fetch16(m)); NEXT;  // LDX #
    OPCODE(0xCF) ChargeCycles(m, 2); if (m.board == BoardKind::Teach || OutOfLine<SettledEnterStopMode>(m)) Stop(m); NEXT;  // STOP
    OPCODE(0xD0) ChargeCycles(m, 3); OnB(m, AccOp::Sub, Read8(m, AddrDirect(m))); NEXT;  // SUBB dd
    OPCODE(0xD1) ChargeCycles(m, 3); OnB(m, AccOp::Cmp, Read8(m, AddrDirect(m))); NEXT;  // CMPB dd
    OPCODE(0xD2) ChargeCycles(m, 3); OnB(m, AccOp::Sbc, Read8(m, AddrDirect(m))); NEXT;  // SBCB dd
    OPCODE(0xD3) ChargeCycles(m, 5); c.D = Add16(c, c.D, Read16(m, AddrDirect(m))); NEXT;  // ADDD dd
    OPCODE(0xD4) ChargeCycles(m, 3); OnB(m, AccOp::And, Read8(m, AddrDirect(m))); NEXT;  // ANDB dd
    OPCODE(0xD5) ChargeCycles(m, 3); OnB(m, AccOp::Bit, Read8(m, AddrDirect(m))); NEXT;  // BITB dd
    OPCODE(0xD6) ChargeCycles(m, 3); LoadB(m, Read8(m, AddrDirect(m))); NEXT;  // LDAB dd
    OPCODE(0xD7) ChargeCycles(m, 3); StoreB(m, AddrDirect(m)); NEXT;  // STAB dd
    OPCODE(0xD8) ChargeCycles(m, 3); OnB(m, AccOp::Eor, Read8(m, AddrDirect(m))); NEXT;  // EORB dd
    OPCODE(0xD9) ChargeCycles(m, 3); OnB(m, AccOp::Adc, Read8(m, AddrDirect(m))); NEXT;  // ADCB dd
    OPCODE(0xDA) ChargeCycles(m, 3); OnB(m, AccOp::Ora, Read8(m, AddrDirect(m))); NEXT;  // ORAB dd
    OPCODE(0xDB) ChargeCycles(m, 3); OnB(m, AccOp::Add, Read8(m, AddrDirect(m))); NEXT;  // ADDB dd
    OPCODE(0xDC) ChargeCycles(m, 4); Load16(m, c.D, Read16(m, AddrDirect(m))); NEXT;  // LDD dd
    OPCODE(0xDD) ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.D); NEXT;  // STD dd
    OPCODE(0xDE) ChargeCycles(m, 4); Load16(m, c.X, Read16(m, AddrDirect(m))); NEXT;  // LDX dd
    OPCODE(0xDF) ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.X); NEXT;  // STX dd
    OPCODE(0xE0) ChargeCycles(m, 4); OnB(m, AccOp::Sub, Read8(m, AddrIndexedX(m))); NEXT;  // SUBB ff,X
    OPCODE(0xE1) ChargeCycles(m, 4); OnB(m, AccOp::Cmp, Read8(m, AddrIndexedX(m))); NEXT;  // CMPB ff,X
    OPCODE(0xE2) ChargeCycles(m, 4); OnB(m, AccOp::Sbc, Read8(m, AddrIndexedX(m))); NEXT;  // SBCB ff,X
    OPCODE(0xE3) ChargeCycles(m, 6); c.D = Add16(c, c.D, Read16(m, AddrIndexedX(m))); NEXT;  // ADDD ff,X
    OPCODE(0xE4) ChargeCycles(m, 4); OnB(m, AccOp::And, Read8(m, AddrIndexedX(m))); NEXT;  // ANDB ff,X
    OPCODE(0xE5) ChargeCycles(m, 4); OnB(m, AccOp::Bit, Read8(m, AddrIndexedX(m))); NEXT;  // BITB ff,X
    OPCODE(0xE6) ChargeCycles(m, 4); LoadB(m, Read8(m, AddrIndexedX(m))); NEXT;  // LDAB ff,X
    OPCODE(0xE7) ChargeCycles(m, 4); StoreB(m, AddrIndexedX(m)); NEXT;  // STAB ff,X
    OPCODE(0xE8) ChargeCycles(m, 4); OnB(m, AccOp::Eor, Read8(m, AddrIndexedX(m))); NEXT;  // EORB ff,X
    OPCODE(0xE9) ChargeCycles(m, 4); OnB(m, AccOp::Adc, Read8(m, AddrIndexedX(m))); NEXT;  // ADCB ff,X
    OPCODE(0xEA) ChargeCycles(m, 4); OnB(m, AccOp::Ora, Read8(m, AddrIndexedX(m))); NEXT;  // ORAB ff,X
    OPCODE(0xEB) ChargeCycles(m, 4); OnB(m, AccOp::Add, Read8(m, AddrIndexedX(m))); NEXT;  // ADDB ff,X
    OPCODE(0xEC) ChargeCycles(m, 5); Load16(m, c.D, Read16(m, AddrIndexedX(m))); NEXT;  // LDD ff,X
    OPCODE(0xED) ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.D); NEXT;  // STD ff,X
    OPCODE(0xEE) ChargeCycles(m, 5); Load16(m, c.X, Read16(m, AddrIndexedX(m))); NEXT;  // LDX ff,X
    OPCODE(0xEF) ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.X); NEXT;  // STX ff,X
    OPCODE(0xF0) ChargeCycles(m, 4); OnB(m, AccOp::Sub, Read8(m, AddrExtended(m))); NEXT;  // SUBB hhll
    OPCODE(0xF1) ChargeCycles(m, 4); OnB(m, AccOp::Cmp, Read8(m, AddrExtended(m))); NEXT;  // CMPB hhll
    OPCODE(0xF2) ChargeCycles(m, 4); OnB(m, AccOp::Sbc, Read8(m, AddrExtended(m))); NEXT;  // SBCB hhll
    OPCODE(0xF3) ChargeCycles(m, 6); c.D = Add16(c, c.D, Read16(m, AddrExtended(m))); NEXT;  // ADDD hhll
    OPCODE(0xF4) ChargeCycles(m, 4); OnB(m, AccOp::And, Read8(m, AddrExtended(m))); NEXT;  // ANDB hhll
    OPCODE(0xF5) ChargeCycles(m, 4); OnB(m, AccOp::Bit, Read8(m, AddrExtended(m))); NEXT;  // BITB hhll
    OPCODE(0xF6) ChargeCycles(m, 4); LoadB(m, Read8(m, AddrExtended(m))); NEXT;  // LDAB hhll
    OPCODE(0xF7) ChargeCycles(m, 4); StoreB(m, AddrExtended(m)); NEXT;  // STAB hhll
    OPCODE(0xF8) ChargeCycles(m, 4); OnB(m, AccOp::Eor, Read8(m, AddrExtended(m))); NEXT;  // EORB hhll
    OPCODE(0xF9) ChargeCycles(m, 4); OnB(m, AccOp::Adc, Read8(m, AddrExtended(m))); NEXT;  // ADCB hhll
    OPCODE(0xFA) ChargeCycles(m, 4); OnB(m, AccOp::Ora, Read8(m, AddrExtended(m))); NEXT;  // ORAB hhll
    OPCODE(0xFB) ChargeCycles(m, 4); OnB(m, AccOp::Add, Read8(m, AddrExtended(m))); NEXT;  // ADDB hhll
    OPCODE(0xFC) ChargeCycles(m, 5); Load16(m, c.D, Read16(m, AddrExtended(m))); NEXT;  // LDD hhll
    OPCODE(0xFD) ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.D); NEXT;  // STD hhll
    OPCODE(0xFE) ChargeCycles(m, 5); Load16(m, c.X, Read16(m, AddrExtended(m))); NEXT;  // LDX hhll
    OPCODE(0xFF) ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.X); NEXT;  // STX hhll
    // clang-format on

finish:
    executed = kCached ? n : 1;
    if constexpr (kCached) m.Spill();
    return whole.execStatus;
#undef NEXT
#undef START
#undef OPCODE
}

}  // namespace step_loop
