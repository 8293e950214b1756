// One execution step and the page-0 opcode map, one case an opcode in
// opcode order. Each case charges its E clocks right after the opcode bytes
// and before its first operand, so timer reads already see them.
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
#include "core/register_cache.h"

namespace {

// STOP ends the run and stays put, so resuming stops again until the user
// moves PC or resets.
template <class M>
ExecStatus Stop(M& m) {
    m.cpu.PC = uint16_t(m.cpu.PC - 1);
    m.StatusAddress = m.cpu.PC;
    m.execStatus = ST_STOP;
    return ST_STOP;
}

ExecStatus CheckedStep(Machine& m, bool honourBreakpoints);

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

// One step. The report fields start the step cleared: the loop clears them
// before its first step, and any step that sets them ends the loop. Through
// the cache only a plain step is taken here; any other goes through the
// Machine, whose step looks at everything on its own.
template <class M>
[[gnu::always_inline]] inline ExecStatus Step(M& m, bool honourBreakpoints) {
    CpuState& c = m.cpu;
    if constexpr (kCodeBytesChecked<M>) {
        if (!PlainStep(m, m.memory.data[c.PC])) [[unlikely]]
            return OutOfLine<CheckedStep>(m, honourBreakpoints);
    } else {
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
                return ST_BREAKPOINT;
            }
            if (InterruptMayBeSelected(m)) {
                if (const uint16_t vector = OutOfLine<SettledSelectInterrupt>(m, c.flagI != 0)) {
                    OutOfLine<ServiceInterrupt>(m, vector);
                    return m.execStatus;
                }
            }
            // CLI takes effect only after the interrupt check of the following step.
            if (c.cliPending) {
                c.cliPending = 0;
                c.flagI = 0;
            }
            if (c.waitState) {
                ChargeCycles(m, 2);
                c.idleTicks += 2;
                return m.execStatus;
            }
        }
    }

    const uint16_t s = c.PC;
    // One case a line, in opcode order: the file reads like the opcode map.
    // clang-format off
    switch (Fetch8(m)) {
        case 0x00: ChargeCycles(m, 14); OutOfLine<IllegalOpcodeTrap>(m); break;  // TEST: illegal-opcode trap
        case 0x01: ChargeCycles(m, 2);  break;  // NOP
        case 0x02: ChargeCycles(m, 41); IntegerDivide(c); break;  // IDIV
        case 0x03: ChargeCycles(m, 41); FractionalDivide(c); break;  // FDIV
        case 0x04: ChargeCycles(m, 3); c.D = Shift16(c, c.D, -1); break;  // LSRD
        case 0x05: ChargeCycles(m, 3); c.D = Shift16(c, c.D, +1); break;  // ASLD
        case 0x06: ChargeCycles(m, 2); RestoreCcr(c, c.GetA()); StartConditionsChanged(m); break;  // TAP
        case 0x07: ChargeCycles(m, 2); c.SetA(c.PackCcr()); break;  // TPA
        case 0x08: ChargeCycles(m, 3); c.X = Step16(c, c.X, +1); break;  // INX
        case 0x09: ChargeCycles(m, 3); c.X = Step16(c, c.X, -1); break;  // DEX
        case 0x0A: ChargeCycles(m, 2); c.flagV = 0; break;  // CLV
        case 0x0B: ChargeCycles(m, 2); c.flagV = 1; break;  // SEV
        case 0x0C: ChargeCycles(m, 2); c.flagC = 0; break;  // CLC
        case 0x0D: ChargeCycles(m, 2); c.flagC = 1; break;  // SEC
        case 0x0E: ChargeCycles(m, 2); c.cliPending = 1; StartConditionsChanged(m); break;  // CLI: I is released at the start of the next step
        case 0x0F: ChargeCycles(m, 2); c.flagI = 1; StartConditionsChanged(m); break;  // SEI
        case 0x10: ChargeCycles(m, 2); c.SetA(Sub8(c, c.GetA(), c.GetB(), false)); break;  // SBA
        case 0x11: ChargeCycles(m, 2); Sub8(c, c.GetA(), c.GetB(), false); break;  // CBA
        case 0x12: ChargeCycles(m, 6); BranchIfBitsSet(m, AddrDirect(m)); break;  // BRSET dd,mm,rr
        case 0x13: ChargeCycles(m, 6); BranchIfBitsClear(m, AddrDirect(m)); break;  // BRCLR dd,mm,rr
        case 0x14: ChargeCycles(m, 6); BitSet(m, AddrDirect(m)); break;  // BSET dd,mm
        case 0x15: ChargeCycles(m, 6); BitClear(m, AddrDirect(m)); break;  // BCLR dd,mm
        case 0x16: ChargeCycles(m, 2); LoadB(m, c.GetA()); break;  // TAB
        case 0x17: ChargeCycles(m, 2); LoadA(m, c.GetB()); break;  // TBA
        case 0x18: return ExecutePage18(m, s);
        case 0x19: ChargeCycles(m, 2); DecimalAdjust(c); break;  // DAA
        case 0x1A: return ExecutePage1A(m, s);
        case 0x1B: ChargeCycles(m, 2); c.SetA(Add8(c, c.GetA(), c.GetB(), false)); break;  // ABA
        case 0x1C: ChargeCycles(m, 7); BitSet(m, AddrIndexedX(m)); break;  // BSET ff,X,mm
        case 0x1D: ChargeCycles(m, 7); BitClear(m, AddrIndexedX(m)); break;  // BCLR ff,X,mm
        case 0x1E: ChargeCycles(m, 7); BranchIfBitsSet(m, AddrIndexedX(m)); break;  // BRSET ff,X,mm,rr
        case 0x1F: ChargeCycles(m, 7); BranchIfBitsClear(m, AddrIndexedX(m)); break;  // BRCLR ff,X,mm,rr
        case 0x20: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x20)); break;  // BRA
        case 0x21: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x21)); break;  // BRN
        case 0x22: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x22)); break;  // BHI
        case 0x23: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x23)); break;  // BLS
        case 0x24: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x24)); break;  // BCC
        case 0x25: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x25)); break;  // BCS
        case 0x26: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x26)); break;  // BNE
        case 0x27: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x27)); break;  // BEQ
        case 0x28: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x28)); break;  // BVC
        case 0x29: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x29)); break;  // BVS
        case 0x2A: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2A)); break;  // BPL
        case 0x2B: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2B)); break;  // BMI
        case 0x2C: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2C)); break;  // BGE
        case 0x2D: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2D)); break;  // BLT
        case 0x2E: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2E)); break;  // BGT
        case 0x2F: ChargeCycles(m, 3); BranchIf(m, BranchCondition(c, 0x2F)); break;  // BLE
        case 0x30: ChargeCycles(m, 3); c.X = uint16_t(c.SP + 1); break;  // TSX
        case 0x31: ChargeCycles(m, 3); c.SP = uint16_t(c.SP + 1); ReleaseStackByte(m, c.SP); break;  // INS
        case 0x32: ChargeCycles(m, 4); c.SetA(PullByte(m)); break;  // PULA
        case 0x33: ChargeCycles(m, 4); c.SetB(PullByte(m)); break;  // PULB
        case 0x34: ChargeCycles(m, 3); c.SP = uint16_t(c.SP - 1); break;  // DES
        case 0x35: ChargeCycles(m, 3); TransferToStack(m, c.X); break;  // TXS
        case 0x36: ChargeCycles(m, 3); PushByte(m, c.GetA()); break;  // PSHA
        case 0x37: ChargeCycles(m, 3); PushByte(m, c.GetB()); break;  // PSHB
        case 0x38: ChargeCycles(m, 5); c.X = PullWord(m); break;  // PULX
        case 0x39: ChargeCycles(m, 5); c.PC = PullWord(m); break;  // RTS
        case 0x3A: ChargeCycles(m, 3); c.X = uint16_t(c.X + c.GetB()); break;  // ABX
        case 0x3B: ChargeCycles(m, 12); OutOfLine<ReturnFromInterrupt>(m); break;  // RTI
        case 0x3C: ChargeCycles(m, 4); PushWord(m, c.X); break;  // PSHX
        case 0x3D: ChargeCycles(m, 10); Multiply(c); break;  // MUL
        case 0x3E: ChargeCycles(m, 14); OutOfLine<WaitForInterrupt>(m); break;  // WAI
        case 0x3F: OutOfLine<ServiceInterrupt>(m, kVectorSwi); break;  // SWI: its 14 E clocks are charged after stacking
        case 0x40: ChargeCycles(m, 2); RmwA(m, RmwOp::Neg); break;  // NEGA
        case 0x41: return NotImplemented(m, s);  // undefined
        case 0x42: return NotImplemented(m, s);  // undefined
        case 0x43: ChargeCycles(m, 2); RmwA(m, RmwOp::Com); break;  // COMA
        case 0x44: ChargeCycles(m, 2); RmwA(m, RmwOp::Lsr); break;  // LSRA
        case 0x45: return NotImplemented(m, s);  // undefined
        case 0x46: ChargeCycles(m, 2); RmwA(m, RmwOp::Ror); break;  // RORA
        case 0x47: ChargeCycles(m, 2); RmwA(m, RmwOp::Asr); break;  // ASRA
        case 0x48: ChargeCycles(m, 2); RmwA(m, RmwOp::Asl); break;  // ASLA
        case 0x49: ChargeCycles(m, 2); RmwA(m, RmwOp::Rol); break;  // ROLA
        case 0x4A: ChargeCycles(m, 2); RmwA(m, RmwOp::Dec); break;  // DECA
        case 0x4B: return NotImplemented(m, s);  // undefined
        case 0x4C: ChargeCycles(m, 2); RmwA(m, RmwOp::Inc); break;  // INCA
        case 0x4D: ChargeCycles(m, 2); RmwA(m, RmwOp::Tst); break;  // TSTA
        case 0x4E: return NotImplemented(m, s);  // undefined
        case 0x4F: ChargeCycles(m, 2); RmwA(m, RmwOp::Clr); break;  // CLRA
        case 0x50: ChargeCycles(m, 2); RmwB(m, RmwOp::Neg); break;  // NEGB
        case 0x51: return NotImplemented(m, s);  // undefined
        case 0x52: return NotImplemented(m, s);  // undefined
        case 0x53: ChargeCycles(m, 2); RmwB(m, RmwOp::Com); break;  // COMB
        case 0x54: ChargeCycles(m, 2); RmwB(m, RmwOp::Lsr); break;  // LSRB
        case 0x55: return NotImplemented(m, s);  // undefined
        case 0x56: ChargeCycles(m, 2); RmwB(m, RmwOp::Ror); break;  // RORB
        case 0x57: ChargeCycles(m, 2); RmwB(m, RmwOp::Asr); break;  // ASRB
        case 0x58: ChargeCycles(m, 2); RmwB(m, RmwOp::Asl); break;  // ASLB
        case 0x59: ChargeCycles(m, 2); RmwB(m, RmwOp::Rol); break;  // ROLB
        case 0x5A: ChargeCycles(m, 2); RmwB(m, RmwOp::Dec); break;  // DECB
        case 0x5B: return NotImplemented(m, s);  // undefined
        case 0x5C: ChargeCycles(m, 2); RmwB(m, RmwOp::Inc); break;  // INCB
        case 0x5D: ChargeCycles(m, 2); RmwB(m, RmwOp::Tst); break;  // TSTB
        case 0x5E: return NotImplemented(m, s);  // undefined
        case 0x5F: ChargeCycles(m, 2); RmwB(m, RmwOp::Clr); break;  // CLRB
        case 0x60: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Neg, AddrIndexedX(m)); break;  // NEG ff,X
        case 0x61: return NotImplemented(m, s);  // undefined
        case 0x62: return NotImplemented(m, s);  // undefined
        case 0x63: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Com, AddrIndexedX(m)); break;  // COM ff,X
        case 0x64: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Lsr, AddrIndexedX(m)); break;  // LSR ff,X
        case 0x65: return NotImplemented(m, s);  // undefined
        case 0x66: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Ror, AddrIndexedX(m)); break;  // ROR ff,X
        case 0x67: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asr, AddrIndexedX(m)); break;  // ASR ff,X
        case 0x68: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asl, AddrIndexedX(m)); break;  // ASL ff,X
        case 0x69: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Rol, AddrIndexedX(m)); break;  // ROL ff,X
        case 0x6A: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Dec, AddrIndexedX(m)); break;  // DEC ff,X
        case 0x6B: return NotImplemented(m, s);  // undefined
        case 0x6C: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Inc, AddrIndexedX(m)); break;  // INC ff,X
        case 0x6D: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Tst, AddrIndexedX(m)); break;  // TST ff,X
        case 0x6E: ChargeCycles(m, 3); c.PC = AddrIndexedX(m); break;  // JMP ff,X
        case 0x6F: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Clr, AddrIndexedX(m)); break;  // CLR ff,X
        case 0x70: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Neg, AddrExtended(m)); break;  // NEG hhll
        case 0x71: return NotImplemented(m, s);  // undefined
        case 0x72: return NotImplemented(m, s);  // undefined
        case 0x73: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Com, AddrExtended(m)); break;  // COM hhll
        case 0x74: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Lsr, AddrExtended(m)); break;  // LSR hhll
        case 0x75: return NotImplemented(m, s);  // undefined
        case 0x76: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Ror, AddrExtended(m)); break;  // ROR hhll
        case 0x77: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asr, AddrExtended(m)); break;  // ASR hhll
        case 0x78: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Asl, AddrExtended(m)); break;  // ASL hhll
        case 0x79: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Rol, AddrExtended(m)); break;  // ROL hhll
        case 0x7A: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Dec, AddrExtended(m)); break;  // DEC hhll
        case 0x7B: return NotImplemented(m, s);  // undefined
        case 0x7C: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Inc, AddrExtended(m)); break;  // INC hhll
        case 0x7D: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Tst, AddrExtended(m)); break;  // TST hhll
        case 0x7E: ChargeCycles(m, 3); c.PC = AddrExtended(m); break;  // JMP hhll
        case 0x7F: ChargeCycles(m, 6); RmwMemory(m, RmwOp::Clr, AddrExtended(m)); break;  // CLR hhll
        case 0x80: ChargeCycles(m, 2); OnA(m, AccOp::Sub, Fetch8(m)); break;  // SUBA #
        case 0x81: ChargeCycles(m, 2); OnA(m, AccOp::Cmp, Fetch8(m)); break;  // CMPA #
        case 0x82: ChargeCycles(m, 2); OnA(m, AccOp::Sbc, Fetch8(m)); break;  // SBCA #
        case 0x83: ChargeCycles(m, 4); c.D = Sub16(c, c.D, Fetch16(m)); break;  // SUBD #
        case 0x84: ChargeCycles(m, 2); OnA(m, AccOp::And, Fetch8(m)); break;  // ANDA #
        case 0x85: ChargeCycles(m, 2); OnA(m, AccOp::Bit, Fetch8(m)); break;  // BITA #
        case 0x86: ChargeCycles(m, 2); LoadA(m, Fetch8(m)); break;  // LDAA #
        case 0x87: return NotImplemented(m, s);  // undefined
        case 0x88: ChargeCycles(m, 2); OnA(m, AccOp::Eor, Fetch8(m)); break;  // EORA #
        case 0x89: ChargeCycles(m, 2); OnA(m, AccOp::Adc, Fetch8(m)); break;  // ADCA #
        case 0x8A: ChargeCycles(m, 2); OnA(m, AccOp::Ora, Fetch8(m)); break;  // ORAA #
        case 0x8B: ChargeCycles(m, 2); OnA(m, AccOp::Add, Fetch8(m)); break;  // ADDA #
        case 0x8C: ChargeCycles(m, 4); Sub16(c, c.X, Fetch16(m)); break;  // CPX #
        case 0x8D: ChargeCycles(m, 6); BranchToSubroutine(m); break;  // BSR rr
        case 0x8E: ChargeCycles(m, 3); Load16(m, c.SP, Fetch16(m)); break;  // LDS #
        case 0x8F: ChargeCycles(m, 3); Exchange(c.D, c.X); break;  // XGDX
        case 0x90: ChargeCycles(m, 3); OnA(m, AccOp::Sub, Read8(m, AddrDirect(m))); break;  // SUBA dd
        case 0x91: ChargeCycles(m, 3); OnA(m, AccOp::Cmp, Read8(m, AddrDirect(m))); break;  // CMPA dd
        case 0x92: ChargeCycles(m, 3); OnA(m, AccOp::Sbc, Read8(m, AddrDirect(m))); break;  // SBCA dd
        case 0x93: ChargeCycles(m, 5); c.D = Sub16(c, c.D, Read16(m, AddrDirect(m))); break;  // SUBD dd
        case 0x94: ChargeCycles(m, 3); OnA(m, AccOp::And, Read8(m, AddrDirect(m))); break;  // ANDA dd
        case 0x95: ChargeCycles(m, 3); OnA(m, AccOp::Bit, Read8(m, AddrDirect(m))); break;  // BITA dd
        case 0x96: ChargeCycles(m, 3); LoadA(m, Read8(m, AddrDirect(m))); break;  // LDAA dd
        case 0x97: ChargeCycles(m, 3); StoreA(m, AddrDirect(m)); break;  // STAA dd
        case 0x98: ChargeCycles(m, 3); OnA(m, AccOp::Eor, Read8(m, AddrDirect(m))); break;  // EORA dd
        case 0x99: ChargeCycles(m, 3); OnA(m, AccOp::Adc, Read8(m, AddrDirect(m))); break;  // ADCA dd
        case 0x9A: ChargeCycles(m, 3); OnA(m, AccOp::Ora, Read8(m, AddrDirect(m))); break;  // ORAA dd
        case 0x9B: ChargeCycles(m, 3); OnA(m, AccOp::Add, Read8(m, AddrDirect(m))); break;  // ADDA dd
        case 0x9C: ChargeCycles(m, 5); Sub16(c, c.X, Read16(m, AddrDirect(m))); break;  // CPX dd
        case 0x9D: ChargeCycles(m, 5); JumpToSubroutine(m, AddrDirect(m)); break;  // JSR dd
        case 0x9E: ChargeCycles(m, 4); Load16(m, c.SP, Read16(m, AddrDirect(m))); break;  // LDS dd
        case 0x9F: ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.SP); break;  // STS dd
        case 0xA0: ChargeCycles(m, 4); OnA(m, AccOp::Sub, Read8(m, AddrIndexedX(m))); break;  // SUBA ff,X
        case 0xA1: ChargeCycles(m, 4); OnA(m, AccOp::Cmp, Read8(m, AddrIndexedX(m))); break;  // CMPA ff,X
        case 0xA2: ChargeCycles(m, 4); OnA(m, AccOp::Sbc, Read8(m, AddrIndexedX(m))); break;  // SBCA ff,X
        case 0xA3: ChargeCycles(m, 6); c.D = Sub16(c, c.D, Read16(m, AddrIndexedX(m))); break;  // SUBD ff,X
        case 0xA4: ChargeCycles(m, 4); OnA(m, AccOp::And, Read8(m, AddrIndexedX(m))); break;  // ANDA ff,X
        case 0xA5: ChargeCycles(m, 4); OnA(m, AccOp::Bit, Read8(m, AddrIndexedX(m))); break;  // BITA ff,X
        case 0xA6: ChargeCycles(m, 4); LoadA(m, Read8(m, AddrIndexedX(m))); break;  // LDAA ff,X
        case 0xA7: ChargeCycles(m, 4); StoreA(m, AddrIndexedX(m)); break;  // STAA ff,X
        case 0xA8: ChargeCycles(m, 4); OnA(m, AccOp::Eor, Read8(m, AddrIndexedX(m))); break;  // EORA ff,X
        case 0xA9: ChargeCycles(m, 4); OnA(m, AccOp::Adc, Read8(m, AddrIndexedX(m))); break;  // ADCA ff,X
        case 0xAA: ChargeCycles(m, 4); OnA(m, AccOp::Ora, Read8(m, AddrIndexedX(m))); break;  // ORAA ff,X
        case 0xAB: ChargeCycles(m, 4); OnA(m, AccOp::Add, Read8(m, AddrIndexedX(m))); break;  // ADDA ff,X
        case 0xAC: ChargeCycles(m, 6); Sub16(c, c.X, Read16(m, AddrIndexedX(m))); break;  // CPX ff,X
        case 0xAD: ChargeCycles(m, 6); JumpToSubroutine(m, AddrIndexedX(m)); break;  // JSR ff,X
        case 0xAE: ChargeCycles(m, 5); Load16(m, c.SP, Read16(m, AddrIndexedX(m))); break;  // LDS ff,X
        case 0xAF: ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.SP); break;  // STS ff,X
        case 0xB0: ChargeCycles(m, 4); OnA(m, AccOp::Sub, Read8(m, AddrExtended(m))); break;  // SUBA hhll
        case 0xB1: ChargeCycles(m, 4); OnA(m, AccOp::Cmp, Read8(m, AddrExtended(m))); break;  // CMPA hhll
        case 0xB2: ChargeCycles(m, 4); OnA(m, AccOp::Sbc, Read8(m, AddrExtended(m))); break;  // SBCA hhll
        case 0xB3: ChargeCycles(m, 6); c.D = Sub16(c, c.D, Read16(m, AddrExtended(m))); break;  // SUBD hhll
        case 0xB4: ChargeCycles(m, 4); OnA(m, AccOp::And, Read8(m, AddrExtended(m))); break;  // ANDA hhll
        case 0xB5: ChargeCycles(m, 4); OnA(m, AccOp::Bit, Read8(m, AddrExtended(m))); break;  // BITA hhll
        case 0xB6: ChargeCycles(m, 4); LoadA(m, Read8(m, AddrExtended(m))); break;  // LDAA hhll
        case 0xB7: ChargeCycles(m, 4); StoreA(m, AddrExtended(m)); break;  // STAA hhll
        case 0xB8: ChargeCycles(m, 4); OnA(m, AccOp::Eor, Read8(m, AddrExtended(m))); break;  // EORA hhll
        case 0xB9: ChargeCycles(m, 4); OnA(m, AccOp::Adc, Read8(m, AddrExtended(m))); break;  // ADCA hhll
        case 0xBA: ChargeCycles(m, 4); OnA(m, AccOp::Ora, Read8(m, AddrExtended(m))); break;  // ORAA hhll
        case 0xBB: ChargeCycles(m, 4); OnA(m, AccOp::Add, Read8(m, AddrExtended(m))); break;  // ADDA hhll
        case 0xBC: ChargeCycles(m, 6); Sub16(c, c.X, Read16(m, AddrExtended(m))); break;  // CPX hhll
        case 0xBD: ChargeCycles(m, 6); JumpToSubroutine(m, AddrExtended(m)); break;  // JSR hhll
        case 0xBE: ChargeCycles(m, 5); Load16(m, c.SP, Read16(m, AddrExtended(m))); break;  // LDS hhll
        case 0xBF: ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.SP); break;  // STS hhll
        case 0xC0: ChargeCycles(m, 2); OnB(m, AccOp::Sub, Fetch8(m)); break;  // SUBB #
        case 0xC1: ChargeCycles(m, 2); OnB(m, AccOp::Cmp, Fetch8(m)); break;  // CMPB #
        case 0xC2: ChargeCycles(m, 2); OnB(m, AccOp::Sbc, Fetch8(m)); break;  // SBCB #
        case 0xC3: ChargeCycles(m, 4); c.D = Add16(c, c.D, Fetch16(m)); break;  // ADDD #
        case 0xC4: ChargeCycles(m, 2); OnB(m, AccOp::And, Fetch8(m)); break;  // ANDB #
        case 0xC5: ChargeCycles(m, 2); OnB(m, AccOp::Bit, Fetch8(m)); break;  // BITB #
        case 0xC6: ChargeCycles(m, 2); LoadB(m, Fetch8(m)); break;  // LDAB #
        case 0xC7: return NotImplemented(m, s);  // undefined
        case 0xC8: ChargeCycles(m, 2); OnB(m, AccOp::Eor, Fetch8(m)); break;  // EORB #
        case 0xC9: ChargeCycles(m, 2); OnB(m, AccOp::Adc, Fetch8(m)); break;  // ADCB #
        case 0xCA: ChargeCycles(m, 2); OnB(m, AccOp::Ora, Fetch8(m)); break;  // ORAB #
        case 0xCB: ChargeCycles(m, 2); OnB(m, AccOp::Add, Fetch8(m)); break;  // ADDB #
        case 0xCC: ChargeCycles(m, 3); Load16(m, c.D, Fetch16(m)); break;  // LDD #
        case 0xCD: return ExecutePageCD(m, s);
        case 0xCE: ChargeCycles(m, 3); Load16(m, c.X, Fetch16(m)); break;  // LDX #
        case 0xCF: ChargeCycles(m, 2); if (m.board == BoardKind::Teach || OutOfLine<SettledEnterStopMode>(m)) return Stop(m); break;  // STOP
        case 0xD0: ChargeCycles(m, 3); OnB(m, AccOp::Sub, Read8(m, AddrDirect(m))); break;  // SUBB dd
        case 0xD1: ChargeCycles(m, 3); OnB(m, AccOp::Cmp, Read8(m, AddrDirect(m))); break;  // CMPB dd
        case 0xD2: ChargeCycles(m, 3); OnB(m, AccOp::Sbc, Read8(m, AddrDirect(m))); break;  // SBCB dd
        case 0xD3: ChargeCycles(m, 5); c.D = Add16(c, c.D, Read16(m, AddrDirect(m))); break;  // ADDD dd
        case 0xD4: ChargeCycles(m, 3); OnB(m, AccOp::And, Read8(m, AddrDirect(m))); break;  // ANDB dd
        case 0xD5: ChargeCycles(m, 3); OnB(m, AccOp::Bit, Read8(m, AddrDirect(m))); break;  // BITB dd
        case 0xD6: ChargeCycles(m, 3); LoadB(m, Read8(m, AddrDirect(m))); break;  // LDAB dd
        case 0xD7: ChargeCycles(m, 3); StoreB(m, AddrDirect(m)); break;  // STAB dd
        case 0xD8: ChargeCycles(m, 3); OnB(m, AccOp::Eor, Read8(m, AddrDirect(m))); break;  // EORB dd
        case 0xD9: ChargeCycles(m, 3); OnB(m, AccOp::Adc, Read8(m, AddrDirect(m))); break;  // ADCB dd
        case 0xDA: ChargeCycles(m, 3); OnB(m, AccOp::Ora, Read8(m, AddrDirect(m))); break;  // ORAB dd
        case 0xDB: ChargeCycles(m, 3); OnB(m, AccOp::Add, Read8(m, AddrDirect(m))); break;  // ADDB dd
        case 0xDC: ChargeCycles(m, 4); Load16(m, c.D, Read16(m, AddrDirect(m))); break;  // LDD dd
        case 0xDD: ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.D); break;  // STD dd
        case 0xDE: ChargeCycles(m, 4); Load16(m, c.X, Read16(m, AddrDirect(m))); break;  // LDX dd
        case 0xDF: ChargeCycles(m, 4); Store16(m, AddrDirect(m), c.X); break;  // STX dd
        case 0xE0: ChargeCycles(m, 4); OnB(m, AccOp::Sub, Read8(m, AddrIndexedX(m))); break;  // SUBB ff,X
        case 0xE1: ChargeCycles(m, 4); OnB(m, AccOp::Cmp, Read8(m, AddrIndexedX(m))); break;  // CMPB ff,X
        case 0xE2: ChargeCycles(m, 4); OnB(m, AccOp::Sbc, Read8(m, AddrIndexedX(m))); break;  // SBCB ff,X
        case 0xE3: ChargeCycles(m, 6); c.D = Add16(c, c.D, Read16(m, AddrIndexedX(m))); break;  // ADDD ff,X
        case 0xE4: ChargeCycles(m, 4); OnB(m, AccOp::And, Read8(m, AddrIndexedX(m))); break;  // ANDB ff,X
        case 0xE5: ChargeCycles(m, 4); OnB(m, AccOp::Bit, Read8(m, AddrIndexedX(m))); break;  // BITB ff,X
        case 0xE6: ChargeCycles(m, 4); LoadB(m, Read8(m, AddrIndexedX(m))); break;  // LDAB ff,X
        case 0xE7: ChargeCycles(m, 4); StoreB(m, AddrIndexedX(m)); break;  // STAB ff,X
        case 0xE8: ChargeCycles(m, 4); OnB(m, AccOp::Eor, Read8(m, AddrIndexedX(m))); break;  // EORB ff,X
        case 0xE9: ChargeCycles(m, 4); OnB(m, AccOp::Adc, Read8(m, AddrIndexedX(m))); break;  // ADCB ff,X
        case 0xEA: ChargeCycles(m, 4); OnB(m, AccOp::Ora, Read8(m, AddrIndexedX(m))); break;  // ORAB ff,X
        case 0xEB: ChargeCycles(m, 4); OnB(m, AccOp::Add, Read8(m, AddrIndexedX(m))); break;  // ADDB ff,X
        case 0xEC: ChargeCycles(m, 5); Load16(m, c.D, Read16(m, AddrIndexedX(m))); break;  // LDD ff,X
        case 0xED: ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.D); break;  // STD ff,X
        case 0xEE: ChargeCycles(m, 5); Load16(m, c.X, Read16(m, AddrIndexedX(m))); break;  // LDX ff,X
        case 0xEF: ChargeCycles(m, 5); Store16(m, AddrIndexedX(m), c.X); break;  // STX ff,X
        case 0xF0: ChargeCycles(m, 4); OnB(m, AccOp::Sub, Read8(m, AddrExtended(m))); break;  // SUBB hhll
        case 0xF1: ChargeCycles(m, 4); OnB(m, AccOp::Cmp, Read8(m, AddrExtended(m))); break;  // CMPB hhll
        case 0xF2: ChargeCycles(m, 4); OnB(m, AccOp::Sbc, Read8(m, AddrExtended(m))); break;  // SBCB hhll
        case 0xF3: ChargeCycles(m, 6); c.D = Add16(c, c.D, Read16(m, AddrExtended(m))); break;  // ADDD hhll
        case 0xF4: ChargeCycles(m, 4); OnB(m, AccOp::And, Read8(m, AddrExtended(m))); break;  // ANDB hhll
        case 0xF5: ChargeCycles(m, 4); OnB(m, AccOp::Bit, Read8(m, AddrExtended(m))); break;  // BITB hhll
        case 0xF6: ChargeCycles(m, 4); LoadB(m, Read8(m, AddrExtended(m))); break;  // LDAB hhll
        case 0xF7: ChargeCycles(m, 4); StoreB(m, AddrExtended(m)); break;  // STAB hhll
        case 0xF8: ChargeCycles(m, 4); OnB(m, AccOp::Eor, Read8(m, AddrExtended(m))); break;  // EORB hhll
        case 0xF9: ChargeCycles(m, 4); OnB(m, AccOp::Adc, Read8(m, AddrExtended(m))); break;  // ADCB hhll
        case 0xFA: ChargeCycles(m, 4); OnB(m, AccOp::Ora, Read8(m, AddrExtended(m))); break;  // ORAB hhll
        case 0xFB: ChargeCycles(m, 4); OnB(m, AccOp::Add, Read8(m, AddrExtended(m))); break;  // ADDB hhll
        case 0xFC: ChargeCycles(m, 5); Load16(m, c.D, Read16(m, AddrExtended(m))); break;  // LDD hhll
        case 0xFD: ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.D); break;  // STD hhll
        case 0xFE: ChargeCycles(m, 5); Load16(m, c.X, Read16(m, AddrExtended(m))); break;  // LDX hhll
        case 0xFF: ChargeCycles(m, 5); Store16(m, AddrExtended(m), c.X); break;  // STX hhll
    }
    // clang-format on
    return m.execStatus;
}

// The steps of one run, through the Machine itself when they are recorded
// and through a RegisterCache otherwise. The report fields start cleared.
template <class M>
[[gnu::always_inline]] inline ExecStatus RunSteps(M& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed) {
    uint32_t n = 0;
    ExecStatus status;
    do {
        BeginStep(m);
        if constexpr (std::is_same_v<M, Machine>) m.history->BeginStep(m);
        if constexpr (std::is_same_v<M, Machine>)
            status = CheckedStep(m, honourBreakpoints);
        else
            status = Step(m, honourBreakpoints);
        EndStep(m);
        ++n;
    } while (status == 0 && n < maxSteps && !m.events.endBatch);
    executed = n;
    return status;
}

// Flattened: the helpers of every case are inlined into the one loop, only
// the checked accesses' cold paths stay out of line. Two loops, each a
// function of its own, so that the register allocation of the fast one does
// not suffer from the other.
[[gnu::flatten, gnu::noinline]] ExecStatus RecordedSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps,
                                                         uint32_t& executed) {
    return RunSteps(m, honourBreakpoints, maxSteps, executed);
}

// Every check of every byte, through the Machine itself.
[[gnu::flatten, gnu::noinline]] ExecStatus CheckedStep(Machine& m, bool honourBreakpoints) {
    return Step(m, honourBreakpoints);
}

[[gnu::flatten, gnu::noinline]] ExecStatus CachedSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps,
                                                       uint32_t& executed) {
    RegisterCache r(m);
    const ExecStatus status = RunSteps(r, honourBreakpoints, maxSteps, executed);
    r.Spill();
    return status;
}

}  // namespace

ExecStatus ExecuteSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed) {
    ArmEvents(m);
    m.events.endBatch = false;
    m.StatusAddress = 0;
    m.execStatus = 0;
    const ExecStatus status = m.history ? RecordedSteps(m, honourBreakpoints, maxSteps, executed)
                                        : CachedSteps(m, honourBreakpoints, maxSteps, executed);
    SettleCycles(m);
    return status;
}

ExecStatus ExecuteStep(Machine& m, bool honourBreakpoints) {
    uint32_t executed;
    return ExecuteSteps(m, honourBreakpoints, 1, executed);
}
