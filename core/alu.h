// The flag rules, each stated once. Every operation sets only the flags it
// names. Only Add8 sets H, the carry out of bit 3 that DAA needs, so ABA,
// ADDx and ADCx set it and nothing else does.
#pragma once

#include <cstdint>

#include "core/cpu_state.h"

inline uint8_t Add8(CpuState& c, uint8_t a, uint8_t b, bool carryIn) {
    const unsigned r = unsigned(a) + b + (carryIn ? 1u : 0u);
    const uint8_t r8 = uint8_t(r);
    c.flagC = r > 0xFF;
    c.flagZ = r8 == 0;
    c.flagN = r8 >> 7;
    c.flagV = ((a & b & ~r8) | (~a & ~b & r8)) >> 7 & 1;
    // Bit 4 of the sum differs from a4 xor b4 exactly when bit 3 carried.
    c.flagH = (a ^ b ^ r8) >> 4 & 1;
    return r8;
}

inline uint8_t Sub8(CpuState& c, uint8_t a, uint8_t b, bool borrowIn) {
    const int r = int(a) - int(b) - (borrowIn ? 1 : 0);
    const uint8_t r8 = uint8_t(r);
    c.flagC = r < 0;
    c.flagZ = r8 == 0;
    c.flagN = r8 >> 7;
    c.flagV = ((a & ~b & ~r8) | (~a & b & r8)) >> 7 & 1;
    return r8;
}

inline void Test8(CpuState& c, uint8_t v) {
    c.flagZ = v == 0;
    c.flagN = v >> 7;
    c.flagV = 0;
}

inline void Test16(CpuState& c, uint16_t v) {
    c.flagZ = v == 0;
    c.flagN = v >> 15;
    c.flagV = 0;
}

inline uint8_t And8(CpuState& c, uint8_t a, uint8_t b) {
    const uint8_t r = a & b;
    Test8(c, r);
    return r;
}

inline uint8_t Or8(CpuState& c, uint8_t a, uint8_t b) {
    const uint8_t r = a | b;
    Test8(c, r);
    return r;
}

inline uint8_t Eor8(CpuState& c, uint8_t a, uint8_t b) {
    const uint8_t r = a ^ b;
    Test8(c, r);
    return r;
}

inline uint8_t IncDec8(CpuState& c, uint8_t a, int delta) {
    const uint8_t r = uint8_t(a + delta);
    c.flagZ = r == 0;
    c.flagN = r >> 7;
    c.flagV = (delta > 0) ? a == 0x7F : a == 0x80;
    return r;
}

inline uint16_t Step16(CpuState& c, uint16_t a, int delta) {
    const uint16_t r = uint16_t(a + delta);
    c.flagZ = r == 0;
    return r;
}

// direction: +1 left, -1 right.
inline uint8_t Shift8(CpuState& c, uint8_t v, int direction, unsigned inBit) {
    uint8_t r;
    if (direction > 0) {
        c.flagC = v >> 7;
        r = uint8_t(v << 1 | (inBit & 1));
    } else {
        c.flagC = v & 1;
        r = uint8_t(v >> 1 | (inBit & 1) << 7);
    }
    c.flagZ = r == 0;
    c.flagN = r >> 7;
    c.flagV = c.flagN ^ c.flagC;
    return r;
}

inline uint16_t Shift16(CpuState& c, uint16_t v, int direction) {
    uint16_t r;
    if (direction > 0) {
        c.flagC = v >> 15;
        r = uint16_t(v << 1);
    } else {
        c.flagC = v & 1;
        r = uint16_t(v >> 1);
    }
    c.flagZ = r == 0;
    c.flagN = r >> 15;
    c.flagV = c.flagN ^ c.flagC;
    return r;
}

inline uint16_t Add16(CpuState& c, uint16_t a, uint16_t b) {
    const uint32_t r = uint32_t(a) + b;
    const uint16_t r16 = uint16_t(r);
    c.flagC = r > 0xFFFF;
    c.flagZ = r16 == 0;
    c.flagN = r16 >> 15;
    c.flagV = ((a & b & ~r16) | (~a & ~b & r16)) >> 15 & 1;
    return r16;
}

inline uint16_t Sub16(CpuState& c, uint16_t a, uint16_t b) {
    const int32_t r = int32_t(a) - int32_t(b);
    const uint16_t r16 = uint16_t(r);
    c.flagC = r < 0;
    c.flagZ = a == b;
    c.flagN = r16 >> 15;
    c.flagV = ((a & ~b & ~r16) | (~a & b & r16)) >> 15 & 1;
    return r16;
}
