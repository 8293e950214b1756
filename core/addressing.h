// Effective addresses of the memory modes. The operand byte or word is
// fetched from the instruction stream as it stands, so the order of calls
// in an instruction is the order of its operand bytes. Always inlined, as
// the accesses are (core/checked_access.h).
#pragma once

#include <cstdint>

#include "core/checked_access.h"

template <class M>
[[gnu::always_inline]] inline uint16_t AddrDirect(M& m) {
    return Fetch8(m);
}
template <class M>
[[gnu::always_inline]] inline uint16_t AddrExtended(M& m) {
    return Fetch16(m);
}
template <class M>
[[gnu::always_inline]] inline uint16_t AddrIndexedX(M& m) {
    return uint16_t(m.cpu.X + Fetch8(m));
}
template <class M>
[[gnu::always_inline]] inline uint16_t AddrIndexedY(M& m) {
    return uint16_t(m.cpu.Y + Fetch8(m));
}
