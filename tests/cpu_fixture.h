// A powered-on machine with the default board map, and the few helpers that
// CPU tests need to put code and data into it and to run single steps.
//
// Default map: RAM $0000-$0FFF and $2000-$7FFF, I/O $1000-$1FFF, ROM
// $8000-$FFFF; PC $8000, SP $7FFF, CCR $50 (X and I set).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "board/board.h"
#include "core/cpu.h"
#include "core/exec_status.h"
#include "core/machine.h"
#include "core/memory_image.h"

namespace cpu_fixture {

// The first ROM block of the default map; where test code goes unless a test
// needs it elsewhere.
inline constexpr uint16_t kCodeAt = 0x8000;

// Stores bytes the way the program loader does: defined, and legitimate to
// execute. Addresses wrap at $FFFF.
inline void PlaceCode(Machine& m, uint16_t at, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint16_t a = uint16_t(at + i);
        m.memory.data[a] = bytes[i];
        m.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
    }
}
inline void PlaceCode(Machine& m, uint16_t at, std::initializer_list<uint8_t> bytes) {
    PlaceCode(m, at, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

// Stores bytes as if the program had written them: defined data, not code.
inline void PlaceData(Machine& m, uint16_t at, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint16_t a = uint16_t(at + i);
        m.memory.data[a] = bytes[i];
        m.memory.attributes[a] |= ATTR_INIT;
    }
}
inline void PlaceData(Machine& m, uint16_t at, std::initializer_list<uint8_t> bytes) {
    PlaceData(m, at, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

// A BRA * at `at`, and the PC on it: 3 E clocks a step.
inline void PlaceSpin(Machine& m, uint16_t at) {
    PlaceCode(m, at, {0x20, 0xFE});
    m.cpu.PC = at;
}

// `steps` steps, in batches as a run takes them; each must end without a status.
inline void RunSteps(Machine& m, uint32_t steps) {
    uint32_t done = 0;
    while (done < steps) {
        uint32_t executed = 0;
        ASSERT_EQ(ExecuteSteps(m, false, steps - done, executed), 0u);
        done += executed;
    }
}

// Marks [from, from + count) as holding a defined value, keeping the data.
inline void MarkInitialised(Machine& m, uint16_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) m.memory.attributes[uint16_t(from + i)] |= ATTR_INIT;
}

// A vector that the program file supplied, pointing at handler.
inline void LoadVector(Machine& m, uint16_t vector, uint16_t handler) {
    PlaceCode(m, vector, {uint8_t(handler >> 8), uint8_t(handler)});
}

inline uint16_t Word(const Machine& m, uint16_t at) {
    return uint16_t(m.memory.data[at] << 8 | m.memory.data[uint16_t(at + 1)]);
}

inline bool IsInitialised(const Machine& m, uint16_t at) { return (m.memory.attributes[at] & ATTR_INIT) != 0; }

// A machine of its own, on the heap (the image is 128 KiB), powered on with
// the default map.
inline std::unique_ptr<Machine> MakeMachine(const MemoryConfig& config = MemoryConfig{}) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, config);
    return m;
}

// Raises the keypad's IRQ request, with the keypad driving the IRQ line.
inline void RaiseIrq(Machine& m) {
    m.hardware.INTsource = true;
    m.io.irqPending = true;
}

class CpuTest : public ::testing::Test {
protected:
    CpuTest() { PowerOn(m, MemoryConfig{}); }

    // Places code at `at` and points PC at it.
    void Code(uint16_t at, std::initializer_list<uint8_t> bytes) {
        PlaceCode(m, at, bytes);
        m.cpu.PC = at;
    }
    void Code(std::initializer_list<uint8_t> bytes) { Code(kCodeAt, bytes); }

    ExecStatus Step(bool honourBreakpoints = false) { return ExecuteStep(m, honourBreakpoints); }

    // Runs one step and gives the E clocks it charged.
    uint32_t StepCycles(bool honourBreakpoints = false) {
        const uint32_t before = m.cpu.EClockTicks;
        lastStatus = ExecuteStep(m, honourBreakpoints);
        return m.cpu.EClockTicks - before;
    }

    Machine m;
    ExecStatus lastStatus = 0;
};

}  // namespace cpu_fixture
