// The one way a reader that must not disturb the machine looks at its
// memory: a memory view, a variables pane, a dump, an evaluation. An
// ordinary byte gives its value once something has been stored there and
// nothing before; an I/O address gives what a CPU read would give now,
// without the read's effects (board/peek.h). Nothing here sets a status,
// runs an I/O hook or trips a watchpoint. The caller holds the machine.
#pragma once

#include <cstdint>
#include <optional>

#include "board/peek.h"
#include "core/machine.h"

// One look at one machine: the board's part of it is worked out once, for
// the many bytes of a dump or a view.
class Peeker {
public:
    explicit Peeker(const Machine& m) : m_(m), io_(m) {}

    std::optional<uint8_t> Byte(uint16_t address) const {
        const uint8_t f = m_.memory.attributes[address];
        if (f & ATTR_IO) [[unlikely]]
            return io_.Read(address);
        if (f & (ATTR_CODE | ATTR_INIT)) return m_.memory.data[address];
        return std::nullopt;
    }
    // High byte first, the next address wrapping past $FFFF; nothing when
    // either byte holds nothing.
    std::optional<uint16_t> Word(uint16_t address) const;

private:
    const Machine& m_;
    IoPeek io_;
};

inline std::optional<uint8_t> Peek(const Machine& m, uint16_t address) { return Peeker(m).Byte(address); }
inline std::optional<uint16_t> PeekWord(const Machine& m, uint16_t address) { return Peeker(m).Word(address); }
