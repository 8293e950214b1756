// Bit manipulation under a mask, multiply, the two divides and the decimal
// adjust.
#pragma once

#include <cstdint>

#include "core/alu.h"
#include "core/checked_access.h"
#include "core/ops_flow.h"

// BSET and BCLR fetch the mask before they read the byte.
template <class M>
inline void BitSet(M& m, uint16_t a) {
    const uint8_t mask = Fetch8(m);
    Write8(m, a, Or8(m.cpu, Read8(m, a), mask));
}
template <class M>
inline void BitClear(M& m, uint16_t a) {
    const uint8_t mask = Fetch8(m);
    Write8(m, a, And8(m.cpu, Read8(m, a), uint8_t(~mask)));
}

// BRSET and BRCLR read the byte before they fetch the mask.
template <class M>
inline void BranchIfBitsSet(M& m, uint16_t a) {
    const uint8_t v = Read8(m, a);
    const uint8_t mask = Fetch8(m);
    BranchIf(m, (v & mask) == mask);
}
template <class M>
inline void BranchIfBitsClear(M& m, uint16_t a) {
    const uint8_t v = Read8(m, a);
    const uint8_t mask = Fetch8(m);
    BranchIf(m, (v & mask) == 0);
}

inline void Multiply(CpuState& c) {
    c.D = uint16_t(c.GetA() * c.GetB());
    c.flagC = (c.D >> 7) & 1;
}

// A quotient that cannot be had reads $FFFF, as on the chip; D keeps the
// dividend, which is as good as the remainder the chip leaves undefined.
constexpr uint16_t kNoQuotient = 0xFFFF;

inline void IntegerDivide(CpuState& c) {
    c.flagV = 0;
    if (c.X == 0) {
        c.X = kNoQuotient;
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
        c.X = kNoQuotient;
        return;
    }
    const uint32_t n = uint32_t(c.D) << 16;
    const uint16_t divisor = c.X;
    c.X = uint16_t(n / divisor);
    c.D = uint16_t(n % divisor);
    c.flagZ = c.X == 0;
}

// DAA after a BCD addition: 6 goes into each digit that passed 9, told by
// the digit itself or by the carry out of it (H for the low digit, C for the
// high one). C is only ever set here, so the addition's decimal carry
// survives the adjust; V keeps whatever the addition left.
inline void DecimalAdjust(CpuState& c) {
    const uint8_t a = c.GetA();
    uint8_t adjust = 0;
    if (c.flagH || (a & 0x0F) > 0x09) adjust |= 0x06;
    if (c.flagC || a > 0x99) {
        adjust |= 0x60;
        c.flagC = 1;
    }
    const uint8_t r = uint8_t(a + adjust);
    c.SetA(r);
    c.flagN = r >> 7;
    c.flagZ = r == 0;
}
