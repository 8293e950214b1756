// How an ExecuteStep fuzz input is laid out: a fixed header that sets up the
// registers, the protections, the board and the memory fill and says how long
// to run, then the program bytes that go at PC. The fuzz target reads it and
// the seed generator writes it, so both keep the fields in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"

inline constexpr uint32_t kMaxFuzzSteps = 4096;

// Bits of StepSetup::protections.
inline constexpr uint8_t kProtectUninit = 0x01;
inline constexpr uint8_t kProtectCodeFetch = 0x02;
inline constexpr uint8_t kProtectIo = 0x04;
inline constexpr uint8_t kProtectStackPull = 0x08;
// Bits of StepSetup::boardFlags.
inline constexpr uint8_t kBoardIntSource = 0x01;
inline constexpr uint8_t kBoardRtiTick = 0x02;
inline constexpr uint8_t kBoardIrqPending = 0x04;
inline constexpr uint8_t kBoardLcdDirty = 0x08;
inline constexpr uint8_t kBoardTyped = 0x10;  // a byte waits on the SCI
// Bits of StepSetup::layout.
inline constexpr uint8_t kLayoutIoBlock = 0x01;     // $1000-$1FFF carries ATTR_IO and nothing else
inline constexpr uint8_t kLayoutPairs = 0x02;       // the program is (data, attribute) pairs
inline constexpr uint8_t kLayoutResetFirst = 0x04;  // ResetCpu before the first step

struct StepSetup {
    // Registers.
    uint32_t eClockTicks = 0;
    uint32_t idleTicks = 0;
    uint16_t d = 0, x = 0, y = 0, sp = 0, pc = 0;
    uint8_t ccr = 0;
    uint8_t modes = 0;  // bit 0 cliPending, bit 1 waitState
    // Protections.
    uint8_t protections = 0;
    uint8_t noAccessBytes = 0;
    // Board. The COP and RTI periods are 16 bits wide, so both fire within a
    // run of a few thousand steps.
    uint16_t copRate = 0;
    uint16_t rtiRate = 0;
    uint32_t sciRate = 0;  // taken as signed, as the setting is
    uint32_t eClock = 0;
    uint8_t boardFlags = 0;
    uint32_t rtiCount = 0;
    uint32_t copCount = 0;
    uint32_t sciTxCountdown = 0;  // taken as signed
    uint16_t keyCode = 0;
    uint8_t typed = 0;
    uint8_t tmsk2 = 0;
    uint8_t sccr2 = 0;
    // Memory outside the program: data from a generator seeded with
    // fillSeed, attributes (random AND NOT attrClear) OR attrSet.
    uint64_t fillSeed = 0;
    uint8_t attrClear = 0;
    uint8_t attrSet = 0;
    uint8_t layout = 0;
    // The run: 1 + steps % kMaxFuzzSteps steps; before each, with a chance of
    // eventRate in 256, one event drawn from a generator seeded with
    // eventSeed (a protection toggled, breakpoints honoured or not, a key, a
    // typed byte, the keypad's IRQ line switched).
    uint16_t steps = 0;
    uint64_t eventSeed = 0;
    uint8_t eventRate = 0;
};

inline StepSetup ReadStepSetup(FuzzInput& in) {
    StepSetup s;
    s.eClockTicks = in.Long();
    s.idleTicks = in.Long();
    s.d = in.Word();
    s.x = in.Word();
    s.y = in.Word();
    s.sp = in.Word();
    s.pc = in.Word();
    s.ccr = in.Byte();
    s.modes = in.Byte();
    s.protections = in.Byte();
    s.noAccessBytes = in.Byte();
    s.copRate = in.Word();
    s.rtiRate = in.Word();
    s.sciRate = in.Long();
    s.eClock = in.Long();
    s.boardFlags = in.Byte();
    s.rtiCount = in.Long();
    s.copCount = in.Long();
    s.sciTxCountdown = in.Long();
    s.keyCode = in.Word();
    s.typed = in.Byte();
    s.tmsk2 = in.Byte();
    s.sccr2 = in.Byte();
    s.fillSeed = in.Quad();
    s.attrClear = in.Byte();
    s.attrSet = in.Byte();
    s.layout = in.Byte();
    s.steps = in.Word();
    s.eventSeed = in.Quad();
    s.eventRate = in.Byte();
    return s;
}

inline std::vector<uint8_t> WriteStepInput(const StepSetup& s, std::span<const uint8_t> program) {
    FuzzOutput out;
    out.Long(s.eClockTicks);
    out.Long(s.idleTicks);
    out.Word(s.d);
    out.Word(s.x);
    out.Word(s.y);
    out.Word(s.sp);
    out.Word(s.pc);
    out.Byte(s.ccr);
    out.Byte(s.modes);
    out.Byte(s.protections);
    out.Byte(s.noAccessBytes);
    out.Word(s.copRate);
    out.Word(s.rtiRate);
    out.Long(s.sciRate);
    out.Long(s.eClock);
    out.Byte(s.boardFlags);
    out.Long(s.rtiCount);
    out.Long(s.copCount);
    out.Long(s.sciTxCountdown);
    out.Word(s.keyCode);
    out.Byte(s.typed);
    out.Byte(s.tmsk2);
    out.Byte(s.sccr2);
    out.Quad(s.fillSeed);
    out.Byte(s.attrClear);
    out.Byte(s.attrSet);
    out.Byte(s.layout);
    out.Word(s.steps);
    out.Quad(s.eventSeed);
    out.Byte(s.eventRate);
    out.Append(program);
    return out.bytes();
}
