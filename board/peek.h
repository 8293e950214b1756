// What a debugger may look at on the board without disturbing it: the I/O
// registers by name, and the value a CPU read of each would give now, with
// none of the read's effects (no flag cleared, no typed byte taken, no
// conversion started, no EEPROM latch touched).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/machine.h"

struct IoRegister {
    const char* name;
    uint16_t address;
    uint8_t bytes = 1;  // 2 for a 16-bit register, named at its high byte
};
// The registers of a board that hold or give a value, by address.
std::span<const IoRegister> IoRegisters(BoardKind board);

// The look at the I/O addresses of one machine, as it stands. The board may
// be owed E clocks (core/event_clock.h) when the look comes between two
// steps of a batch: the look then sees them handed over, as the read's own
// settle would, without handing them over itself. On the EVB that takes a
// copy of the board, settled by the board's own code, made at the first
// look that needs it; the teaching board works its one timed value out.
class IoPeek {
public:
    explicit IoPeek(const Machine& m);
    ~IoPeek();
    IoPeek(const IoPeek&) = delete;
    IoPeek& operator=(const IoPeek&) = delete;

    // An address the I/O hooks handle (ATTR_IO): what a CPU read would give,
    // or, for a register a program can only write, the byte it holds.
    // Nothing where no register answers.
    std::optional<uint8_t> Read(uint16_t address) const;

private:
    const Machine& Settled() const;

    const Machine& m_;
    uint32_t owed_;
    mutable std::unique_ptr<SciPort> lookingPort_;
    mutable std::unique_ptr<SciPort> hostLookingPort_;
    mutable std::unique_ptr<Machine> settled_;
};
