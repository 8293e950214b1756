// Bit manipulation under a mask, multiply and the two divides.
#pragma once

#include <cstdint>

#include "core/alu.h"
#include "core/checked_access.h"
#include "core/ops_flow.h"

// BSET and BCLR fetch the mask before they read the byte.
inline void BitSet(Machine& m, uint16_t a) {
    const uint8_t mask = Fetch8(m);
    Write8(m, a, Or8(m.cpu, Read8(m, a), mask));
}
inline void BitClear(Machine& m, uint16_t a) {
    const uint8_t mask = Fetch8(m);
    Write8(m, a, And8(m.cpu, Read8(m, a), uint8_t(~mask)));
}

// BRSET and BRCLR read the byte before they fetch the mask.
inline void BranchIfBitsSet(Machine& m, uint16_t a) {
    const uint8_t v = Read8(m, a);
    const uint8_t mask = Fetch8(m);
    BranchIf(m, (v & mask) == mask);
}
inline void BranchIfBitsClear(Machine& m, uint16_t a) {
    const uint8_t v = Read8(m, a);
    const uint8_t mask = Fetch8(m);
    BranchIf(m, (v & mask) == 0);
}

inline void Multiply(CpuState& c) {
    c.D = uint16_t(c.GetA() * c.GetB());
    c.flagC = (c.D >> 7) & 1;
}

// A divide by zero leaves D and X alone; the chip would give X = $FFFF.
inline void IntegerDivide(CpuState& c) {
    c.flagV = 0;
    if (c.X == 0) {
        c.flagC = 1;
        c.flagZ = 0;
        return;
    }
    const uint16_t q = uint16_t(c.D / c.X);
    const uint16_t r = uint16_t(c.D % c.X);
    c.D = r;
    c.X = q;
    c.flagZ = q == 0;
    c.flagC = 0;
}

inline void FractionalDivide(CpuState& c) {
    c.flagC = 0;
    c.flagZ = 0;
    c.flagV = 0;
    if (c.X <= c.D) {
        c.flagV = 1;
        if (c.X == 0) c.flagC = 1;
        return;
    }
    const uint32_t n = uint32_t(c.D) << 16;
    const uint16_t divisor = c.X;
    c.X = uint16_t(n / divisor);
    c.D = uint16_t(n % divisor);
    c.flagZ = c.X == 0;
}
