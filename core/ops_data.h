// Loads, stores and register transfers.
#pragma once

#include <cstdint>

#include "core/alu.h"
#include "core/checked_access.h"

template <class M>
inline void LoadA(M& m, uint8_t v) {
    m.cpu.SetA(v);
    Test8(m.cpu, v);
}
template <class M>
inline void LoadB(M& m, uint8_t v) {
    m.cpu.SetB(v);
    Test8(m.cpu, v);
}
template <class M>
inline void Load16(M& m, uint16_t& reg, uint16_t v) {
    reg = v;
    Test16(m.cpu, v);
}

template <class M>
inline void StoreA(M& m, uint16_t a) {
    Write8(m, a, m.cpu.GetA());
    Test8(m.cpu, m.cpu.GetA());
}
template <class M>
inline void StoreB(M& m, uint16_t a) {
    Write8(m, a, m.cpu.GetB());
    Test8(m.cpu, m.cpu.GetB());
}
template <class M>
inline void Store16(M& m, uint16_t a, uint16_t v) {
    Write16(m, a, v);
    Test16(m.cpu, v);
}

// TXS and TYS give up stack bytes the way a pull does. A move of more than
// ten bytes, or downwards, is taken as a new stack rather than a release.
template <class M>
inline void TransferToStack(M& m, uint16_t index) {
    const uint16_t oldSp = m.cpu.SP;
    const uint16_t newSp = uint16_t(index - 1);
    const int distance = int(newSp) - int(oldSp);
    if (distance >= 0 && distance <= 9) {
        for (int a = oldSp; a <= newSp; ++a) ReleaseStackByte(m, uint16_t(a));
    }
    m.cpu.SP = newSp;
}

inline void Exchange(uint16_t& a, uint16_t& b) {
    const uint16_t t = a;
    a = b;
    b = t;
}
