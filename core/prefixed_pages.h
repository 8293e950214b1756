// The opcode pages behind the prefix bytes $18, $1A and $CD, one switch
// each in opcode order. Each fetches its second opcode byte; s is the
// address of the prefix. The Y-indexed forms add their offset to Y, the
// others to X, whatever the page. They are inlined into the step loop, so
// that the registers it holds stay in host registers through them.
#pragma once

#include "core/addressing.h"
#include "core/alu.h"
#include "core/cpu.h"
#include "core/ops_arith.h"
#include "core/ops_bits.h"
#include "core/ops_data.h"
#include "core/ops_flow.h"

// An opcode the simulator does not implement ends the step with this alone,
// naming the instruction's first byte and charging nothing.
template <class M>
inline ExecStatus NotImplemented(M& m, uint16_t s) {
    m.execStatus = ST_NOT_IMPLEMENTED;
    m.StatusAddress = s;
    return ST_NOT_IMPLEMENTED;
}

// Page $18.
template <class M>
inline ExecStatus ExecutePage18(M& m, uint16_t s) {
    CpuState& c = m.cpu;
    // One case a line, in opcode order: the file reads like the opcode map.
    // clang-format off
    switch (Fetch8(m)) {
        case 0x08: ChargeCycles(m, 4); c.Y = Step16(c, c.Y, +1); break;  // INY
        case 0x09: ChargeCycles(m, 4); c.Y = Step16(c, c.Y, -1); break;  // DEY
        case 0x1C: ChargeCycles(m, 8); BitSet(m, AddrIndexedY(m)); break;  // BSET ff,Y,mm
        case 0x1D: ChargeCycles(m, 8); BitClear(m, AddrIndexedY(m)); break;  // BCLR ff,Y,mm
        case 0x1E: ChargeCycles(m, 8); BranchIfBitsSet(m, AddrIndexedY(m)); break;  // BRSET ff,Y,mm,rr
        case 0x1F: ChargeCycles(m, 8); BranchIfBitsClear(m, AddrIndexedY(m)); break;  // BRCLR ff,Y,mm,rr
        case 0x30: ChargeCycles(m, 4); c.Y = uint16_t(c.SP + 1); break;  // TSY
        case 0x35: ChargeCycles(m, 4); TransferToStack(m, c.Y); break;  // TYS
        case 0x38: ChargeCycles(m, 6); c.Y = PullWord(m); break;  // PULY
        case 0x3A: ChargeCycles(m, 4); c.Y = uint16_t(c.Y + c.GetB()); break;  // ABY
        case 0x3C: ChargeCycles(m, 5); PushWord(m, c.Y); break;  // PSHY
        case 0x60: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Neg, AddrIndexedY(m)); break;  // NEG ff,Y
        case 0x63: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Com, AddrIndexedY(m)); break;  // COM ff,Y
        case 0x64: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Lsr, AddrIndexedY(m)); break;  // LSR ff,Y
        case 0x66: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Ror, AddrIndexedY(m)); break;  // ROR ff,Y
        case 0x67: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Asr, AddrIndexedY(m)); break;  // ASR ff,Y
        case 0x68: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Asl, AddrIndexedY(m)); break;  // ASL ff,Y
        case 0x69: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Rol, AddrIndexedY(m)); break;  // ROL ff,Y
        case 0x6A: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Dec, AddrIndexedY(m)); break;  // DEC ff,Y
        case 0x6C: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Inc, AddrIndexedY(m)); break;  // INC ff,Y
        case 0x6D: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Tst, AddrIndexedY(m)); break;  // TST ff,Y
        case 0x6E: ChargeCycles(m, 4); c.PC = AddrIndexedY(m); break;  // JMP ff,Y
        case 0x6F: ChargeCycles(m, 7); RmwMemory(m, RmwOp::Clr, AddrIndexedY(m)); break;  // CLR ff,Y
        case 0x8C: ChargeCycles(m, 5); Sub16(c, c.Y, Fetch16(m)); break;  // CPY #
        case 0x8F: ChargeCycles(m, 4); Exchange(c.D, c.Y); break;  // XGDY
        case 0x9C: ChargeCycles(m, 6); Sub16(c, c.Y, Read16(m, AddrDirect(m))); break;  // CPY dd
        case 0xA0: ChargeCycles(m, 5); OnA(m, AccOp::Sub, Read8(m, AddrIndexedY(m))); break;  // SUBA ff,Y
        case 0xA1: ChargeCycles(m, 5); OnA(m, AccOp::Cmp, Read8(m, AddrIndexedY(m))); break;  // CMPA ff,Y
        case 0xA2: ChargeCycles(m, 5); OnA(m, AccOp::Sbc, Read8(m, AddrIndexedY(m))); break;  // SBCA ff,Y
        case 0xA3: ChargeCycles(m, 7); c.D = Sub16(c, c.D, Read16(m, AddrIndexedY(m))); break;  // SUBD ff,Y
        case 0xA4: ChargeCycles(m, 5); OnA(m, AccOp::And, Read8(m, AddrIndexedY(m))); break;  // ANDA ff,Y
        case 0xA5: ChargeCycles(m, 5); OnA(m, AccOp::Bit, Read8(m, AddrIndexedY(m))); break;  // BITA ff,Y
        case 0xA6: ChargeCycles(m, 5); LoadA(m, Read8(m, AddrIndexedY(m))); break;  // LDAA ff,Y
        case 0xA7: ChargeCycles(m, 5); StoreA(m, AddrIndexedY(m)); break;  // STAA ff,Y
        case 0xA8: ChargeCycles(m, 5); OnA(m, AccOp::Eor, Read8(m, AddrIndexedY(m))); break;  // EORA ff,Y
        case 0xA9: ChargeCycles(m, 5); OnA(m, AccOp::Adc, Read8(m, AddrIndexedY(m))); break;  // ADCA ff,Y
        case 0xAA: ChargeCycles(m, 5); OnA(m, AccOp::Ora, Read8(m, AddrIndexedY(m))); break;  // ORAA ff,Y
        case 0xAB: ChargeCycles(m, 5); OnA(m, AccOp::Add, Read8(m, AddrIndexedY(m))); break;  // ADDA ff,Y
        case 0xAC: ChargeCycles(m, 7); Sub16(c, c.Y, Read16(m, AddrIndexedY(m))); break;  // CPY ff,Y
        case 0xAD: ChargeCycles(m, 7); JumpToSubroutine(m, AddrIndexedY(m)); break;  // JSR ff,Y
        case 0xAE: ChargeCycles(m, 6); Load16(m, c.SP, Read16(m, AddrIndexedY(m))); break;  // LDS ff,Y
        case 0xAF: ChargeCycles(m, 6); Store16(m, AddrIndexedY(m), c.SP); break;  // STS ff,Y
        case 0xBC: ChargeCycles(m, 7); Sub16(c, c.Y, Read16(m, AddrExtended(m))); break;  // CPY hhll
        case 0xCE: ChargeCycles(m, 4); Load16(m, c.Y, Fetch16(m)); break;  // LDY #
        case 0xDE: ChargeCycles(m, 5); Load16(m, c.Y, Read16(m, AddrDirect(m))); break;  // LDY dd
        case 0xDF: ChargeCycles(m, 5); Store16(m, AddrDirect(m), c.Y); break;  // STY dd
        case 0xE0: ChargeCycles(m, 5); OnB(m, AccOp::Sub, Read8(m, AddrIndexedY(m))); break;  // SUBB ff,Y
        case 0xE1: ChargeCycles(m, 5); OnB(m, AccOp::Cmp, Read8(m, AddrIndexedY(m))); break;  // CMPB ff,Y
        case 0xE2: ChargeCycles(m, 5); OnB(m, AccOp::Sbc, Read8(m, AddrIndexedY(m))); break;  // SBCB ff,Y
        case 0xE3: ChargeCycles(m, 7); c.D = Add16(c, c.D, Read16(m, AddrIndexedY(m))); break;  // ADDD ff,Y
        case 0xE4: ChargeCycles(m, 5); OnB(m, AccOp::And, Read8(m, AddrIndexedY(m))); break;  // ANDB ff,Y
        case 0xE5: ChargeCycles(m, 5); OnB(m, AccOp::Bit, Read8(m, AddrIndexedY(m))); break;  // BITB ff,Y
        case 0xE6: ChargeCycles(m, 5); LoadB(m, Read8(m, AddrIndexedY(m))); break;  // LDAB ff,Y
        case 0xE7: ChargeCycles(m, 5); StoreB(m, AddrIndexedY(m)); break;  // STAB ff,Y
        case 0xE8: ChargeCycles(m, 5); OnB(m, AccOp::Eor, Read8(m, AddrIndexedY(m))); break;  // EORB ff,Y
        case 0xE9: ChargeCycles(m, 5); OnB(m, AccOp::Adc, Read8(m, AddrIndexedY(m))); break;  // ADCB ff,Y
        case 0xEA: ChargeCycles(m, 5); OnB(m, AccOp::Ora, Read8(m, AddrIndexedY(m))); break;  // ORAB ff,Y
        case 0xEB: ChargeCycles(m, 5); OnB(m, AccOp::Add, Read8(m, AddrIndexedY(m))); break;  // ADDB ff,Y
        case 0xEC: ChargeCycles(m, 6); Load16(m, c.D, Read16(m, AddrIndexedY(m))); break;  // LDD ff,Y
        case 0xED: ChargeCycles(m, 6); Store16(m, AddrIndexedY(m), c.D); break;  // STD ff,Y
        case 0xEE: ChargeCycles(m, 6); Load16(m, c.Y, Read16(m, AddrIndexedY(m))); break;  // LDY ff,Y
        case 0xEF: ChargeCycles(m, 6); Store16(m, AddrIndexedY(m), c.Y); break;  // STY ff,Y
        case 0xFE: ChargeCycles(m, 6); Load16(m, c.Y, Read16(m, AddrExtended(m))); break;  // LDY hhll
        case 0xFF: ChargeCycles(m, 6); Store16(m, AddrExtended(m), c.Y); break;  // STY hhll
        default: return NotImplemented(m, s);
    }
    // clang-format on
    return m.execStatus;
}

// Page $1A.
template <class M>
inline ExecStatus ExecutePage1A(M& m, uint16_t s) {
    CpuState& c = m.cpu;
    // One case a line, in opcode order: the file reads like the opcode map.
    // clang-format off
    switch (Fetch8(m)) {
        case 0x83: ChargeCycles(m, 5); Sub16(c, c.D, Fetch16(m)); break;  // CPD #
        case 0x93: ChargeCycles(m, 6); Sub16(c, c.D, Read16(m, AddrDirect(m))); break;  // CPD dd
        case 0xA3: ChargeCycles(m, 7); Sub16(c, c.D, Read16(m, AddrIndexedX(m))); break;  // CPD ff,X
        case 0xAC: ChargeCycles(m, 7); Sub16(c, c.Y, Read16(m, AddrIndexedX(m))); break;  // CPY ff,X
        case 0xB3: ChargeCycles(m, 7); Sub16(c, c.D, Read16(m, AddrExtended(m))); break;  // CPD hhll
        case 0xEE: ChargeCycles(m, 6); Load16(m, c.Y, Read16(m, AddrIndexedX(m))); break;  // LDY ff,X
        case 0xEF: ChargeCycles(m, 6); Store16(m, AddrIndexedX(m), c.Y); break;  // STY ff,X
        default: return NotImplemented(m, s);
    }
    // clang-format on
    return m.execStatus;
}

// Page $CD.
template <class M>
inline ExecStatus ExecutePageCD(M& m, uint16_t s) {
    CpuState& c = m.cpu;
    // One case a line, in opcode order: the file reads like the opcode map.
    // clang-format off
    switch (Fetch8(m)) {
        case 0xA3: ChargeCycles(m, 7); Sub16(c, c.D, Read16(m, AddrIndexedY(m))); break;  // CPD ff,Y
        case 0xAC: ChargeCycles(m, 7); Sub16(c, c.X, Read16(m, AddrIndexedY(m))); break;  // CPX ff,Y
        case 0xEE: ChargeCycles(m, 6); Load16(m, c.X, Read16(m, AddrIndexedY(m))); break;  // LDX ff,Y
        case 0xEF: ChargeCycles(m, 6); Store16(m, AddrIndexedY(m), c.X); break;  // STX ff,Y
        default: return NotImplemented(m, s);
    }
    // clang-format on
    return m.execStatus;
}
