// Branches, jumps, subroutines and the stack. None of these touches a flag.
#pragma once

#include <cstdint>

#include "core/checked_access.h"

// The offset is fetched whether or not the branch is taken.
template <class M>
inline void BranchIf(M& m, bool condition) {
    const int8_t rr = int8_t(Fetch8(m));
    if (condition) m.cpu.PC = uint16_t(m.cpu.PC + rr);
}

// The sixteen conditions of $20-$2F, in opcode order.
inline bool BranchCondition(const CpuState& c, uint8_t op) {
    const unsigned nv = c.flagN ^ c.flagV;
    switch (op & 0x0F) {
        case 0x0: return true;                  // BRA
        case 0x1: return false;                 // BRN
        case 0x2: return !c.flagC && !c.flagZ;  // BHI
        case 0x3: return c.flagC || c.flagZ;    // BLS
        case 0x4: return !c.flagC;              // BCC
        case 0x5: return c.flagC;               // BCS
        case 0x6: return !c.flagZ;              // BNE
        case 0x7: return c.flagZ;               // BEQ
        case 0x8: return !c.flagV;              // BVC
        case 0x9: return c.flagV;               // BVS
        case 0xA: return !c.flagN;              // BPL
        case 0xB: return c.flagN;               // BMI
        case 0xC: return nv == 0;               // BGE
        case 0xD: return nv == 1;               // BLT
        case 0xE: return !c.flagZ && nv == 0;   // BGT
        default: return c.flagZ || nv == 1;     // BLE
    }
}

template <class M>
inline void PushByte(M& m, uint8_t v) {
    Write8(m, m.cpu.SP, v);
    m.cpu.SP = uint16_t(m.cpu.SP - 1);
}

// One 16-bit write, so a watchpoint on either byte is hit once and the RAM
// check covers both bytes.
template <class M>
inline void PushWord(M& m, uint16_t w) {
    Write16(m, uint16_t(m.cpu.SP - 1), w);
    m.cpu.SP = uint16_t(m.cpu.SP - 2);
}

template <class M>
inline uint8_t PullByte(M& m) {
    m.cpu.SP = uint16_t(m.cpu.SP + 1);
    const uint8_t v = Read8(m, m.cpu.SP);
    ReleaseStackByte(m, m.cpu.SP);
    return v;
}

// The word is read before its bytes are released, so the pull itself does
// not trip over them.
template <class M>
inline uint16_t PullWord(M& m) {
    m.cpu.SP = uint16_t(m.cpu.SP + 1);
    const uint16_t w = Read16(m, m.cpu.SP);
    ReleaseStackByte(m, m.cpu.SP);
    m.cpu.SP = uint16_t(m.cpu.SP + 1);
    ReleaseStackByte(m, m.cpu.SP);
    return w;
}

template <class M>
inline void JumpToSubroutine(M& m, uint16_t target) {
    PushWord(m, m.cpu.PC);
    m.cpu.PC = target;
}

template <class M>
inline void BranchToSubroutine(M& m) {
    const int8_t rr = int8_t(Fetch8(m));
    PushWord(m, m.cpu.PC);
    m.cpu.PC = uint16_t(m.cpu.PC + rr);
}
