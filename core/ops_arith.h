// The computing instructions, expressed through the ALU so that each flag
// rule exists once.
#pragma once

#include <cstdint>

#include "core/alu.h"
#include "core/checked_access.h"

// The accumulator operations share one opcode layout: the low nibble picks
// the operation for A ($8x-$Bx) and B ($Cx-$Fx) alike.
enum class AccOp { Sub, Cmp, Sbc, And, Bit, Eor, Adc, Ora, Add };

inline uint8_t AccResult(CpuState& c, AccOp op, uint8_t a, uint8_t v) {
    switch (op) {
        case AccOp::Sub:
        case AccOp::Cmp: return Sub8(c, a, v, false);
        case AccOp::Sbc: return Sub8(c, a, v, c.flagC != 0);
        case AccOp::And:
        case AccOp::Bit: return And8(c, a, v);
        case AccOp::Eor: return Eor8(c, a, v);
        case AccOp::Adc: return Add8(c, a, v, c.flagC != 0);
        case AccOp::Ora: return Or8(c, a, v);
        case AccOp::Add: return Add8(c, a, v, false);
    }
    return a;
}
inline bool AccKeepsResult(AccOp op) { return op != AccOp::Cmp && op != AccOp::Bit; }

template <class M>
inline void OnA(M& m, AccOp op, uint8_t v) {
    const uint8_t r = AccResult(m.cpu, op, m.cpu.GetA(), v);
    if (AccKeepsResult(op)) m.cpu.SetA(r);
}
template <class M>
inline void OnB(M& m, AccOp op, uint8_t v) {
    const uint8_t r = AccResult(m.cpu, op, m.cpu.GetB(), v);
    if (AccKeepsResult(op)) m.cpu.SetB(r);
}

// Read-modify-write operations on an accumulator or a memory byte.
enum class RmwOp { Neg, Com, Lsr, Ror, Asr, Asl, Rol, Dec, Inc, Tst, Clr };

inline uint8_t RmwResult(CpuState& c, RmwOp op, uint8_t v) {
    switch (op) {
        case RmwOp::Neg: return Sub8(c, 0, v, false);
        case RmwOp::Com: {
            const uint8_t r = Eor8(c, 0xFF, v);
            c.flagC = 1;
            return r;
        }
        case RmwOp::Lsr: return Shift8(c, v, -1, 0);
        case RmwOp::Ror: return Shift8(c, v, -1, c.flagC);  // the old C goes in
        case RmwOp::Asr: return Shift8(c, v, -1, v >> 7);   // the sign stays
        case RmwOp::Asl: return Shift8(c, v, +1, 0);
        case RmwOp::Rol: return Shift8(c, v, +1, c.flagC);
        case RmwOp::Dec: return IncDec8(c, v, -1);
        case RmwOp::Inc: return IncDec8(c, v, +1);
        case RmwOp::Tst:
            Test8(c, v);
            c.flagC = 0;
            return v;
        case RmwOp::Clr:
            c.flagC = 0;
            c.flagZ = 1;
            c.flagN = 0;
            c.flagV = 0;
            return 0;
    }
    return v;
}

template <class M>
inline void RmwA(M& m, RmwOp op) {
    m.cpu.SetA(RmwResult(m.cpu, op, m.cpu.GetA()));
}
template <class M>
inline void RmwB(M& m, RmwOp op) {
    m.cpu.SetB(RmwResult(m.cpu, op, m.cpu.GetB()));
}

// CLR writes without reading, so clearing a never-written byte is no
// mistake; TST reads without writing.
template <class M>
inline void RmwMemory(M& m, RmwOp op, uint16_t a) {
    if (op == RmwOp::Clr) {
        RmwResult(m.cpu, op, 0);
        Write8(m, a, 0);
        return;
    }
    const uint8_t r = RmwResult(m.cpu, op, Read8(m, a));
    if (op != RmwOp::Tst) Write8(m, a, r);
}

// TAP and RTI cannot set X once it is clear: only a reset masks XIRQ again.
inline void RestoreCcr(CpuState& c, uint8_t v) {
    const uint8_t xWas = c.flagX;
    c.UnpackCcr(v);
    if (!xWas) c.flagX = 0;
}
