// Instruction behaviour, one table row per case in the manner of the manual:
// bytes, the state before, the state after, the E clocks. Cases that need
// several steps (interrupts, the wait state, CLI) are short step sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/checked_access.h"
#include "cpu_fixture.h"
#include "run/s19_loader.h"
#include "tests/test_support.h"

namespace {

using namespace cpu_fixture;

// CCR bits, for writing flag states the way the register reads.
constexpr int cS = 0x80, cX = 0x40, cH = 0x20, cI = 0x10, cN = 0x08, cZ = 0x04, cV = 0x02, cC = 0x01;

// A register state. Before: -1 takes the power-on value (A, B, X, Y 0,
// SP $7FFF, CCR $50). After: -1 means unchanged; for PC, just past the code.
struct Regs {
    // The members are int so that -1 stays distinct from the largest 16-bit value, $FFFF. The
    // tables name them with designated initialisers, which must follow the declaration order, so
    // moving a member stops the rows from compiling. A pc given in a "before" state has no effect:
    // SetUpRegs does not read it, and RunCase takes the PC from the row's at.
    int a = -1, b = -1, x = -1, y = -1, sp = -1, ccr = -1, pc = -1;
};

// One byte of a row's memory list. A word takes two entries, high byte first: $8001 at $2000 is
// written {0x2000, 0x80}, {0x2001, 0x01}.
struct Byte {
    uint16_t address;
    uint8_t value;
};

// A table row, filled by position, so the member order is part of each table. The last two members
// have defaults and most rows stop at cycles; a row that sets at must spell out status too, as
// "BRA across $FFFF" does with 0, 0xFFF0.
struct InstrCase {
    // Only the pointer is kept. A name built at run time must therefore sit in a string that
    // outlives the RunCase call, which is why the loops below hold theirs in a local std::string.
    const char* name;
    std::vector<uint8_t> code;
    Regs before;
    std::vector<Byte> memBefore;  // placed as defined data
    Regs after;
    // Only the listed bytes are compared after the step. A row that wants to prove a byte was left
    // alone lists it with its old value, as "TST extended reads only" does with $80 at $2000.
    std::vector<Byte> memAfter;
    // The exact clock total after the one step. It can be compared directly because each row
    // starts on a new machine whose count is zero.
    uint32_t cycles;
    // Compared as a whole value, not as a mask: the default 0 demands that the step reported
    // nothing at all.
    ExecStatus status = 0;
    // Where the code is placed and the PC starts, $8000 by default. The rows with a pc are worked
    // out from it, such as $8000 + 2 + $10 = $8012 for a short forward branch.
    uint16_t at = kCodeAt;
};

// Pads with zeros to at least the given number of digits: 5 with two digits becomes "$05". A
// larger value is printed in full rather than cut, so an unexpected high digit still makes two
// texts differ.
std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%0*X", digits, v);
    return buf;
}

// Compares as text, so a failure shows both values in hexadecimal.
void ExpectHex(const char* what, unsigned got, unsigned want, int digits) {
    // EXPECT rather than ASSERT: a wrong flag does not hide a wrong register, because RunCase goes
    // on to the remaining comparisons of the same row.
    EXPECT_EQ(Hex(got, digits), Hex(want, digits)) << what;
}

// Writes all registers except the PC, which RunCase sets once the code is in place. Registers that
// a row leaves out get fixed values, so its result depends on nothing but the row.
void SetUpRegs(Machine& m, const Regs& r) {
    // The test is >= 0, so a written 0 counts as given. Here it makes no difference, as the
    // default is 0 too, but in an "after" state .a = 0 demands a zero while leaving .a out demands
    // the old value.
    m.cpu.SetA(uint8_t(r.a >= 0 ? r.a : 0));
    m.cpu.SetB(uint8_t(r.b >= 0 ? r.b : 0));
    m.cpu.X = uint16_t(r.x >= 0 ? r.x : 0);
    m.cpu.Y = uint16_t(r.y >= 0 ? r.y : 0);
    m.cpu.SP = uint16_t(r.sp >= 0 ? r.sp : 0x7FFF);
    m.cpu.UnpackCcr(uint8_t(r.ccr >= 0 ? r.ccr : 0x50));
}

// Runs one row: set the registers, remember them, place memory and code, take a single step, then
// compare status, clocks, registers and the listed bytes. What a row does not mention among the
// registers is checked to be unchanged, so a stray register write fails as well.
void RunCase(const InstrCase& c) {
    SCOPED_TRACE(c.name);
    // A new machine for each row, so no clock count, memory byte or defined mark carries over and
    // the rows can be reordered or removed freely.
    auto holder = MakeMachine();
    Machine& m = *holder;
    SetUpRegs(m, c.before);
    // The copy is taken after the defaults have been applied and before the step. It holds the
    // real starting values, which the -1 entries of the "after" state are compared with.
    const CpuState start = m.cpu;
    // Placing a byte as data also marks it as defined. A row whose instruction reads a byte it did
    // not list would get ST_UNINIT_READ, which is what the last INC row of ReadModifyWrite expects
    // on purpose.
    for (const Byte& b : c.memBefore) PlaceData(m, b.address, {b.value});
    PlaceCode(m, c.at, c.code);
    m.cpu.PC = c.at;

    // With false, a breakpoint at the PC would not hold the instruction back. One call is one
    // instruction, or one interrupt entry if a request is waiting.
    const ExecStatus status = ExecuteStep(m, false);

    ExpectHex("status", status, c.status, 3);
    EXPECT_EQ(m.cpu.EClockTicks, c.cycles) << "E clocks";
    // Chooses the expected value: with after = -1 and a starting A of $33 it gives $33, with after
    // = 0 it gives 0. The PC uses the same rule, but its "before" value is the address past the
    // code.
    auto want = [](int after, unsigned before) { return after >= 0 ? unsigned(after) : before; };
    ExpectHex("A", m.cpu.GetA(), want(c.after.a, start.GetA()), 2);
    ExpectHex("B", m.cpu.GetB(), want(c.after.b, start.GetB()), 2);
    ExpectHex("X", m.cpu.X, want(c.after.x, start.X), 4);
    ExpectHex("Y", m.cpu.Y, want(c.after.y, start.Y), 4);
    ExpectHex("SP", m.cpu.SP, want(c.after.sp, start.SP), 4);
    ExpectHex("CCR", m.cpu.PackCcr(), want(c.after.ccr, start.PackCcr()), 2);
    // The cast wraps the sum to 16 bits, so code that ends at $FFFF would be followed by $0000. A
    // two-byte instruction at $8000 is expected to leave $8002 unless the row gives a pc, as the
    // jumps and taken branches do.
    ExpectHex("PC", m.cpu.PC, want(c.after.pc, uint16_t(c.at + c.code.size())), 4);
    // The bytes are read from the array itself, past the checked access. Looking at them here adds
    // no report and does not disturb an I/O register.
    for (const Byte& b : c.memAfter) {
        ExpectHex(("memory " + Hex(b.address, 4)).c_str(), m.memory.data[b.address], b.value, 2);
    }
}

// Later rows still run after one has failed, and the name that RunCase puts in the trace tells
// which one it was.
void RunCases(const std::vector<InstrCase>& cases) {
    for (const InstrCase& c : cases) RunCase(c);
}

// ---- Loads, stores, transfers and exchanges ------------------------------

TEST(DataMovement, LoadsStoresAndTransfers) {
    // clang-format off
    RunCases({
        {"LDAA #$80 sets N, clears Z and V, keeps C", {0x86, 0x80}, {.ccr = cX | cZ | cV | cC}, {},
         {.a = 0x80, .ccr = cX | cN | cC}, {}, 2},
        {"LDD #$0000 sets Z", {0xCC, 0x00, 0x00}, {.a = 0x12, .b = 0x34, .ccr = cX | cN | cV}, {},
         {.a = 0, .b = 0, .ccr = cX | cZ}, {}, 3},
        {"LDAB direct", {0xD6, 0x40}, {.ccr = cX | cZ}, {{0x0040, 0x7F}}, {.b = 0x7F, .ccr = cX}, {}, 3},
        {"LDAA extended", {0xB6, 0x20, 0x00}, {.ccr = cX | cN}, {{0x2000, 0x01}}, {.a = 0x01, .ccr = cX}, {}, 4},
        {"LDAA $FF,X: the offset is unsigned", {0xA6, 0xFF}, {.x = 0x2000, .ccr = cX}, {{0x20FF, 0x55}},
         {.a = 0x55}, {}, 4},
        {"LDAB $20,X wraps past $FFFF", {0xE6, 0x20}, {.x = 0xFFF0, .ccr = cX}, {{0x0010, 0x81}},
         {.b = 0x81, .ccr = cX | cN}, {}, 4},
        {"LDAA $05,Y", {0x18, 0xA6, 0x05}, {.a = 0x33, .y = 0x2200, .ccr = cX}, {{0x2205, 0x00}},
         {.a = 0x00, .ccr = cX | cZ}, {}, 5},
        {"LDD $10,X is big-endian", {0xEC, 0x10}, {.x = 0x2000, .ccr = cX}, {{0x2010, 0x80}, {0x2011, 0x01}},
         {.a = 0x80, .b = 0x01, .ccr = cX | cN}, {}, 5},
        {"LDD $00,Y", {0x18, 0xEC, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x01}, {0x2001, 0x00}},
         {.a = 0x01, .b = 0x00}, {}, 6},
        {"LDX extended: N from bit 15", {0xFE, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0x80}, {0x2001, 0x01}},
         {.x = 0x8001, .ccr = cX | cN}, {}, 5},
        {"LDX #", {0xCE, 0x00, 0x80}, {.ccr = cX | cZ | cN}, {}, {.x = 0x0080, .ccr = cX}, {}, 3},
        {"LDX direct", {0xDE, 0x40}, {.ccr = cX}, {{0x0040, 0x01}, {0x0041, 0x00}}, {.x = 0x0100}, {}, 4},
        {"LDX $01,Y (page $CD)", {0xCD, 0xEE, 0x01}, {.y = 0x2000, .ccr = cX}, {{0x2001, 0x12}, {0x2002, 0x34}},
         {.x = 0x1234}, {}, 6},
        {"LDY #$0000 sets Z", {0x18, 0xCE, 0x00, 0x00}, {.y = 0xFFFF, .ccr = cX}, {}, {.y = 0, .ccr = cX | cZ}, {},
         4},
        {"LDY direct", {0x18, 0xDE, 0x40}, {.ccr = cX}, {{0x0040, 0xFF}, {0x0041, 0xFE}},
         {.y = 0xFFFE, .ccr = cX | cN}, {}, 5},
        {"LDY extended", {0x18, 0xFE, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0x43}, {0x2001, 0x21}}, {.y = 0x4321},
         {}, 6},
        {"LDY $02,X (page $1A) indexes with X", {0x1A, 0xEE, 0x02}, {.x = 0x2000, .y = 0x1234, .ccr = cX},
         {{0x2002, 0x00}, {0x2003, 0x00}}, {.y = 0x0000, .ccr = cX | cZ}, {}, 6},
        {"LDY $02,Y", {0x18, 0xEE, 0x02}, {.y = 0x2000, .ccr = cX}, {{0x2002, 0x43}, {0x2003, 0x21}},
         {.y = 0x4321}, {}, 6},
        {"LDS #", {0x8E, 0x01, 0xFF}, {.ccr = cX}, {}, {.sp = 0x01FF}, {}, 3},
        {"LDS direct", {0x9E, 0x40}, {.ccr = cX}, {{0x0040, 0x00}, {0x0041, 0x00}}, {.sp = 0, .ccr = cX | cZ}, {},
         4},
        {"LDS extended", {0xBE, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0x12}, {0x2001, 0x00}}, {.sp = 0x1200}, {}, 5},
        {"LDS $00,X", {0xAE, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x12}, {0x2001, 0x00}}, {.sp = 0x1200}, {},
         5},
        {"LDS $00,Y", {0x18, 0xAE, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x80}, {0x2001, 0x00}},
         {.sp = 0x8000, .ccr = cX | cN}, {}, 6},
        {"STAA direct: flags from A, C kept", {0x97, 0x40}, {.a = 0x00, .b = 0x80, .ccr = cX | cN | cV | cC},
         {{0x0040, 0x55}}, {.ccr = cX | cZ | cC}, {{0x0040, 0x00}}, 3},
        {"STAB $10 with B = 0 and A = $80: flags from B", {0xD7, 0x10}, {.a = 0x80, .b = 0x00, .ccr = cX | cN},
         {{0x0010, 0x55}}, {.ccr = cX | cZ}, {{0x0010, 0x00}}, 3},
        {"STD with D = $0012: Z clear", {0xDD, 0x20}, {.a = 0x00, .b = 0x12, .ccr = cX | cZ}, {}, {.ccr = cX},
         {{0x0020, 0x00}, {0x0021, 0x12}}, 4},
        {"STAA extended", {0xB7, 0x20, 0x00}, {.a = 0x80, .ccr = cX}, {}, {.ccr = cX | cN}, {{0x2000, 0x80}}, 4},
        {"STAA $01,X", {0xA7, 0x01}, {.a = 0x7F, .x = 0x2000, .ccr = cX}, {}, {}, {{0x2001, 0x7F}}, 4},
        {"STAA $01,Y", {0x18, 0xA7, 0x01}, {.a = 0x7F, .y = 0x2000, .ccr = cX}, {}, {}, {{0x2001, 0x7F}}, 5},
        {"STAB $01,Y", {0x18, 0xE7, 0x01}, {.b = 0x01, .y = 0x2000, .ccr = cX}, {}, {}, {{0x2001, 0x01}}, 5},
        {"STAB extended", {0xF7, 0x20, 0x00}, {.b = 0xFF, .ccr = cX}, {}, {.ccr = cX | cN}, {{0x2000, 0xFF}}, 4},
        {"STD $00,Y", {0x18, 0xED, 0x00}, {.a = 0xAB, .b = 0xCD, .y = 0x2000, .ccr = cX}, {}, {.ccr = cX | cN},
         {{0x2000, 0xAB}, {0x2001, 0xCD}}, 6},
        {"STD $00,X", {0xED, 0x00}, {.a = 0x00, .b = 0x00, .x = 0x2000, .ccr = cX}, {{0x2000, 0xFF}},
         {.ccr = cX | cZ}, {{0x2000, 0x00}, {0x2001, 0x00}}, 5},
        {"STX extended", {0xFF, 0x20, 0x00}, {.x = 0x8000, .ccr = cX}, {}, {.ccr = cX | cN},
         {{0x2000, 0x80}, {0x2001, 0x00}}, 5},
        {"STX $00,Y (page $CD)", {0xCD, 0xEF, 0x00}, {.x = 0x1234, .y = 0x2300, .ccr = cX}, {}, {},
         {{0x2300, 0x12}, {0x2301, 0x34}}, 6},
        {"STY $05,Y stores Y at Y + 5, high byte first", {0x18, 0xEF, 0x05}, {.y = 0x2200, .ccr = cX}, {}, {},
         {{0x2205, 0x22}, {0x2206, 0x00}}, 6},
        {"STY $05,X (page $1A)", {0x1A, 0xEF, 0x05}, {.x = 0x2000, .y = 0x0000, .ccr = cX},
         {{0x2005, 0xFF}, {0x2006, 0xFF}}, {.ccr = cX | cZ}, {{0x2005, 0x00}, {0x2006, 0x00}}, 6},
        {"STY direct", {0x18, 0xDF, 0x40}, {.y = 0x8001, .ccr = cX}, {}, {.ccr = cX | cN},
         {{0x0040, 0x80}, {0x0041, 0x01}}, 5},
        {"STY extended", {0x18, 0xFF, 0x20, 0x00}, {.y = 0x0102, .ccr = cX}, {}, {},
         {{0x2000, 0x01}, {0x2001, 0x02}}, 6},
        {"STS direct", {0x9F, 0x40}, {.sp = 0x7FF0, .ccr = cX}, {}, {}, {{0x0040, 0x7F}, {0x0041, 0xF0}}, 4},
        {"STS $00,Y", {0x18, 0xAF, 0x00}, {.y = 0x2000, .sp = 0x0000, .ccr = cX}, {}, {.ccr = cX | cZ},
         {{0x2000, 0x00}, {0x2001, 0x00}}, 6},
        {"TAB: flags from the value, C kept", {0x16}, {.a = 0x80, .b = 0x00, .ccr = cX | cZ | cV | cC}, {},
         {.b = 0x80, .ccr = cX | cN | cC}, {}, 2},
        {"TBA", {0x17}, {.a = 0x12, .b = 0x00, .ccr = cX | cN}, {}, {.a = 0x00, .ccr = cX | cZ}, {}, 2},
        {"TSX: X = SP + 1, no flag", {0x30}, {.sp = 0x7FF0, .ccr = cX | cN | cZ | cV | cC}, {}, {.x = 0x7FF1}, {},
         3},
        {"TSX at SP = $FFFF wraps, Z untouched", {0x30}, {.x = 0x1234, .sp = 0xFFFF, .ccr = cX}, {}, {.x = 0x0000},
         {}, 3},
        {"TSY", {0x18, 0x30}, {.sp = 0x7FF0, .ccr = cX}, {}, {.y = 0x7FF1}, {}, 4},
        {"XGDX", {0x8F}, {.a = 0x12, .b = 0x34, .x = 0x5678, .ccr = cX}, {}, {.a = 0x56, .b = 0x78, .x = 0x1234},
         {}, 3},
        {"XGDX moves zero without touching Z", {0x8F}, {.a = 0x00, .b = 0x00, .x = 0x8000, .ccr = cX}, {},
         {.a = 0x80, .b = 0x00, .x = 0x0000}, {}, 3},
        {"XGDY", {0x18, 0x8F}, {.a = 0x12, .b = 0x34, .y = 0x5678, .ccr = cX}, {},
         {.a = 0x56, .b = 0x78, .y = 0x1234}, {}, 4},
        {"NOP", {0x01}, {.ccr = cX | cN | cZ | cV | cC}, {}, {}, {}, 2},
    });
    // clang-format on
}

// TXS and TYS give up the stack bytes between the old and the new SP, as a
// pull would, but only for a short distance upwards.
TEST(DataMovement, TxsAndTysReleaseStackBytes) {
    // A stack pointer move: index goes into X or Y, chosen by viaY, and SP becomes index - 1.
    // releasedFrom and releasedCount describe the one run of bytes that should lose its defined
    // mark.
    struct Case {
        const char* name;
        bool viaY;
        uint16_t sp;
        uint16_t index;
        // One less than the index, in 16 bits: $2F04 gives $2F03, and $0000 gives $FFFF.
        uint16_t newSp;
        uint16_t releasedFrom;
        // The run includes both the old and the new SP, so it is one longer than the distance:
        // from $2F00 up to $2F03 is four bytes. Zero means no byte may change, and releasedFrom is
        // then not looked at.
        unsigned releasedCount;
    };
    // The rows pin both edges of the rule. Nine bytes up ($2F00 to $2F09) still releases ten,
    // while ten up releases none; no move at all releases the byte at SP, while one byte down
    // releases none. The row at $FFF8 ends its run exactly at $FFFF and so does not spill into
    // $0000.
    const Case cases[] = {
        {"X = SP + 4", false, 0x2F00, 0x2F04, 0x2F03, 0x2F00, 4},
        {"X = SP + 20 releases nothing", false, 0x2F00, 0x2F14, 0x2F13, 0, 0},
        {"X = SP + 10: nine up, ten bytes", false, 0x2F00, 0x2F0A, 0x2F09, 0x2F00, 10},
        {"X = SP + 11: ten up, nothing", false, 0x2F00, 0x2F0B, 0x2F0A, 0, 0},
        {"X = SP + 1: SP stays, its byte goes", false, 0x2F00, 0x2F01, 0x2F00, 0x2F00, 1},
        {"X = SP: downwards, nothing", false, 0x2F00, 0x2F00, 0x2EFF, 0, 0},
        {"X = $0000 with SP = $FFF8: ends at $FFFF", false, 0xFFF8, 0x0000, 0xFFFF, 0xFFF8, 8},
        {"TYS with Y = SP + 4", true, 0x2F00, 0x2F04, 0x2F03, 0x2F00, 4},
        {"TYS with Y = SP + 20", true, 0x2F00, 0x2F14, 0x2F13, 0, 0},
    };
    // Each row checks the whole of three address windows, not just the bytes it expects to change,
    // so a release that is one byte too long or too short at either end is caught.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = MakeMachine();
        Machine& m = *holder;
        // The neighbourhood of both ends is defined beforehand.
        MarkInitialised(m, 0x2EE0, 0x40);
        // This window ends exactly at $FFFF and the next one starts at $0000. Together they show
        // that the row with SP = $FFF8 releases $FFF8 to $FFFF and leaves the bytes on the other
        // side of the wrap defined.
        MarkInitialised(m, 0xFFE0, 0x20);
        MarkInitialised(m, 0x0000, 0x10);
        if (c.viaY) {
            // The $18 prefix makes the same opcode take Y in place of X, and costs the one extra
            // clock expected further down.
            PlaceCode(m, kCodeAt, {0x18, 0x35});
            m.cpu.Y = c.index;
        } else {
            PlaceCode(m, kCodeAt, {0x35});
            m.cpu.X = c.index;
        }
        m.cpu.SP = c.sp;
        m.cpu.PC = kCodeAt;
        // Remembered because these transfers set no flags, even when the new SP is $0000 or has
        // its top bit set.
        const uint8_t ccr = m.cpu.PackCcr();

        EXPECT_EQ(ExecuteStep(m, false), 0u);
        EXPECT_EQ(m.cpu.SP, c.newSp);
        EXPECT_EQ(m.cpu.EClockTicks, c.viaY ? 4u : 3u);
        EXPECT_EQ(m.cpu.PackCcr(), ccr);
        const uint16_t regions[][2] = {{0x2EE0, 0x40}, {0xFFE0, 0x20}, {0x0000, 0x10}};
        for (const auto& region : regions) {
            for (unsigned i = 0; i < region[1]; ++i) {
                const uint16_t a = uint16_t(region[0] + i);
                // One unsigned comparison covers both ends of the run. With a run of 4 from $2F00,
                // $2F03 gives 3 and is inside, $2F04 gives 4 and is outside, and $2EFF wraps to
                // $FFFF and is outside too. The check for a zero count only makes the "nothing
                // released" case explicit.
                const bool released = c.releasedCount != 0 && uint16_t(a - c.releasedFrom) < c.releasedCount;
                EXPECT_EQ(IsInitialised(m, a), !released) << "at " << Hex(a, 4);
            }
        }
    }
}

// The same move as the first row of the test above, from $2F00 with X = $2F04, but with the option
// off. SP must still move to $2F03; only the release of the four bytes is governed by the option.
TEST(DataMovement, TxsReleasesNothingWhenPullsKeepTheirBytes) {
    auto m = MakeMachine();
    // Set before the step, as the option is consulted while the instruction runs.
    m->protections.stackPullUninitializes = false;
    // The bytes must be defined first. Otherwise the final loop could not tell a byte that was
    // released from one that had no mark to lose.
    MarkInitialised(*m, 0x2F00, 4);
    PlaceCode(*m, kCodeAt, {0x35});
    m->cpu.X = 0x2F04;
    m->cpu.SP = 0x2F00;
    m->cpu.PC = kCodeAt;
    EXPECT_EQ(ExecuteStep(*m, false), 0u);
    EXPECT_EQ(m->cpu.SP, 0x2F03);
    for (uint16_t a = 0x2F00; a < 0x2F04; ++a) EXPECT_TRUE(IsInitialised(*m, a)) << Hex(a, 4);
}

// ---- Arithmetic, logic and condition codes -------------------------------

TEST(Arithmetic, AccumulatorOperations) {
    // clang-format off
    RunCases({
        {"ADDA #$01 with A = $7F: overflow, and H from the carry out of bit 3", {0x8B, 0x01}, {.a = 0x7F, .ccr = cX},
         {}, {.a = 0x80, .ccr = cX | cH | cN | cV}, {}, 2},
        {"ADDA $08 + $08 sets H now that the half carry is computed", {0x8B, 0x08}, {.a = 0x08, .ccr = cX}, {},
         {.a = 0x10, .ccr = cX | cH}, {}, 2},
        {"ABA with a half carry sets H now that it is computed", {0x1B}, {.a = 0x0F, .b = 0x01, .ccr = cX}, {},
         {.a = 0x10, .ccr = cX | cH}, {}, 2},
        {"ADDB direct: carry out to zero, through bit 3 as well", {0xDB, 0x40}, {.b = 0xFF, .ccr = cX},
         {{0x0040, 0x01}}, {.b = 0x00, .ccr = cX | cH | cZ | cC}, {}, 3},
        {"ADDA $10,X", {0xAB, 0x10}, {.a = 0x01, .x = 0x2000, .ccr = cX}, {{0x2010, 0x02}}, {.a = 0x03}, {}, 4},
        {"ADDB $00,Y", {0x18, 0xEB, 0x00}, {.b = 0x01, .y = 0x2000, .ccr = cX}, {{0x2000, 0x02}}, {.b = 0x03}, {},
         5},
        {"ADCA with C = 1 carries in, through bit 3 as well", {0x89, 0x00}, {.a = 0xFF, .ccr = cX | cC}, {},
         {.a = 0x00, .ccr = cX | cH | cZ | cC}, {}, 2},
        {"ADCB extended with C = 0", {0xF9, 0x20, 0x00}, {.b = 0x10, .ccr = cX}, {{0x2000, 0x20}}, {.b = 0x30}, {},
         4},
        {"ADCA $00,Y with C = 1 overflows, and the carry in crosses bit 3", {0x18, 0xA9, 0x00},
         {.a = 0x7F, .y = 0x2000, .ccr = cX | cC}, {{0x2000, 0x00}}, {.a = 0x80, .ccr = cX | cH | cN | cV}, {}, 5},
        {"SBCA with C = 1, A = $00, M = $00", {0x82, 0x00}, {.a = 0x00, .ccr = cX | cC}, {},
         {.a = 0xFF, .ccr = cX | cN | cC}, {}, 2},
        {"SBCB $00,Y", {0x18, 0xE2, 0x00}, {.b = 0x80, .y = 0x2000, .ccr = cX}, {{0x2000, 0x01}},
         {.b = 0x7F, .ccr = cX | cV}, {}, 5},
        {"SBCB # with C = 1", {0xC2, 0x01}, {.b = 0x03, .ccr = cX | cC}, {}, {.b = 0x01, .ccr = cX}, {}, 2},
        {"SUBA extended: borrow", {0xB0, 0x20, 0x00}, {.a = 0x10, .ccr = cX}, {{0x2000, 0x20}},
         {.a = 0xF0, .ccr = cX | cN | cC}, {}, 4},
        {"SUBA $00,Y", {0x18, 0xA0, 0x00}, {.a = 0x10, .y = 0x2000, .ccr = cX}, {{0x2000, 0x01}}, {.a = 0x0F}, {},
         5},
        {"SUBB # ignores C", {0xC0, 0x01}, {.b = 0x01, .ccr = cX | cC}, {}, {.b = 0x00, .ccr = cX | cZ}, {}, 2},
        {"CMPB #$10 with B = $10", {0xC1, 0x10}, {.b = 0x10, .ccr = cX | cN | cC}, {}, {.ccr = cX | cZ}, {}, 2},
        {"CMPA $00,X borrows, A unchanged", {0xA1, 0x00}, {.a = 0x00, .x = 0x2000, .ccr = cX}, {{0x2000, 0x01}},
         {.ccr = cX | cN | cC}, {}, 4},
        {"CMPA # signed overflow", {0x81, 0x01}, {.a = 0x80, .ccr = cX}, {}, {.ccr = cX | cV}, {}, 2},
        {"BITA with no common bit: Z, V clear, C kept", {0x85, 0x0F}, {.a = 0xF0, .ccr = cX | cV | cC}, {},
         {.ccr = cX | cZ | cC}, {}, 2},
        {"BITB direct", {0xD5, 0x40}, {.b = 0x81, .ccr = cX}, {{0x0040, 0x80}}, {.ccr = cX | cN}, {}, 3},
        {"BITB # charges 2", {0xC5, 0x01}, {.b = 0x01, .ccr = cX | cZ}, {}, {.ccr = cX}, {}, 2},
        {"ANDA #", {0x84, 0x0F}, {.a = 0x3C, .ccr = cX | cV}, {}, {.a = 0x0C, .ccr = cX}, {}, 2},
        {"ANDB extended", {0xF4, 0x20, 0x00}, {.b = 0xF0, .ccr = cX}, {{0x2000, 0x0F}},
         {.b = 0x00, .ccr = cX | cZ}, {}, 4},
        {"ORAA #", {0x8A, 0x80}, {.a = 0x01, .ccr = cX | cC}, {}, {.a = 0x81, .ccr = cX | cN | cC}, {}, 2},
        {"ORAB $00,Y", {0x18, 0xEA, 0x00}, {.b = 0x01, .y = 0x2000, .ccr = cX}, {{0x2000, 0x80}},
         {.b = 0x81, .ccr = cX | cN}, {}, 5},
        {"EORA extended to zero", {0xB8, 0x20, 0x00}, {.a = 0xFF, .ccr = cX}, {{0x2000, 0xFF}},
         {.a = 0x00, .ccr = cX | cZ}, {}, 4},
        {"EORB #", {0xC8, 0xFF}, {.b = 0x0F, .ccr = cX}, {}, {.b = 0xF0, .ccr = cX | cN}, {}, 2},
        {"ABA", {0x1B}, {.a = 0x80, .b = 0x80, .ccr = cX}, {}, {.a = 0x00, .ccr = cX | cZ | cV | cC}, {}, 2},
        {"SBA", {0x10}, {.a = 0x00, .b = 0x01, .ccr = cX}, {}, {.a = 0xFF, .ccr = cX | cN | cC}, {}, 2},
        {"CBA equal leaves A", {0x11}, {.a = 0x42, .b = 0x42, .ccr = cX}, {}, {.ccr = cX | cZ}, {}, 2},
    });
    // clang-format on
}

// H is the carry out of bit 3 for every adding instruction in every
// addressing mode. Each form meets the same sums at the boundary, with H set
// beforehand where the sum must clear it, and C set where ADC takes it in.
TEST(Arithmetic, HalfCarryOfEveryAddingInstruction) {
    // Says how the loop below has to supply the operand: appended to the code, placed at the
    // addresses the memory forms read, or put in B for ABA.
    enum class From { Immediate, Memory, B };
    // One instruction form. Each is crossed with each sum below, 21 forms by 5 sums, so a new
    // addressing mode needs one row here and no new arithmetic.
    struct Form {
        const char* name;
        std::vector<uint8_t> code;  // an immediate operand follows
        From from;
        bool onB;        // the sum goes to B, else to A
        // Decides which pair of result columns applies when C is set beforehand: the plain adds
        // ignore C, the ADC forms take it in.
        bool addsCarry;  // ADC
        uint32_t cycles;
    };
    // The memory forms read $0040, $2000 or $2010, all holding the operand.
    const Form forms[] = {
        {"ADDA #", {0x8B}, From::Immediate, false, false, 2},
        {"ADDA dir", {0x9B, 0x40}, From::Memory, false, false, 3},
        {"ADDA ext", {0xBB, 0x20, 0x00}, From::Memory, false, false, 4},
        {"ADDA ,X", {0xAB, 0x10}, From::Memory, false, false, 4},
        {"ADDA ,Y", {0x18, 0xAB, 0x10}, From::Memory, false, false, 5},
        {"ADCA #", {0x89}, From::Immediate, false, true, 2},
        {"ADCA dir", {0x99, 0x40}, From::Memory, false, true, 3},
        {"ADCA ext", {0xB9, 0x20, 0x00}, From::Memory, false, true, 4},
        {"ADCA ,X", {0xA9, 0x10}, From::Memory, false, true, 4},
        {"ADCA ,Y", {0x18, 0xA9, 0x10}, From::Memory, false, true, 5},
        {"ADDB #", {0xCB}, From::Immediate, true, false, 2},
        {"ADDB dir", {0xDB, 0x40}, From::Memory, true, false, 3},
        {"ADDB ext", {0xFB, 0x20, 0x00}, From::Memory, true, false, 4},
        {"ADDB ,X", {0xEB, 0x10}, From::Memory, true, false, 4},
        {"ADDB ,Y", {0x18, 0xEB, 0x10}, From::Memory, true, false, 5},
        {"ADCB #", {0xC9}, From::Immediate, true, true, 2},
        {"ADCB dir", {0xD9, 0x40}, From::Memory, true, true, 3},
        {"ADCB ext", {0xF9, 0x20, 0x00}, From::Memory, true, true, 4},
        {"ADCB ,X", {0xE9, 0x10}, From::Memory, true, true, 4},
        {"ADCB ,Y", {0x18, 0xE9, 0x10}, From::Memory, true, true, 5},
        {"ABA", {0x1B}, From::B, false, false, 2},
    };
    // One addition with the outcome for both kinds of form. The two pairs of columns differ in a
    // single row: $07 + $08 with C set is $0F without H for ADD, and $10 with H for ADC.
    struct Sum {
        const char* name;
        uint8_t acc, operand;
        // Chosen to oppose the outcome where that says something: H is set before sums that must
        // clear it, and C is set in the row where ADD has to ignore it and then clear it.
        int ccrBefore;
        uint8_t addResult;
        int addCcr;
        // In the rows that start with C clear, these two columns repeat the add columns, because
        // ADC then computes the same sum.
        uint8_t adcResult;  // where C came in
        int adcCcr;
    };
    // clang-format off
    const Sum sums[] = {
        {"$0F + $01 carries out of bit 3", 0x0F, 0x01, cX, 0x10, cX | cH, 0x10, cX | cH},
        {"$07 + $08 stops short of it and clears H", 0x07, 0x08, cX | cH, 0x0F, cX, 0x0F, cX},
        {"$07 + $08 with C: only ADC's carry in crosses", 0x07, 0x08, cX | cC, 0x0F, cX, 0x10, cX | cH},
        {"$88 + $88 carries out of both digits", 0x88, 0x88, cX, 0x10, cX | cH | cV | cC, 0x10, cX | cH | cV | cC},
        {"$F0 + $10 carries out of bit 7 alone", 0xF0, 0x10, cX | cH, 0x00, cX | cZ | cC, 0x00, cX | cZ | cC},
    };
    // clang-format on
    for (const Form& f : forms) {
        for (const Sum& k : sums) {
            // Kept in a variable because the row stores only a pointer to the text. A temporary
            // would be gone before RunCase used it.
            const std::string name = std::string(f.name) + ": " + k.name;
            // X and Y are both $2000, so the indexed forms with offset $10 read $2010 whichever
            // register they use. The expected registers start as "unchanged", and the lines below
            // fill in only the accumulator and the CCR.
            InstrCase c{name.c_str(), f.code, {.x = 0x2000, .y = 0x2000, .ccr = k.ccrBefore}, {}, {}, {}, f.cycles};
            // Appended to this row's own copy of the bytes; the form itself is const and is used
            // again for the next sum.
            if (f.from == From::Immediate) c.code.push_back(k.operand);
            // One list serves all memory forms: direct reads $0040, extended $2000 and indexed
            // $2010. Filling all three spares the table an address column.
            if (f.from == From::Memory) c.memBefore = {{0x0040, k.operand}, {0x2000, k.operand}, {0x2010, k.operand}};
            // True only for an ADC form that starts with C set. Take $07 + $08 with C: ADCA gets
            // the pair $10 with H, ADDA the pair $0F without it.
            const bool carried = f.addsCarry && (k.ccrBefore & cC);
            const uint8_t result = carried ? k.adcResult : k.addResult;
            c.after.ccr = carried ? k.adcCcr : k.addCcr;
            if (f.onB) {
                c.before.a = 0x5A;  // the other accumulator is left alone
                c.before.b = k.acc;
                c.after.b = result;
            } else {
                c.before.a = k.acc;
                // For ABA the operand is B itself, and since after.b stays at -1 the row also
                // checks that B survives the addition. For the other forms $5A is a marker in the
                // accumulator that takes no part.
                c.before.b = f.from == From::B ? k.operand : 0x5A;
                c.after.a = result;
            }
            RunCase(c);
        }
    }
}

// Two things are easy to get wrong here: the borrow or carry between the bytes, and the opcode
// page. $1000 - $0001 = $0FFF borrows from the high byte yet leaves C clear, as nothing is
// borrowed from outside the word. CPX of $7FFF with $8000 gives $FFFF and sets N, V and C. CPD,
// CPX and CPY need page $1A or $CD when the indexing register is not the one the plain or $18 page
// implies.
TEST(Arithmetic, SixteenBitAndIndexOperations) {
    // clang-format off
    RunCases({
        {"ABX with B = $FF, X = $FF01: no flag", {0x3A}, {.b = 0xFF, .x = 0xFF01, .ccr = cX}, {}, {.x = 0x0000}, {},
         3},
        {"ABY takes B unsigned", {0x18, 0x3A}, {.b = 0x80, .y = 0x1000, .ccr = cX}, {}, {.y = 0x1080}, {}, 4},
        {"INX with X = $FFFF: Z, C kept", {0x08}, {.x = 0xFFFF, .ccr = cX | cN | cV | cC}, {},
         {.x = 0x0000, .ccr = cX | cN | cZ | cV | cC}, {}, 3},
        {"DEX to zero", {0x09}, {.x = 0x0001, .ccr = cX}, {}, {.x = 0x0000, .ccr = cX | cZ}, {}, 3},
        {"DEX from zero clears Z only", {0x09}, {.x = 0x0000, .ccr = cX | cZ | cC}, {}, {.x = 0xFFFF, .ccr = cX | cC},
         {}, 3},
        {"INY", {0x18, 0x08}, {.y = 0xFFFF, .ccr = cX}, {}, {.y = 0x0000, .ccr = cX | cZ}, {}, 4},
        {"DEY", {0x18, 0x09}, {.y = 0x0100, .ccr = cX | cZ}, {}, {.y = 0x00FF, .ccr = cX}, {}, 4},
        {"INS", {0x31}, {.sp = 0x7FF0, .ccr = cX}, {{0x7FF1, 0x00}}, {.sp = 0x7FF1}, {}, 3},
        {"DES", {0x34}, {.sp = 0x7FF0, .ccr = cX}, {}, {.sp = 0x7FEF}, {}, 3},
        {"LSRD", {0x04}, {.a = 0x00, .b = 0x01, .ccr = cX}, {}, {.b = 0x00, .ccr = cX | cZ | cV | cC}, {}, 3},
        {"LSRD moves bit 8 into bit 7", {0x04}, {.a = 0x81, .b = 0x01, .ccr = cX | cN}, {},
         {.a = 0x40, .b = 0x80, .ccr = cX | cV | cC}, {}, 3},
        {"ASLD", {0x05}, {.a = 0x80, .b = 0x00, .ccr = cX}, {}, {.a = 0x00, .ccr = cX | cZ | cV | cC}, {}, 3},
        {"ASLD moves bit 7 into bit 8", {0x05}, {.a = 0x00, .b = 0x80, .ccr = cX}, {}, {.a = 0x01, .b = 0x00}, {},
         3},
        {"SUBD #$0001 from zero", {0x83, 0x00, 0x01}, {.ccr = cX}, {}, {.a = 0xFF, .b = 0xFF, .ccr = cX | cN | cC},
         {}, 4},
        {"SUBD direct borrows across the bytes", {0x93, 0x40}, {.a = 0x10, .b = 0x00, .ccr = cX},
         {{0x0040, 0x00}, {0x0041, 0x01}}, {.a = 0x0F, .b = 0xFF}, {}, 5},
        {"SUBD extended", {0xB3, 0x20, 0x00}, {.a = 0x80, .b = 0x00, .ccr = cX}, {{0x2000, 0x00}, {0x2001, 0x01}},
         {.a = 0x7F, .b = 0xFF, .ccr = cX | cV}, {}, 6},
        {"SUBD $00,X", {0xA3, 0x00}, {.a = 0x12, .b = 0x34, .x = 0x2000, .ccr = cX}, {{0x2000, 0x12}, {0x2001, 0x34}},
         {.a = 0x00, .b = 0x00, .ccr = cX | cZ}, {}, 6},
        {"SUBD $00,Y", {0x18, 0xA3, 0x00}, {.a = 0x00, .b = 0x10, .y = 0x2000, .ccr = cX},
         {{0x2000, 0x00}, {0x2001, 0x01}}, {.b = 0x0F}, {}, 7},
        {"ADDD #$8000 to $8000", {0xC3, 0x80, 0x00}, {.a = 0x80, .b = 0x00, .ccr = cX}, {},
         {.a = 0x00, .ccr = cX | cZ | cV | cC}, {}, 4},
        {"ADDD direct", {0xD3, 0x40}, {.a = 0x7F, .b = 0xFF, .ccr = cX}, {{0x0040, 0x00}, {0x0041, 0x01}},
         {.a = 0x80, .b = 0x00, .ccr = cX | cN | cV}, {}, 5},
        {"ADDD extended carries across the bytes", {0xF3, 0x20, 0x00}, {.a = 0x00, .b = 0xFF, .ccr = cX},
         {{0x2000, 0x00}, {0x2001, 0x01}}, {.a = 0x01, .b = 0x00}, {}, 6},
        {"ADDD $00,X", {0xE3, 0x00}, {.a = 0xFF, .b = 0xFF, .x = 0x2000, .ccr = cX}, {{0x2000, 0x00}, {0x2001, 0x01}},
         {.a = 0x00, .b = 0x00, .ccr = cX | cZ | cC}, {}, 6},
        {"ADDD $00,Y", {0x18, 0xE3, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x12}, {0x2001, 0x34}},
         {.a = 0x12, .b = 0x34}, {}, 7},
        {"CPD # equal", {0x1A, 0x83, 0x12, 0x34}, {.a = 0x12, .b = 0x34, .ccr = cX}, {}, {.ccr = cX | cZ}, {}, 5},
        {"CPD direct borrows", {0x1A, 0x93, 0x40}, {.ccr = cX}, {{0x0040, 0x00}, {0x0041, 0x01}},
         {.ccr = cX | cN | cC}, {}, 6},
        {"CPD extended", {0x1A, 0xB3, 0x20, 0x00}, {.a = 0x80, .b = 0x00, .ccr = cX}, {{0x2000, 0x00}, {0x2001, 0x01}},
         {.ccr = cX | cV}, {}, 7},
        {"CPD $00,X", {0x1A, 0xA3, 0x00}, {.a = 0x00, .b = 0x01, .x = 0x2000, .ccr = cX},
         {{0x2000, 0x00}, {0x2001, 0x01}}, {.ccr = cX | cZ}, {}, 7},
        {"CPD $00,Y", {0xCD, 0xA3, 0x00}, {.a = 0x00, .b = 0x01, .y = 0x2000, .ccr = cX},
         {{0x2000, 0x00}, {0x2001, 0x01}}, {.ccr = cX | cZ}, {}, 7},
        {"CPX #$8000 with X = $7FFF", {0x8C, 0x80, 0x00}, {.x = 0x7FFF, .ccr = cX}, {}, {.ccr = cX | cN | cV | cC}, {},
         4},
        {"CPX direct", {0x9C, 0x40}, {.x = 0x0100, .ccr = cX}, {{0x0040, 0x01}, {0x0041, 0x00}}, {.ccr = cX | cZ}, {},
         5},
        {"CPX extended", {0xBC, 0x20, 0x00}, {.x = 0x0100, .ccr = cX}, {{0x2000, 0x00}, {0x2001, 0xFF}},
         {.ccr = cX}, {}, 6},
        {"CPX $00,X", {0xAC, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x20}, {0x2001, 0x00}}, {.ccr = cX | cZ}, {},
         6},
        {"CPX $00,Y (page $CD)", {0xCD, 0xAC, 0x00}, {.x = 0x1234, .y = 0x2000, .ccr = cX},
         {{0x2000, 0x12}, {0x2001, 0x34}}, {.ccr = cX | cZ}, {}, 7},
        {"CPY #", {0x18, 0x8C, 0x00, 0x01}, {.y = 0x0000, .ccr = cX}, {}, {.ccr = cX | cN | cC}, {}, 5},
        {"CPY direct", {0x18, 0x9C, 0x40}, {.y = 0x0100, .ccr = cX}, {{0x0040, 0x01}, {0x0041, 0x00}},
         {.ccr = cX | cZ}, {}, 6},
        {"CPY extended", {0x18, 0xBC, 0x20, 0x00}, {.y = 0x0100, .ccr = cX}, {{0x2000, 0x01}, {0x2001, 0x00}},
         {.ccr = cX | cZ}, {}, 7},
        {"CPY $00,X (page $1A)", {0x1A, 0xAC, 0x00}, {.x = 0x2000, .y = 0x8000, .ccr = cX},
         {{0x2000, 0x00}, {0x2001, 0x01}}, {.ccr = cX | cV}, {}, 7},
        {"CPY $00,Y", {0x18, 0xAC, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x20}, {0x2001, 0x00}},
         {.ccr = cX | cZ}, {}, 7},
    });
    // clang-format on
}

// For the shifts and rotates V is N exclusive-or C, taken after the shift: ASRA of $81 gives $C0
// with N and C both set and V clear, while LSR of $FF gives $7F with C alone, so V is set. INC,
// DEC and their accumulator forms keep C, while COM sets it and TST and CLR clear it. The last two
// rows differ in that CLR reports no read of the old byte and INC does, though INC still stores
// $00 + 1.
TEST(Arithmetic, ReadModifyWrite) {
    // clang-format off
    RunCases({
        {"NEGA of $00: C clear", {0x40}, {.a = 0x00, .ccr = cX | cC}, {}, {.ccr = cX | cZ}, {}, 2},
        {"NEG extended of $80", {0x70, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0x80}}, {.ccr = cX | cN | cV | cC},
         {{0x2000, 0x80}}, 6},
        {"NEGB of $01", {0x50}, {.b = 0x01, .ccr = cX}, {}, {.b = 0xFF, .ccr = cX | cN | cC}, {}, 2},
        {"NEG $00,X", {0x60, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x01}}, {.ccr = cX | cN | cC},
         {{0x2000, 0xFF}}, 6},
        {"NEG $00,Y", {0x18, 0x60, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x7F}}, {.ccr = cX | cN | cC},
         {{0x2000, 0x81}}, 7},
        {"COMB with B = $00", {0x53}, {.b = 0x00, .ccr = cX | cV}, {}, {.b = 0xFF, .ccr = cX | cN | cC}, {}, 2},
        {"COMA of $FF", {0x43}, {.a = 0xFF, .ccr = cX}, {}, {.a = 0x00, .ccr = cX | cZ | cC}, {}, 2},
        {"COM extended sets C", {0x73, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0xF0}}, {.ccr = cX | cC},
         {{0x2000, 0x0F}}, 6},
        {"COM $00,Y", {0x18, 0x63, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x0F}}, {.ccr = cX | cN | cC},
         {{0x2000, 0xF0}}, 7},
        {"LSRA to zero", {0x44}, {.a = 0x01, .ccr = cX}, {}, {.a = 0x00, .ccr = cX | cZ | cV | cC}, {}, 2},
        {"LSR $00,X never sets N", {0x64, 0x00}, {.x = 0x2000, .ccr = cX | cN}, {{0x2000, 0xFF}},
         {.ccr = cX | cV | cC}, {{0x2000, 0x7F}}, 6},
        {"LSRB", {0x54}, {.b = 0x02, .ccr = cX | cC}, {}, {.b = 0x01, .ccr = cX}, {}, 2},
        {"RORA with C = 1", {0x46}, {.a = 0x01, .ccr = cX | cC}, {}, {.a = 0x80, .ccr = cX | cN | cC}, {}, 2},
        {"RORB with C = 0", {0x56}, {.b = 0x80, .ccr = cX}, {}, {.b = 0x40, .ccr = cX}, {}, 2},
        {"ROR $00,Y", {0x18, 0x66, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x02}}, {}, {{0x2000, 0x01}}, 7},
        {"ROR extended brings C into bit 7", {0x76, 0x20, 0x00}, {.ccr = cX | cC}, {{0x2000, 0x00}},
         {.ccr = cX | cN | cV}, {{0x2000, 0x80}}, 6},
        {"ASRB with B = $80 and A = $00", {0x57}, {.a = 0x00, .b = 0x80, .ccr = cX}, {},
         {.b = 0xC0, .ccr = cX | cN | cV}, {}, 2},
        {"ASRA takes the sign from A", {0x47}, {.a = 0x81, .b = 0x00, .ccr = cX}, {},
         {.a = 0xC0, .ccr = cX | cN | cC}, {}, 2},
        {"ASR $00,X", {0x67, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x7F}}, {.ccr = cX | cV | cC},
         {{0x2000, 0x3F}}, 6},
        {"ASL extended", {0x78, 0x20, 0x00}, {.ccr = cX}, {{0x2000, 0x40}}, {.ccr = cX | cN | cV}, {{0x2000, 0x80}},
         6},
        {"ASLB", {0x58}, {.b = 0x81, .ccr = cX}, {}, {.b = 0x02, .ccr = cX | cV | cC}, {}, 2},
        {"ASLA ignores C", {0x48}, {.a = 0x01, .ccr = cX | cC}, {}, {.a = 0x02, .ccr = cX}, {}, 2},
        {"ROLA with C = 1", {0x49}, {.a = 0x80, .ccr = cX | cC}, {}, {.a = 0x01, .ccr = cX | cV | cC}, {}, 2},
        {"ROLB with C = 0", {0x59}, {.b = 0x40, .ccr = cX}, {}, {.b = 0x80, .ccr = cX | cN | cV}, {}, 2},
        {"ROL $00,X with C = 0", {0x69, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x80}},
         {.ccr = cX | cZ | cV | cC}, {{0x2000, 0x00}}, 6},
        {"DECA with A = $80", {0x4A}, {.a = 0x80, .ccr = cX}, {}, {.a = 0x7F, .ccr = cX | cV}, {}, 2},
        {"DECB from $00 keeps C", {0x5A}, {.b = 0x00, .ccr = cX | cC}, {}, {.b = 0xFF, .ccr = cX | cN | cC}, {}, 2},
        {"DEC extended keeps C", {0x7A, 0x20, 0x00}, {.ccr = cX | cC}, {{0x2000, 0x01}}, {.ccr = cX | cZ | cC},
         {{0x2000, 0x00}}, 6},
        {"DEC $00,Y", {0x18, 0x6A, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x10}}, {}, {{0x2000, 0x0F}}, 7},
        {"INCA", {0x4C}, {.a = 0xFF, .ccr = cX}, {}, {.a = 0x00, .ccr = cX | cZ}, {}, 2},
        {"INCB with B = $7F", {0x5C}, {.b = 0x7F, .ccr = cX}, {}, {.b = 0x80, .ccr = cX | cN | cV}, {}, 2},
        {"INC $05,Y keeps C", {0x18, 0x6C, 0x05}, {.y = 0x2200, .ccr = cX | cC}, {{0x2205, 0xFF}},
         {.ccr = cX | cZ | cC}, {{0x2205, 0x00}}, 7},
        {"INC $00,X", {0x6C, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x7F}}, {.ccr = cX | cN | cV},
         {{0x2000, 0x80}}, 6},
        {"TSTA clears V and C", {0x4D}, {.a = 0x00, .ccr = cX | cV | cC}, {}, {.ccr = cX | cZ}, {}, 2},
        {"TSTB", {0x5D}, {.b = 0x7F, .ccr = cX | cN | cZ}, {}, {.ccr = cX}, {}, 2},
        {"TSTA leaves H alone, though the adds set it", {0x4D}, {.a = 0x0F, .ccr = cX | cH}, {}, {.ccr = cX | cH}, {},
         2},
        {"TST extended reads only", {0x7D, 0x20, 0x00}, {.ccr = cX | cC}, {{0x2000, 0x80}}, {.ccr = cX | cN},
         {{0x2000, 0x80}}, 6},
        {"TST $00,X", {0x6D, 0x00}, {.x = 0x2000, .ccr = cX | cV}, {{0x2000, 0x00}}, {.ccr = cX | cZ}, {}, 6},
        {"TST $00,Y", {0x18, 0x6D, 0x00}, {.y = 0x2000, .ccr = cX | cZ}, {{0x2000, 0x01}}, {.ccr = cX}, {}, 7},
        {"CLRA", {0x4F}, {.a = 0x55, .ccr = cX | cN | cV | cC}, {}, {.a = 0x00, .ccr = cX | cZ}, {}, 2},
        {"CLRB", {0x5F}, {.b = 0x55, .ccr = cX | cN}, {}, {.b = 0x00, .ccr = cX | cZ}, {}, 2},
        {"CLR extended", {0x7F, 0x20, 0x00}, {.ccr = cX | cC}, {{0x2000, 0x55}}, {.ccr = cX | cZ}, {{0x2000, 0x00}},
         6},
        {"CLR $00,X", {0x6F, 0x00}, {.x = 0x2000, .ccr = cX}, {{0x2000, 0x55}}, {.ccr = cX | cZ}, {{0x2000, 0x00}},
         6},
        {"CLR $00,Y", {0x18, 0x6F, 0x00}, {.y = 0x2000, .ccr = cX}, {{0x2000, 0x55}}, {.ccr = cX | cZ},
         {{0x2000, 0x00}}, 7},
        {"CLR $40 on a never-written byte reports nothing", {0x7F, 0x00, 0x40}, {.ccr = cX}, {}, {.ccr = cX | cZ},
         {{0x0040, 0x00}}, 6},
        {"INC $40 on a never-written byte reports it", {0x7C, 0x00, 0x40}, {.ccr = cX}, {}, {},
         {{0x0040, 0x01}}, 6, ST_UNINIT_READ},
    });
    // clang-format on
}

// TAP can carry X from 1 to 0 but not from 0 to 1. With A = $FF and X clear the result is $FF
// without $40, that is $BF; with X already set all eight bits arrive and give $FF. TPA copies the
// CCR as the register reads: S, X, H, Z and C together are $80 + $40 + $20 + $04 + $01 = $E5.
TEST(Arithmetic, ConditionCodeInstructions) {
    // clang-format off
    RunCases({
        {"CLC", {0x0C}, {.ccr = cX | cN | cZ | cV | cC}, {}, {.ccr = cX | cN | cZ | cV}, {}, 2},
        {"SEC", {0x0D}, {.ccr = cX}, {}, {.ccr = cX | cC}, {}, 2},
        {"CLV", {0x0A}, {.ccr = cX | cN | cZ | cV | cC}, {}, {.ccr = cX | cN | cZ | cC}, {}, 2},
        {"SEV", {0x0B}, {.ccr = cX}, {}, {.ccr = cX | cV}, {}, 2},
        {"TAP with A = $FF when X was clear: all but X", {0x06}, {.a = 0xFF, .ccr = 0x00}, {}, {.ccr = 0xBF}, {}, 2},
        {"TAP with X set takes every bit", {0x06}, {.a = 0xFF, .ccr = cX}, {}, {.ccr = 0xFF}, {}, 2},
        {"TAP can clear X", {0x06}, {.a = 0x00, .ccr = cX | cI}, {}, {.ccr = 0x00}, {}, 2},
        {"TAP with X clear and A = $40", {0x06}, {.a = 0x40, .ccr = cC}, {}, {.ccr = 0x00}, {}, 2},
        {"TPA after power-on gives $50", {0x07}, {.a = 0x00}, {}, {.a = 0x50}, {}, 2},
        {"TPA", {0x07}, {.a = 0x00, .ccr = cS | cX | cH | cZ | cC}, {}, {.a = 0xE5}, {}, 2},
    });
    // clang-format on
}

// ---- Branches, jumps, subroutines and the stack --------------------------

TEST(Branches, EveryConditionOverEveryFlagCombination) {
    // An opcode with its condition written out as a plain rule over the four flags. The expected
    // outcome comes from this rule and not from the engine's own decoding.
    struct Branch {
        uint8_t op;
        const char* name;
        // A plain function pointer, which is enough as long as the lambdas in the table capture
        // nothing.
        bool (*taken)(bool n, bool z, bool v, bool c);
    };
    const Branch branches[] = {
        {0x20, "BRA", [](bool, bool, bool, bool) { return true; }},
        {0x21, "BRN", [](bool, bool, bool, bool) { return false; }},
        {0x22, "BHI", [](bool, bool z, bool, bool c) { return !c && !z; }},
        {0x23, "BLS", [](bool, bool z, bool, bool c) { return c || z; }},
        {0x24, "BCC", [](bool, bool, bool, bool c) { return !c; }},
        {0x25, "BCS", [](bool, bool, bool, bool c) { return c; }},
        {0x26, "BNE", [](bool, bool z, bool, bool) { return !z; }},
        {0x27, "BEQ", [](bool, bool z, bool, bool) { return z; }},
        {0x28, "BVC", [](bool, bool, bool v, bool) { return !v; }},
        {0x29, "BVS", [](bool, bool, bool v, bool) { return v; }},
        {0x2A, "BPL", [](bool n, bool, bool, bool) { return !n; }},
        {0x2B, "BMI", [](bool n, bool, bool, bool) { return n; }},
        {0x2C, "BGE", [](bool n, bool, bool v, bool) { return n == v; }},
        {0x2D, "BLT", [](bool n, bool, bool v, bool) { return n != v; }},
        {0x2E, "BGT", [](bool n, bool z, bool v, bool) { return !z && n == v; }},
        {0x2F, "BLE", [](bool n, bool z, bool v, bool) { return z || n != v; }},
    };
    // One machine serves all 256 combinations, 16 opcodes by 16 flag states. The PowerOn inside
    // the loop, not a new object, gives each of them a fresh start.
    auto holder = MakeMachine();
    Machine& m = *holder;
    for (const Branch& br : branches) {
        // The counter is laid out like the low four CCR bits, with N as 8, Z as 4, V as 2 and C as
        // 1. It can be joined to X directly to form the register: 5 means Z and C set, CCR $45.
        for (unsigned nzvc = 0; nzvc < 16; ++nzvc) {
            const bool n = nzvc & 8, z = nzvc & 4, v = nzvc & 2, c = nzvc & 1;
            char label[48];
            std::snprintf(label, sizeof label, "%s with N=%d Z=%d V=%d C=%d", br.name, n, z, v, c);
            SCOPED_TRACE(label);
            // Starts the clock count over. Without it the second combination would show 6 clocks
            // instead of the 3 expected below.
            PowerOn(m, MemoryConfig{});
            PlaceCode(m, kCodeAt, {br.op, 0x10});
            m.cpu.PC = kCodeAt;
            m.cpu.UnpackCcr(uint8_t(cX | nzvc));

            EXPECT_EQ(ExecuteStep(m, false), 0u);
            // The offset counts from the byte after the two-byte branch: $8002 + $10 = $8012 when
            // taken, $8002 when not.
            EXPECT_EQ(m.cpu.PC, br.taken(n, z, v, c) ? 0x8012 : 0x8002);
            EXPECT_EQ(m.cpu.EClockTicks, 3u);
            // A branch only looks at the flags, so they must come out as they went in, taken or
            // not.
            EXPECT_EQ(m.cpu.PackCcr(), cX | nzvc);
        }
    }
}

// The offset byte is signed and is added to the address after the branch. $7F gives $8002 + $7F =
// $8081, $80 gives $8002 - $80 = $7F82, and $FE is -2, which leads back to the branch itself. From
// $FFF0 the sum $FFF2 + $20 passes $FFFF and lands on $0012.
TEST(Branches, OffsetsAreSignedAndWrap) {
    // clang-format off
    RunCases({
        {"BRA $FE branches to itself", {0x20, 0xFE}, {}, {}, {.pc = 0x8000}, {}, 3},
        {"BRA forward by $7F", {0x20, 0x7F}, {}, {}, {.pc = 0x8081}, {}, 3},
        {"BRA back by $80", {0x20, 0x80}, {}, {}, {.pc = 0x7F82}, {}, 3},
        {"BRN fetches its offset and goes on", {0x21, 0x80}, {}, {}, {.pc = 0x8002}, {}, 3},
        {"BRA across $FFFF", {0x20, 0x20}, {}, {}, {.pc = 0x0012}, {}, 3, 0, 0xFFF0},
        {"BLE with Z = 0, N = 1, V = 1: not taken", {0x2F, 0x10}, {.ccr = cX | cN | cV}, {}, {.pc = 0x8002}, {}, 3},
        {"BLE with Z = 0, N = 1, V = 0: taken", {0x2F, 0x10}, {.ccr = cX | cN}, {}, {.pc = 0x8012}, {}, 3},
    });
    // clang-format on
}

// A loop of one instruction is still executed and charged on each step: the count must read 3, 6
// and 9, with no report and no change of PC.
TEST_F(CpuTest, BranchToItselfChargesThreeEveryStep) {
    Code({0x20, 0xFE});
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(m.cpu.PC, kCodeAt);
        EXPECT_EQ(m.cpu.EClockTicks, 3u * i);
    }
}

// A call pushes the address after its own bytes, low byte at the old SP and high byte below it.
// BSR at $8000 with SP = $00FF puts $02 at $00FF and $80 at $00FE and leaves SP at $00FD; the
// three-byte calls push $8003. With SP = $0000 the high byte goes to $FFFF, which is ROM here: the
// write is stored and reported. RTS takes the bytes in reverse, high byte first from SP + 1.
TEST(Subroutines, JumpsCallsAndReturns) {
    // clang-format off
    RunCases({
        {"BSR with SP = $00FF", {0x8D, 0x10}, {.sp = 0x00FF}, {}, {.sp = 0x00FD, .pc = 0x8012},
         {{0x00FE, 0x80}, {0x00FF, 0x02}}, 6},
        {"BSR backwards", {0x8D, 0xF0}, {}, {}, {.sp = 0x7FFD, .pc = 0x7FF2}, {{0x7FFE, 0x80}, {0x7FFF, 0x02}}, 6},
        {"JSR direct", {0x9D, 0x40}, {}, {}, {.sp = 0x7FFD, .pc = 0x0040}, {{0x7FFE, 0x80}, {0x7FFF, 0x02}}, 5},
        {"JSR extended", {0xBD, 0x90, 0x00}, {}, {}, {.sp = 0x7FFD, .pc = 0x9000}, {{0x7FFE, 0x80}, {0x7FFF, 0x03}},
         6},
        {"JSR $10,X", {0xAD, 0x10}, {.x = 0x9000}, {}, {.sp = 0x7FFD, .pc = 0x9010},
         {{0x7FFE, 0x80}, {0x7FFF, 0x02}}, 6},
        {"JSR $10,Y", {0x18, 0xAD, 0x10}, {.y = 0x9000}, {}, {.sp = 0x7FFD, .pc = 0x9010},
         {{0x7FFE, 0x80}, {0x7FFF, 0x03}}, 7},
        {"JSR with SP = $0000 wraps", {0xBD, 0x90, 0x00}, {.sp = 0x0000}, {}, {.sp = 0xFFFE, .pc = 0x9000},
         {{0xFFFF, 0x80}, {0x0000, 0x03}}, 6, ST_ROM_WRITE},
        {"JMP extended", {0x7E, 0x90, 0x00}, {.ccr = cX | cZ}, {}, {.pc = 0x9000}, {}, 3},
        {"JMP $FF,X", {0x6E, 0xFF}, {.x = 0x9000}, {}, {.pc = 0x90FF}, {}, 3},
        {"JMP $00,Y", {0x18, 0x6E, 0x00}, {.y = 0xA000}, {}, {.pc = 0xA000}, {}, 4},
        {"RTS", {0x39}, {.sp = 0x7FFD, .ccr = cX | cN}, {{0x7FFE, 0x90}, {0x7FFF, 0x12}}, {.sp = 0x7FFF, .pc = 0x9012},
         {}, 5},
        {"RTS with SP = $FFFE pulls $FFFF and $0000", {0x39}, {.sp = 0xFFFE}, {{0xFFFF, 0x90}, {0x0000, 0x34}},
         {.sp = 0x0000, .pc = 0x9034}, {}, 5},
    });
    // clang-format on
}

// SP points at the next free byte, so a push stores first and then moves down, and a pull moves up
// first. PSHX of $1234 from $7FFF leaves $34 at $7FFF, $12 at $7FFE and SP at $7FFD, and PULX from
// there gives the same word back. Neither direction sets flags: PULA of $80 keeps Z as it was and
// does not set N.
TEST(Subroutines, PushesAndPulls) {
    // clang-format off
    RunCases({
        {"PSHA", {0x36}, {.a = 0xAB}, {}, {.sp = 0x7FFE}, {{0x7FFF, 0xAB}}, 3},
        {"PSHB", {0x37}, {.b = 0xCD}, {}, {.sp = 0x7FFE}, {{0x7FFF, 0xCD}}, 3},
        {"PSHX: low byte at the old SP", {0x3C}, {.x = 0x1234}, {}, {.sp = 0x7FFD}, {{0x7FFE, 0x12}, {0x7FFF, 0x34}},
         4},
        {"PSHY", {0x18, 0x3C}, {.y = 0x5678}, {}, {.sp = 0x7FFD}, {{0x7FFE, 0x56}, {0x7FFF, 0x78}}, 5},
        {"PSHA at SP = $0000 wraps", {0x36}, {.a = 0x11, .sp = 0x0000}, {}, {.sp = 0xFFFF}, {{0x0000, 0x11}}, 3},
        {"PULA changes no flag", {0x32}, {.sp = 0x7FFE, .ccr = cX | cZ}, {{0x7FFF, 0x80}}, {.a = 0x80, .sp = 0x7FFF},
         {}, 4},
        {"PULB", {0x33}, {.sp = 0x7FFE}, {{0x7FFF, 0x00}}, {.b = 0x00, .sp = 0x7FFF}, {}, 4},
        {"PULX", {0x38}, {.sp = 0x7FFD}, {{0x7FFE, 0x12}, {0x7FFF, 0x34}}, {.x = 0x1234, .sp = 0x7FFF}, {}, 5},
        {"PULY", {0x18, 0x38}, {.sp = 0x7FFD}, {{0x7FFE, 0x56}, {0x7FFF, 0x78}}, {.y = 0x5678, .sp = 0x7FFF}, {}, 6},
        {"PULA at SP = $FFFF wraps", {0x32}, {.sp = 0xFFFF}, {{0x0000, 0x77}}, {.a = 0x77, .sp = 0x0000}, {}, 4},
        {"PULX at SP = $FFFE takes $FFFF and $0000", {0x38}, {.sp = 0xFFFE}, {{0xFFFF, 0x12}, {0x0000, 0x34}},
         {.x = 0x1234, .sp = 0x0000}, {}, 5},
    });
    // clang-format on
}

// A pull gives up the bytes it took: their values stay but count as never
// written, so a program that reads stale stack data is told.
TEST(Subroutines, PullsReleaseTheBytesTheyTake) {
    // An instruction, the SP it starts from and the addresses that should lose their defined mark.
    // An empty list means that no byte in the window may change.
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t sp;
        std::vector<uint16_t> released;
    };
    const Case cases[] = {
        {"PULA", {0x32}, 0x2F00, {0x2F01}},
        {"PULX", {0x38}, 0x2F00, {0x2F01, 0x2F02}},
        {"PULY", {0x18, 0x38}, 0x2F00, {0x2F01, 0x2F02}},
        {"RTS", {0x39}, 0x2F00, {0x2F01, 0x2F02}},
        {"INS", {0x31}, 0x2F00, {0x2F01}},
        {"DES releases nothing", {0x34}, 0x2F00, {}},
        {"RTI", {0x3B}, 0x2F00, {0x2F01, 0x2F02, 0x2F03, 0x2F04, 0x2F05, 0x2F06, 0x2F07, 0x2F08, 0x2F09}},
    };
    // Each case runs a second time with the option off, where the same pulls must leave all marks
    // in place.
    for (bool option : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (option ? "" : ", option off"));
            auto holder = MakeMachine();
            Machine& m = *holder;
            m.protections.stackPullUninitializes = option;
            // The window $2EF0 to $2F0F is wider than the longest release, RTI's $2F01 to $2F09,
            // so bytes on both sides are watched as well. It also gives the pulls defined bytes to
            // read, so that they report nothing.
            MarkInitialised(m, 0x2EF0, 0x20);
            PlaceCode(m, kCodeAt, c.code);
            m.cpu.PC = kCodeAt;
            m.cpu.SP = c.sp;
            EXPECT_EQ(ExecuteStep(m, false), 0u);
            for (uint16_t a = 0x2EF0; a < 0x2F10; ++a) {
                // True if this address is one of those the case names. The byte at the starting
                // SP, $2F00, is not among them: it was free before the pull and is not taken by
                // it.
                bool released = false;
                for (uint16_t r : c.released) released |= r == a;
                // A byte loses its mark only if the case lists it and the option is on. With the
                // option off the expected answer is "defined" throughout.
                EXPECT_EQ(IsInitialised(m, a), !(released && option)) << Hex(a, 4);
            }
        }
    }
}

// The visible effect of the release: after PULA has taken the byte at $7FFF, loading it again from
// there is reported as a read of a never-written byte, but only with the option on.
TEST_F(CpuTest, ReadingAPulledByteReportsItUnlessPullsKeepThem) {
    for (bool option : {true, false}) {
        SCOPED_TRACE(option ? "option on" : "option off");
        // Both passes start from power-on. The second would otherwise meet the registers and marks
        // that the first one left behind.
        PowerOn(m, MemoryConfig{});
        m.protections.stackPullUninitializes = option;
        PlaceData(m, 0x7FFF, {0x5A});
        m.cpu.SP = 0x7FFE;
        Code({0x32, 0xB6, 0x7F, 0xFF});  // PULA; LDAA $7FFF
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Step(), option ? ST_UNINIT_READ : 0u);
        // The same value in both passes: the release changes the mark and not the data, so the
        // load still gets $5A.
        EXPECT_EQ(m.cpu.GetA(), 0x5A);
        // With the option off the second step reports nothing, so there is no address to compare.
        if (option) {
            EXPECT_EQ(m.StatusAddress, 0x7FFF);
        }
    }
}

// The push marks its byte as defined, which is why the pull that follows reports nothing. SP comes
// back to its start after the pair.
TEST_F(CpuTest, PushThenPullMovesABetweenAccumulators) {
    m.cpu.SetA(0x5A);
    m.cpu.SetB(0x00);
    Code({0x36, 0x33});  // PSHA; PULB
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.GetB(), 0x5A);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    // 3 clocks for PSHA and 4 for PULB.
    EXPECT_EQ(m.cpu.EClockTicks, 7u);
}

// The word goes to $8FFF and $9000, both in ROM. The call is reported but carried through: the
// return address is stored, SP moves down by two and the jump is taken.
TEST_F(CpuTest, CallWithTheStackInRomWritesAndReports) {
    m.cpu.SP = 0x9000;
    Code({0xBD, 0xA0, 0x00});  // JSR $A000
    EXPECT_EQ(Step(), ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0x8FFF);  // SP - 1 before the push
    // The return address, three bytes past $8000. Read back from ROM it shows that a reported ROM
    // write still stores its value.
    EXPECT_EQ(Word(m, 0x8FFF), 0x8003);
    EXPECT_EQ(m.cpu.SP, 0x8FFE);
    EXPECT_EQ(m.cpu.PC, 0xA000);
}

// A pushed word is one 16-bit write: a watchpoint on either byte is hit once
// and named by the word's first address, with the whole word it replaced.
TEST_F(CpuTest, PushedWordHitsAWatchpointOnceAndReportsTheOldWord) {
    // Watches the high byte of the pushed word in one pass and the low byte in the other. The
    // expected report is the same for both.
    for (uint16_t watched : {uint16_t(0x7FFE), uint16_t(0x7FFF)}) {
        SCOPED_TRACE(Hex(watched, 4));
        PowerOn(m, MemoryConfig{});
        PlaceData(m, 0x7FFE, {0xAB, 0xCD});
        m.memory.attributes[watched] |= ATTR_WATCH;
        m.cpu.X = 0x1234;
        Code({0x3C});  // PSHX
        EXPECT_EQ(Step(), ST_WATCHPOINT);
        EXPECT_EQ(m.StatusAddress, 0x7FFE);
        // The whole word that was there before, high byte first, though only one of its bytes is
        // watched. A push done as two separate byte writes could not show $ABCD here.
        EXPECT_EQ(m.WatchOld, 0xABCD);
        EXPECT_EQ(m.WatchNew, 0x1234);
        EXPECT_EQ(Word(m, 0x7FFE), 0x1234);
    }
}

// ---- Bit manipulation, multiply and divide -------------------------------

TEST(BitManipulation, SetClearAndBranchOnBits) {
    // clang-format off
    RunCases({
        {"BSET $20,#$81 on $00", {0x14, 0x20, 0x81}, {.ccr = cX | cZ | cV | cC}, {{0x0020, 0x00}},
         {.ccr = cX | cN | cC}, {{0x0020, 0x81}}, 6},
        {"BCLR with mask $FF", {0x15, 0x20, 0xFF}, {.ccr = cX}, {{0x0020, 0x5A}}, {.ccr = cX | cZ}, {{0x0020, 0x00}},
         6},
        {"BCLR clears only the mask's bits", {0x15, 0x20, 0x0F}, {.ccr = cX | cV}, {{0x0020, 0xFF}},
         {.ccr = cX | cN}, {{0x0020, 0xF0}}, 6},
        {"BSET $10,X", {0x1C, 0x10, 0x01}, {.x = 0x2000, .ccr = cX}, {{0x2010, 0x80}}, {.ccr = cX | cN},
         {{0x2010, 0x81}}, 7},
        {"BCLR $10,X", {0x1D, 0x10, 0x80}, {.x = 0x2000, .ccr = cX | cN}, {{0x2010, 0x81}}, {.ccr = cX},
         {{0x2010, 0x01}}, 7},
        {"BSET $10,Y", {0x18, 0x1C, 0x10, 0x02}, {.y = 0x2000, .ccr = cX}, {{0x2010, 0x01}}, {}, {{0x2010, 0x03}},
         8},
        {"BCLR $10,Y", {0x18, 0x1D, 0x10, 0x02}, {.y = 0x2000, .ccr = cX}, {{0x2010, 0x02}}, {.ccr = cX | cZ},
         {{0x2010, 0x00}}, 8},
        {"BRSET m = $03, mask $03: taken", {0x12, 0x20, 0x03, 0x10}, {.ccr = cX}, {{0x0020, 0x03}}, {.pc = 0x8014},
         {}, 6},
        {"BRSET m = $03, mask $07: not taken", {0x12, 0x20, 0x07, 0x10}, {.ccr = cX}, {{0x0020, 0x03}},
         {.pc = 0x8004}, {}, 6},
        {"BRSET m = $03, mask $00: taken", {0x12, 0x20, 0x00, 0x10}, {.ccr = cX}, {{0x0020, 0x03}}, {.pc = 0x8014},
         {}, 6},
        {"BRCLR m = $04, mask $03: taken", {0x13, 0x20, 0x03, 0x10}, {.ccr = cX}, {{0x0020, 0x04}}, {.pc = 0x8014},
         {}, 6},
        {"BRCLR m = $04, mask $04: not taken", {0x13, 0x20, 0x04, 0x10}, {.ccr = cX}, {{0x0020, 0x04}},
         {.pc = 0x8004}, {}, 6},
        {"BRCLR m = $04, mask $00: taken", {0x13, 0x20, 0x00, 0x10}, {.ccr = cX}, {{0x0020, 0x04}}, {.pc = 0x8014},
         {}, 6},
        {"BRSET $10,X backwards, no flag", {0x1E, 0x10, 0x80, 0xF0}, {.x = 0x2000, .ccr = cX | cZ}, {{0x2010, 0x80}},
         {.pc = 0x7FF4}, {}, 7},
        {"BRCLR $10,X not taken", {0x1F, 0x10, 0x80, 0x10}, {.x = 0x2000, .ccr = cX}, {{0x2010, 0x80}},
         {.pc = 0x8004}, {}, 7},
        {"BRCLR $10,Y taken", {0x18, 0x1F, 0x10, 0x01, 0x10}, {.y = 0x2000, .ccr = cX}, {{0x2010, 0xFE}},
         {.pc = 0x8015}, {}, 8},
        {"BRSET $10,Y not taken", {0x18, 0x1E, 0x10, 0x01, 0x10}, {.y = 0x2000, .ccr = cX}, {{0x2010, 0xFE}},
         {.pc = 0x8005}, {}, 8},
    });
    // clang-format on
}

// The report does not change the decision: the branch tests the byte that is in memory, defined or
// not.
TEST_F(CpuTest, BitBranchOnANeverWrittenByteDecidesOnTheStoredByte) {
    // Written straight into the array, which gives the byte a value but no defined mark. PlaceData
    // would set the mark and the step would then report nothing.
    m.memory.data[0x0050] = 0x01;    // RAM, but never written
    Code({0x12, 0x50, 0x01, 0x10});  // BRSET $50,#$01,+$10
    EXPECT_EQ(Step(), ST_UNINIT_READ);
    EXPECT_EQ(m.StatusAddress, 0x0050);
    // Bit 0 of the stored $01 is set, so the branch is taken: $8004, the address after the four
    // bytes, plus $10.
    EXPECT_EQ(m.cpu.PC, 0x8014);
}

// MUL sets C from bit 7 of the low byte: $10 x $08 = $0080 sets it, $FF x $FF = $FE01 does not.
// IDIV leaves the quotient in X and the remainder in D: $1234 / $0010 is $0123, remainder 4. FDIV
// divides D times 65536 by X, so $0001 / $0003 is 65536 / 3 = $5555, remainder 1. FDIV sets V when
// X is not greater than D, and both divisions set C for a zero divisor; in these cases X becomes
// $FFFF and D keeps its value.
TEST(MultiplyDivide, MulIdivFdiv) {
    // clang-format off
    RunCases({
        {"MUL $FF x $FF: C from bit 7, nothing else", {0x3D}, {.a = 0xFF, .b = 0xFF, .ccr = cX | cN | cZ | cV | cC},
         {}, {.a = 0xFE, .b = 0x01, .ccr = cX | cN | cZ | cV}, {}, 10},
        {"MUL $10 x $08", {0x3D}, {.a = 0x10, .b = 0x08, .ccr = cX}, {}, {.a = 0x00, .b = 0x80, .ccr = cX | cC}, {},
         10},
        {"MUL by zero leaves Z alone", {0x3D}, {.a = 0x00, .b = 0xFF, .ccr = cX | cC}, {},
         {.a = 0x00, .b = 0x00, .ccr = cX}, {}, 10},
        {"IDIV $1234 / $0010", {0x02}, {.a = 0x12, .b = 0x34, .x = 0x0010, .ccr = cX | cN | cZ | cV | cC}, {},
         {.a = 0x00, .b = 0x04, .x = 0x0123, .ccr = cX | cN}, {}, 41},
        {"IDIV by zero gives the chip's quotient $FFFF, D kept", {0x02},
         {.a = 0x12, .b = 0x34, .x = 0x0000, .ccr = cX | cZ | cV}, {}, {.x = 0xFFFF, .ccr = cX | cC}, {}, 41},
        {"IDIV of zero by zero: X = $FFFF, C", {0x02}, {.a = 0x00, .b = 0x00, .x = 0x0000, .ccr = cX | cZ}, {},
         {.x = 0xFFFF, .ccr = cX | cC}, {}, 41},
        {"IDIV with a zero quotient", {0x02}, {.a = 0x00, .b = 0x05, .x = 0x0010, .ccr = cX | cC}, {},
         {.x = 0x0000, .ccr = cX | cZ}, {}, 41},
        {"IDIV $FFFF / $0001", {0x02}, {.a = 0xFF, .b = 0xFF, .x = 0x0001, .ccr = cX}, {},
         {.a = 0x00, .b = 0x00, .x = 0xFFFF}, {}, 41},
        {"FDIV $4000 / $8000", {0x03}, {.a = 0x40, .b = 0x00, .x = 0x8000, .ccr = cX | cN | cZ | cV | cC}, {},
         {.a = 0x00, .b = 0x00, .x = 0x8000, .ccr = cX | cN}, {}, 41},
        {"FDIV with D = X overflows to the chip's quotient $FFFF", {0x03},
         {.a = 0x80, .b = 0x00, .x = 0x8000, .ccr = cX | cZ | cC}, {}, {.x = 0xFFFF, .ccr = cX | cV}, {}, 41},
        {"FDIV with X < D overflows to the chip's quotient $FFFF", {0x03}, {.a = 0x80, .b = 0x01, .x = 0x8000,
         .ccr = cX}, {}, {.x = 0xFFFF, .ccr = cX | cV}, {}, 41},
        {"FDIV with D = X = $FFFF overflows to $FFFF", {0x03}, {.a = 0xFF, .b = 0xFF, .x = 0xFFFF, .ccr = cX}, {},
         {.ccr = cX | cV}, {}, 41},
        {"FDIV by zero gives the chip's quotient $FFFF, D kept", {0x03}, {.a = 0x12, .b = 0x34, .x = 0x0000,
         .ccr = cX}, {}, {.x = 0xFFFF, .ccr = cX | cV | cC}, {}, 41},
        {"FDIV of zero by zero: X = $FFFF, V and C", {0x03}, {.a = 0x00, .b = 0x00, .x = 0x0000, .ccr = cX | cZ}, {},
         {.x = 0xFFFF, .ccr = cX | cV | cC}, {}, 41},
        {"FDIV of zero", {0x03}, {.a = 0x00, .b = 0x00, .x = 0x1234, .ccr = cX | cC}, {},
         {.x = 0x0000, .ccr = cX | cZ}, {}, 41},
        {"FDIV $0001 / $0003", {0x03}, {.a = 0x00, .b = 0x01, .x = 0x0003, .ccr = cX}, {},
         {.a = 0x00, .b = 0x01, .x = 0x5555}, {}, 41},
        {"FDIV $0001 / $FFFF", {0x03}, {.a = 0x00, .b = 0x01, .x = 0xFFFF, .ccr = cX}, {},
         {.a = 0x00, .b = 0x01, .x = 0x0001}, {}, 41},
    });
    // clang-format on
}

// DAA used to be refused; it now adjusts like the chip: $9A with H and C
// takes $66 and wraps to $00, all in 2 E clocks, and B is not touched.
TEST_F(CpuTest, DaaChargesTwoAndAdjustsInsteadOfBeingRefused) {
    m.cpu.SetA(0x9A);
    m.cpu.SetB(0x12);
    // H asks for the low correction of $06 and C for the high one of $60, and the digits $9 and $A
    // would ask for both by themselves. X is set so that the final comparison can show it
    // untouched.
    m.cpu.UnpackCcr(cX | cH | cC);
    Code({0x19});
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.PC, kCodeAt + 1);
    EXPECT_EQ(m.cpu.EClockTicks, 2u);
    EXPECT_EQ(m.cpu.GetA(), 0x00);
    EXPECT_EQ(m.cpu.GetB(), 0x12);
    // C stays set, Z comes from the zero result, and H is passed through rather than cleared.
    EXPECT_EQ(m.cpu.PackCcr(), cX | cH | cZ | cC);
}

// The manual's DAA table row by row, each row at two corners of its digit
// ranges, then inputs that no BCD addition leaves, which follow the same
// rule. V is not DAA's business: every case runs with V clear and with V set.
TEST(DecimalAdjust, TheManualsTableRowByRow) {
    // The inputs to DAA, the byte that should be added and the carry that should come out. The
    // expected A, N and Z are worked out from these in the loop, so a row has no result column.
    struct Row {
        const char* name;
        bool cIn, hIn;
        uint8_t a;
        // $06 belongs to a low digit above 9 or to H; $60 belongs to C, to a high digit above 9,
        // or to a high digit of 9 when the low one is above 9. So $8F takes $06 alone and becomes
        // $95, while $9A takes $66.
        uint8_t added;  // the manual's correction
        // Once C has come in it stays set, and otherwise it is set exactly in the rows that add
        // $60 or $66. It is not simply the carry of the correcting addition: $35 + $60 = $95 does
        // not overflow, yet C stays set.
        bool cOut;
    };
    // clang-format off
    const Row rows[] = {
        {"C0 H0, 0-9 0-9 adds 00", false, false, 0x00, 0x00, false},
        {"C0 H0, 0-9 0-9 adds 00", false, false, 0x99, 0x00, false},
        {"C0 H0, 0-8 A-F adds 06", false, false, 0x0A, 0x06, false},
        {"C0 H0, 0-8 A-F adds 06", false, false, 0x8F, 0x06, false},
        {"C0 H1, 0-9 0-3 adds 06", false, true, 0x00, 0x06, false},
        {"C0 H1, 0-9 0-3 adds 06", false, true, 0x93, 0x06, false},
        {"C0 H0, A-F 0-9 adds 60, sets C", false, false, 0xA0, 0x60, true},
        {"C0 H0, A-F 0-9 adds 60, sets C", false, false, 0xF9, 0x60, true},
        {"C0 H0, 9-F A-F adds 66, sets C", false, false, 0x9A, 0x66, true},
        {"C0 H0, 9-F A-F adds 66, sets C", false, false, 0xFF, 0x66, true},
        {"C0 H1, A-F 0-3 adds 66, sets C", false, true, 0xA0, 0x66, true},
        {"C0 H1, A-F 0-3 adds 66, sets C", false, true, 0xF3, 0x66, true},
        {"C1 H0, 0-2 0-9 adds 60, keeps C", true, false, 0x00, 0x60, true},
        {"C1 H0, 0-2 0-9 adds 60, keeps C", true, false, 0x29, 0x60, true},
        {"C1 H0, 0-2 A-F adds 66, keeps C", true, false, 0x0A, 0x66, true},
        {"C1 H0, 0-2 A-F adds 66, keeps C", true, false, 0x2F, 0x66, true},
        {"C1 H1, 0-3 0-3 adds 66, keeps C", true, true, 0x00, 0x66, true},
        {"C1 H1, 0-3 0-3 adds 66, keeps C", true, true, 0x33, 0x66, true},
        {"outside the table: C1 H1, F-F", true, true, 0xFF, 0x66, true},
        {"outside the table: C0 H1, 9-F", false, true, 0x9F, 0x66, true},
        {"outside the table: C1 H0, 3-9", true, false, 0x35, 0x60, true},
    };
    // clang-format on
    for (const Row& r : rows) {
        // V is tried in both states and must come out as it went in, so that a DAA that computed V
        // itself would fail one of the two.
        for (int v : {0, cV}) {
            // The cast drops the carry out of the byte, as the accumulator does: $9A + $66 = $100
            // leaves $00.
            const uint8_t result = uint8_t(r.a + r.added);
            // The bits that DAA passes through: X, H as it came in, and V as chosen by the loop.
            // They are used for both the starting and the expected CCR, so a change in one of them
            // shows up as a difference.
            const int kept = cX | (r.hIn ? cH : 0) | v;
            // The digits of A and the V state join the name because two rows share each of the
            // table's descriptions. The string must live until RunCase returns, as the row holds a
            // pointer into it.
            const std::string name = std::string(r.name) + ", A = " + Hex(r.a, 2) + (v ? ", V set" : "");
            // B holds the marker $5A and is left out of the expected state, so it is checked to be
            // unchanged. N, Z and C of the expected CCR are built from the result and from the
            // row.
            RunCase({name.c_str(),
                     {0x19},
                     {.a = r.a, .b = 0x5A, .ccr = kept | (r.cIn ? cC : 0)},
                     {},
                     {.a = result, .ccr = kept | (result & 0x80 ? cN : 0) | (result == 0 ? cZ : 0) | (r.cOut ? cC : 0)},
                     {},
                     2});
        }
    }
}

// ---- Interrupts, exceptions and special opcodes --------------------------

class InterruptTest : public CpuTest {
protected:
    // Where the vectors in these tests usually point. It lies well away from the code at $8000, so
    // a PC of $9000 can only come from the vector.
    static constexpr uint16_t kHandler = 0x9000;

    // The six register bytes are all different, so two registers stacked in the wrong order, or
    // the halves of X or Y exchanged, fail the frame check.
    InterruptTest() {
        m.cpu.SetA(0xAA);
        m.cpu.SetB(0xBB);
        m.cpu.X = 0x1122;
        m.cpu.Y = 0x3344;
        // The top of the first frame: nine bytes fill $7FFF down to $7FF7 and leave SP at $7FF6,
        // the value the tests compare with.
        m.cpu.SP = 0x7FFF;
    }

    // The nine bytes below S, lowest first: CCR, B, A, XH, XL, YH, YL, PCH, PCL.
    void ExpectFrame(uint16_t s, uint8_t ccr, uint16_t pc) {
        // Only the CCR and the return address are parameters. The other bytes repeat what the
        // constructor loaded, so the check holds only while the test has not changed A, B, X or Y
        // before the entry.
        const uint8_t want[] = {ccr, 0xBB, 0xAA, 0x11, 0x22, 0x33, 0x44, uint8_t(pc >> 8), uint8_t(pc)};
        for (int i = 0; i < 9; ++i) {
            // s is SP before the entry, where the low byte of the PC goes. The lowest of the nine
            // bytes, the CCR, is at s - 8: $7FF7 for $7FFF.
            const uint16_t a = uint16_t(s - 8 + i);
            ExpectHex(("frame byte at " + Hex(a, 4)).c_str(), m.memory.data[a], want[i], 2);
        }
    }
};

// A software interrupt returns to the instruction after it, hence $8001 in the frame. The stacked
// CCR is the one from before the entry, without I; the mask is set only afterwards, so that a
// return restores the unmasked state.
TEST_F(InterruptTest, SwiStacksTheFrameAndTakesItsVector) {
    LoadVector(m, 0xFFF6, kHandler);
    m.cpu.UnpackCcr(cS | cX | cZ | cC);
    Code({0x3F});
    EXPECT_EQ(Step(), 0u);
    ExpectFrame(0x7FFF, cS | cX | cZ | cC, 0x8001);
    EXPECT_EQ(m.cpu.SP, 0x7FF6);
    EXPECT_EQ(m.cpu.PC, kHandler);
    EXPECT_EQ(m.cpu.PackCcr(), cS | cX | cI | cZ | cC);
    EXPECT_EQ(m.cpu.EClockTicks, 14u);
}

TEST_F(InterruptTest, IrqEntryStacksChargesAndMasks) {
    LoadVector(m, 0xFFF2, kHandler);
    m.cpu.UnpackCcr(cX | cN);
    Code({0x01});
    RaiseIrq(m);
    EXPECT_EQ(Step(), 0u);
    ExpectFrame(0x7FFF, cX | cN, kCodeAt);  // the instruction still to come
    EXPECT_EQ(m.cpu.SP, 0x7FF6);
    EXPECT_EQ(m.cpu.PC, kHandler);
    EXPECT_EQ(m.cpu.GetFlagI(), 1);
    // The entry's clocks alone. Had the NOP run in the same step, the count would be 16.
    EXPECT_EQ(m.cpu.EClockTicks, 14u);
}

TEST_F(InterruptTest, MaskedIrqWaitsAndAnUnloadedVectorIsReported) {
    m.cpu.UnpackCcr(cX | cI);
    Code({0x01, 0x0E, 0x01, 0x01});  // NOP; CLI; NOP; NOP
    // Raised before the first step, so the step that follows shows the mask holding it back.
    RaiseIrq(m);
    EXPECT_EQ(Step(), 0u);  // masked: the NOP runs
    EXPECT_EQ(m.cpu.PC, 0x8001);
    EXPECT_EQ(Step(), 0u);  // CLI
    EXPECT_EQ(Step(), 0u);  // the NOP after CLI still runs
    EXPECT_EQ(m.cpu.PC, 0x8003);
    // $FFF2 was never loaded: the entry reads it anyway, and says so.
    EXPECT_EQ(Step(), ST_UNINIT_READ);
    EXPECT_EQ(m.StatusAddress, 0xFFF2);
    // The report does not stop the entry: the PC takes whatever word lies at the vector.
    EXPECT_EQ(m.cpu.PC, Word(m, 0xFFF2));
    // The full frame of nine bytes has been stacked, just as for a vector that was loaded.
    EXPECT_EQ(m.cpu.SP, 0x7FF6);
}

// The pull is the reverse of the entry, from SP + 1 upwards: CCR, B, A, X, Y, PC. The placed bytes
// differ from the fixture's register values, so a register that was not restored is noticed.
TEST_F(InterruptTest, RtiPullsTheFrame) {
    PlaceData(m, 0x7FF7, {cS | cN | cZ | cV | cC, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x90, 0x12});
    m.cpu.SP = 0x7FF6;
    m.cpu.UnpackCcr(cX | cI);
    Code({0x3B});
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.PackCcr(), cS | cN | cZ | cV | cC);
    EXPECT_EQ(m.cpu.GetB(), 0x01);
    EXPECT_EQ(m.cpu.GetA(), 0x02);
    EXPECT_EQ(m.cpu.X, 0x0304);
    EXPECT_EQ(m.cpu.Y, 0x0506);
    EXPECT_EQ(m.cpu.PC, 0x9012);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    EXPECT_EQ(m.cpu.EClockTicks, 12u);
}

// Software can clear X but never set it, through TAP or RTI alike.
TEST(Interrupts, RtiNeverSetsX) {
    // The resulting X is the stacked bit and the current bit together. $FF pulled with X clear
    // gives $BF, pulled with X set it gives $FF, and a stacked $40 with X clear leaves nothing.
    const struct {
        uint8_t ccrBefore, stacked, ccrAfter;
    } cases[] = {
        {0x00, 0xFF, 0xBF},
        {cX, 0xFF, 0xFF},
        {cX | cI, 0x00, 0x00},
        {0x00, cX, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("CCR " + Hex(c.ccrBefore, 2) + ", stacked " + Hex(c.stacked, 2));
        auto m = MakeMachine();
        // The CCR under test sits lowest in the frame, at SP + 1. The registers are zero as they
        // don't matter here, and the PC bytes give the return a place to go.
        PlaceData(*m, 0x7FF7, {c.stacked, 0, 0, 0, 0, 0, 0, 0x90, 0x00});
        PlaceCode(*m, kCodeAt, {0x3B});
        m->cpu.PC = kCodeAt;
        m->cpu.SP = 0x7FF6;
        m->cpu.UnpackCcr(c.ccrBefore);
        EXPECT_EQ(ExecuteStep(*m, false), 0u);
        EXPECT_EQ(m->cpu.PackCcr(), c.ccrAfter);
    }
}

// WAI does the stacking in advance. The frame and its 14 clocks belong to the WAI step, and the
// interrupt that comes later only fetches the vector. The test follows the whole path: the wait,
// the entry, the handler and the return to the instruction after WAI.
TEST_F(InterruptTest, WaiStacksOnceAndTheInterruptEndsTheWait) {
    LoadVector(m, 0xFFF2, kHandler);
    // The handler reads the keypad, which withdraws the request, then returns.
    PlaceCode(m, kHandler, {0xB6, 0x11, 0x01, 0x3B});  // LDAA $1101; RTI
    m.cpu.UnpackCcr(cX | cC);
    Code({0x3E});  // WAI

    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.EClockTicks, 14u);
    EXPECT_EQ(m.cpu.waitState, 1);
    EXPECT_EQ(m.cpu.SP, 0x7FF6);
    EXPECT_EQ(m.cpu.PC, 0x8001);
    // The stacked address is already the one after WAI, so the handler's RTI resumes there and
    // does not wait again.
    ExpectFrame(0x7FFF, cX | cC, 0x8001);

    // Waiting: two E clocks a step, counted as idle and seen by the timers.
    for (uint32_t i = 1; i <= 3; ++i) {
        // Taken anew before each step, so that the difference of 2 shows the timer advancing in
        // each waiting step and not only in total.
        const uint32_t rti = m.io.rtiCount;
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(m.cpu.EClockTicks, 14u + 2 * i);
        // The idle count holds only the clocks of the waiting steps: 2, 4 and 6. The 14 clocks of
        // the WAI itself are not in it.
        EXPECT_EQ(m.cpu.idleTicks, 2 * i);
        EXPECT_EQ(m.io.rtiCount, rti + 2);
        EXPECT_EQ(m.cpu.PC, 0x8001);
        EXPECT_EQ(m.cpu.SP, 0x7FF6);
    }

    RaiseIrq(m);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.waitState, 0);
    EXPECT_EQ(m.cpu.SP, 0x7FF6);        // no second frame
    EXPECT_EQ(m.cpu.EClockTicks, 20u);  // and no 14 E clocks
    EXPECT_EQ(m.cpu.idleTicks, 6u);
    EXPECT_EQ(m.cpu.PC, kHandler);
    EXPECT_EQ(m.cpu.GetFlagI(), 1);

    EXPECT_EQ(Step(), 0u);  // LDAA $1101
    EXPECT_EQ(m.cpu.GetA(), 0x00);
    EXPECT_FALSE(m.io.irqPending);
    EXPECT_EQ(Step(), 0u);  // RTI
    EXPECT_EQ(m.cpu.PC, 0x8001);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    // The handler overwrote A with its LDAA, so $AA can only have come back from the frame that
    // WAI stacked.
    EXPECT_EQ(m.cpu.GetA(), 0xAA);
    EXPECT_EQ(m.cpu.GetB(), 0xBB);
    EXPECT_EQ(m.cpu.X, 0x1122);
    EXPECT_EQ(m.cpu.Y, 0x3344);
    EXPECT_EQ(m.cpu.PackCcr(), cX | cC);
}

TEST_F(InterruptTest, WaitWithTheMaskSetOutlastsAnIrq) {
    LoadVector(m, 0xFFF2, kHandler);
    m.cpu.UnpackCcr(cX | cI);
    Code({0x3E});
    EXPECT_EQ(Step(), 0u);
    RaiseIrq(m);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.waitState, 1);
    EXPECT_EQ(m.cpu.PC, 0x8001);
    // 14 for WAI and three waiting steps of 2 each.
    EXPECT_EQ(m.cpu.EClockTicks, 20u);
}

// I reads clear as soon as CLI has executed, wherever the CCR is shown;
// only the interrupt waits one more instruction, as on the chip.
TEST_F(InterruptTest, CliReleasesTheMaskOneInstructionLate) {
    // The expected order is CLI, one NOP, the entry, and then the second NOP after a return. The
    // request is there from the start, so only the late release explains why the first NOP still
    // runs.
    LoadVector(m, 0xFFF2, kHandler);
    PlaceCode(m, kHandler, {0x01});
    m.cpu.UnpackCcr(cX | cI);
    Code({0x0E, 0x01, 0x01});  // CLI; NOP; NOP
    RaiseIrq(m);

    EXPECT_EQ(Step(), 0u);  // CLI
    EXPECT_EQ(m.cpu.GetFlagI(), 0);
    // Apart from X the register reads zero, though the interrupt is still held off. The delay is
    // kept in cliPending and not in the CCR.
    EXPECT_EQ(m.cpu.PackCcr(), cX);
    EXPECT_EQ(m.cpu.cliPending, 1);
    EXPECT_EQ(m.cpu.EClockTicks, 2u);

    EXPECT_EQ(Step(), 0u);  // the first NOP, with I released at its start
    EXPECT_EQ(m.cpu.PC, 0x8002);
    EXPECT_EQ(m.cpu.GetFlagI(), 0);
    // The pending release is used up by this step, so the request is accepted at the start of the
    // next one.
    EXPECT_EQ(m.cpu.cliPending, 0);

    EXPECT_EQ(Step(), 0u);  // the IRQ, before the second NOP
    EXPECT_EQ(m.cpu.PC, kHandler);
    // The address of the second NOP, at $8002: exactly one instruction ran between CLI and the
    // entry.
    EXPECT_EQ(Word(m, 0x7FFE), 0x8002);
    // 2 for CLI, 2 for the NOP and 14 for the entry.
    EXPECT_EQ(m.cpu.EClockTicks, 18u);
}

// The counterpart of the CLI test: neither SEI nor TAP leaves a release pending. The first half
// shows the mask closing without delay, the second half shows it opening without delay.
TEST_F(InterruptTest, SeiAndTapActAtOnce) {
    LoadVector(m, 0xFFF2, kHandler);
    // SEI with I clear: an IRQ raised after it is held off at the next step.
    m.cpu.UnpackCcr(cX);
    Code({0x0F, 0x01});
    EXPECT_EQ(Step(), 0u);
    RaiseIrq(m);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.PC, 0x8002);

    // TAP clearing I: the IRQ is entered at the very next step.
    PowerOn(m, MemoryConfig{});
    LoadVector(m, 0xFFF2, kHandler);
    // X alone. The transfer then keeps X and clears I, which is the only change that matters to
    // the request.
    m.cpu.SetA(cX);
    Code({0x06, 0x01});
    RaiseIrq(m);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.GetFlagI(), 0);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.PC, kHandler);
    // The NOP at $8001 has not run, whereas after CLI it would have.
    EXPECT_EQ(Word(m, 0x7FFE), 0x8001);
}

// The COP ignores the mask; the frame holds the CCR as CLI left it, and a
// release that CLI left pending survives the entry and clears I inside the
// handler.
TEST_F(InterruptTest, CopEntryRightAfterCliKeepsThePendingRelease) {
    // Two different orders meet here: CLI's release takes effect one instruction late, and the COP
    // entry comes before that instruction.
    constexpr uint16_t kCopHandler = 0x9100;
    LoadVector(m, 0xFFFA, kCopHandler);
    PlaceCode(m, kCopHandler, {0x01, 0x01});
    m.cpu.UnpackCcr(cX | cI);
    Code({0x0E, 0x01});  // CLI; NOP
    EXPECT_EQ(Step(), 0u);

    // Set after CLI has executed, with the count already past the rate, 1001 against 1000. The COP
    // is therefore due at the next step and could not disturb the first one.
    m.hardware.COPrate = 1000;
    m.io.copCount = 1001;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(m.cpu.PC, kCopHandler);
    // The NOP after CLI has not run; it is what the handler would return to.
    EXPECT_EQ(Word(m, 0x7FFE), 0x8001);
    EXPECT_EQ(m.memory.data[0x7FF7], cX);
    // The entry masks interrupts as usual although the release is still pending. Both states exist
    // side by side until the next instruction starts.
    EXPECT_EQ(m.cpu.GetFlagI(), 1);
    EXPECT_EQ(m.cpu.cliPending, 1);

    EXPECT_EQ(Step(), 0u);  // the handler's first instruction
    EXPECT_EQ(m.cpu.PC, kCopHandler + 1);
    EXPECT_EQ(m.cpu.GetFlagI(), 0);
    EXPECT_EQ(m.cpu.cliPending, 0);
}

// The frame points at the illegal byte itself, $8000, whereas SWI stacks the address after its
// opcode. A handler that returns without changing the stacked PC would meet the same byte again.
TEST_F(InterruptTest, IllegalOpcodeTrapStacksItsOwnAddress) {
    constexpr uint16_t kTrapHandler = 0x9100;
    LoadVector(m, 0xFFF8, kTrapHandler);
    m.cpu.UnpackCcr(cX | cV);
    Code({0x00});
    EXPECT_EQ(Step(), 0u);
    ExpectFrame(0x7FFF, cX | cV, kCodeAt);
    EXPECT_EQ(m.cpu.SP, 0x7FF6);
    EXPECT_EQ(m.cpu.PC, kTrapHandler);
    EXPECT_EQ(m.cpu.GetFlagI(), 1);
    // The same charge as for SWI and for an IRQ entry.
    EXPECT_EQ(m.cpu.EClockTicks, 14u);
}

// Two things happen in one step: the fetch reports that the byte at $2000 is not loaded code, and
// the opcode then traps. The report does not suppress the trap, and the trap does not erase the
// report.
TEST_F(InterruptTest, IllegalOpcodeTrapOutsideLoadedCodeStillTraps) {
    constexpr uint16_t kTrapHandler = 0x9100;
    LoadVector(m, 0xFFF8, kTrapHandler);
    PlaceData(m, 0x2000, {0x00});  // written by the program, never loaded
    m.cpu.PC = 0x2000;
    EXPECT_EQ(Step(), ST_NO_CODE);
    EXPECT_EQ(m.StatusAddress, 0x2000);
    EXPECT_EQ(m.cpu.PC, kTrapHandler);
    // Again the opcode's own address, here in RAM.
    EXPECT_EQ(Word(m, 0x7FFE), 0x2000);
    EXPECT_EQ(m.cpu.EClockTicks, 14u);
}

// STOP does not advance the PC, so stepping on meets it again, with the same report and two more
// clocks each time.
TEST_F(CpuTest, StopStaysOnItselfAndStopsEveryTime) {
    m.cpu.UnpackCcr(cS | cX | cI);  // the S bit is not consulted
    Code(0x8010, {0xCF});
    // The second pass matters: it shows that the first STOP left no state that would let the next
    // step go past it.
    for (uint32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(Step(), ST_STOP);
        EXPECT_EQ(m.StatusAddress, 0x8010);
        EXPECT_EQ(m.cpu.PC, 0x8010);
        EXPECT_EQ(m.cpu.EClockTicks, 2 * i);
    }
}

TEST(SpecialOpcodes, StopDropsWhatItsFetchReported) {
    // Each row gives the fetch of the opcode something of its own to report. The expected status
    // is ST_STOP and nothing else, so that report must be gone by the end of the step.
    struct Case {
        const char* name;
        // Loaded code goes to $8010 in ROM. Otherwise the byte is placed as plain data at $2010,
        // where fetching it would normally give ST_NO_CODE.
        bool asCode;
        bool breakpoint;
    };
    const Case cases[] = {{"on a breakpoint", true, true}, {"outside loaded code", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        const uint16_t at = c.asCode ? 0x8010 : 0x2010;
        if (c.asCode) {
            PlaceCode(*m, at, {0xCF});
        } else {
            PlaceData(*m, at, {0xCF});
        }
        // The step is taken without honouring breakpoints, so the instruction runs, and it is the
        // fetch that sees this mark.
        if (c.breakpoint) m->memory.attributes[at] |= ATTR_BREAK;
        m->cpu.PC = at;
        EXPECT_EQ(ExecuteStep(*m, false), ST_STOP);
        EXPECT_EQ(m->StatusAddress, at);
        EXPECT_EQ(m->cpu.PC, at);
    }
}

// ---- Breakpoints ---------------------------------------------------------

TEST_F(CpuTest, HonouredBreakpointStopsBeforeTheInstruction) {
    m.cpu.SetA(0x00);
    Code({0x86, 0x12});
    m.memory.attributes[kCodeAt] |= ATTR_BREAK;
    // Copied after the code has been placed and the PC set, so it can be compared with the state
    // after the stop.
    const CpuState before = m.cpu;
    EXPECT_EQ(Step(true), ST_BREAKPOINT);
    EXPECT_EQ(m.StatusAddress, kCodeAt);
    EXPECT_EQ(m.cpu.PC, before.PC);
    EXPECT_EQ(m.cpu.GetA(), 0x00);
    EXPECT_EQ(m.cpu.PackCcr(), before.PackCcr());
    EXPECT_EQ(m.cpu.EClockTicks, 0u);
}

// The way past a breakpoint: with false the instruction on it executes in full. The status still
// names the breakpoint, so a caller has to decide by the flag it passed whether the instruction
// has run.
TEST_F(CpuTest, UnhonouredBreakpointExecutesAndTheFetchReportsIt) {
    Code({0x86, 0x12});
    m.memory.attributes[kCodeAt] |= ATTR_BREAK;
    EXPECT_EQ(Step(false), ST_BREAKPOINT);
    EXPECT_EQ(m.StatusAddress, kCodeAt);
    EXPECT_EQ(m.cpu.GetA(), 0x12);
    EXPECT_EQ(m.cpu.PC, 0x8002);
    EXPECT_EQ(m.cpu.EClockTicks, 2u);
}

// The breakpoint is looked at before the interrupt. Had the order been the other way round, the
// frame would be on the stack and the PC in the handler at the time of the stop.
TEST_F(InterruptTest, HonouredBreakpointWinsOverAPendingInterrupt) {
    LoadVector(m, 0xFFF2, kHandler);
    m.cpu.UnpackCcr(cX);
    Code({0x01});
    m.memory.attributes[kCodeAt] |= ATTR_BREAK;
    RaiseIrq(m);
    EXPECT_EQ(Step(true), ST_BREAKPOINT);
    EXPECT_EQ(m.cpu.PC, kCodeAt);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    EXPECT_EQ(m.cpu.EClockTicks, 0u);
    // The stop does not consume the request; the next step can still take it.
    EXPECT_TRUE(m.io.irqPending);
    // Stepping on enters the interrupt; the breakpoint byte is not fetched.
    EXPECT_EQ(Step(false), 0u);
    EXPECT_EQ(m.cpu.PC, kHandler);
}

// Only the byte at PC stops a step before it runs; operand bytes are seen by
// Fetch8 alone, and Fetch16 does not look at breakpoints at all.
TEST(StepBreakpoints, OnLaterBytesOfAnInstruction) {
    // A mark on a byte after the first, and the status the step should give. The instruction runs
    // to its end in all rows; they differ only in whether the fetch mentions the mark.
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        // An address rather than an offset: $8001 is the second byte of the instruction.
        uint16_t breakAt;
        ExecStatus status;
    };
    const Case cases[] = {
        {"8-bit immediate operand", {0x86, 0x12}, 0x8001, ST_BREAKPOINT},
        {"second opcode byte of a prefixed instruction", {0x18, 0x08}, 0x8001, ST_BREAKPOINT},
        {"high byte of a 16-bit immediate", {0xCE, 0x12, 0x34}, 0x8001, 0},
        {"low byte of an extended address", {0xB6, 0x20, 0x00}, 0x8002, 0},
        {"branch offset", {0x20, 0x00}, 0x8001, ST_BREAKPOINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        // Gives the LDAA row a defined byte to load. Without it the read would add a report of its
        // own to a row that expects none.
        PlaceData(*m, 0x2000, {0x00});
        PlaceCode(*m, kCodeAt, c.code);
        m->memory.attributes[c.breakAt] |= ATTR_BREAK;
        m->cpu.PC = kCodeAt;
        // Breakpoints are honoured here, yet the step does not stop early, because the byte at the
        // PC itself carries no mark.
        EXPECT_EQ(ExecuteStep(*m, true), c.status);
        // The whole instruction was consumed. This holds for the branch too, as its offset of 0
        // leads to the address right after it.
        EXPECT_EQ(m->cpu.PC, kCodeAt + c.code.size());
        if (c.status != 0) {
            EXPECT_EQ(m->StatusAddress, c.breakAt);
        }
    }
}

// ---- E-clock accounting --------------------------------------------------

// The clocks are charged before the first operand is fetched, so a timer
// register read by an instruction already counts that instruction's clocks:
// a character written with SCIrate 4 has left by the time the next LDAA
// (4 E clocks) reads SCSR, and with SCIrate 5 it has not.
TEST_F(CpuTest, ClocksAreChargedBeforeTheOperandIsRead) {
    // The two rates lie on either side of LDAA's 4 clocks. If the clocks were charged only after
    // the operand had been read, the rate of 4 would show an unfinished character as well.
    for (int32_t rate : {4, 5}) {
        SCOPED_TRACE(rate);
        PowerOn(m, MemoryConfig{});
        m.hardware.SCIrate = rate;
        // Enables the transmitter directly in memory, which spares the test an instruction whose
        // clocks would enter the timing.
        m.memory.data[kRegSccr2] = kSccr2Te;
        Code({0xB7, 0x10, 0x2F, 0xB6, 0x10, 0x2E});  // STAA $102F; LDAA $102E
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Step(), 0u);
        // With a rate of 4 the load's own clocks finish the character before SCSR is read, and
        // TDRE is set. With 5 one clock is missing and the bit reads 0.
        EXPECT_EQ(m.cpu.GetA() & kScsrTdre, rate == 4 ? kScsrTdre : 0);
    }
}

// ---- Checked access, through the instructions that use it ----------------

struct AccessCase {
    // A case for the checked access: prepare a machine, take one step, then compare the report
    // and, where given, the memory and registers. The set-up is a function because the cases need
    // marks and options that the instruction table has no column for.
    const char* name;
    std::function<void(Machine&)> setUp;  // places the code and points PC at it
    // The exact combination of report bits, so a case also fails if the step reports more than it
    // should.
    ExecStatus status;
    uint16_t statusAddress;  // checked when status is not 0
    // The default does nothing, so a row that is only about the report can end with its address.
    std::function<void(const Machine&)> check = [](const Machine&) {};
};

// Each case has its own machine, so an option switched off or an attribute cleared by one of them
// does not reach the next.
void RunAccessCases(const std::vector<AccessCase>& cases) {
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = MakeMachine();
        Machine& m = *holder;
        // Has to leave the PC on the instruction to be stepped, as nothing after it sets the PC.
        c.setUp(m);
        ExpectHex("status", ExecuteStep(m, false), c.status, 3);
        // Without a report the address has no meaning to compare, and the rows then carry a plain
        // 0.
        if (c.status != 0) ExpectHex("StatusAddress", m.StatusAddress, c.statusAddress, 4);
        c.check(m);
    }
}

// Loaded code: the bytes get the mark that lets a fetch pass without a report.
void CodeAt(Machine& m, uint16_t at, std::initializer_list<uint8_t> bytes) {
    PlaceCode(m, at, bytes);
    m.cpu.PC = at;
}

// Code that the program wrote into RAM: defined, but not loaded.
void RamCodeAt(Machine& m, uint16_t at, std::initializer_list<uint8_t> bytes) {
    // PlaceData leaves out the code mark. A fetch from here gives ST_NO_CODE unless that check is
    // switched off.
    PlaceData(m, at, bytes);
    m.cpu.PC = at;
}

// The cases show which writes are stored, which are refused and what the watch values hold. A
// reported ROM write is stored; with the report switched off the same write is refused. Watch
// values are captured for the whole access, even where an error takes the watchpoint's place in
// the status.
TEST(CheckedAccess, WritesAndWatchpoints) {
    RunAccessCases({
        {"STAA to a ROM byte stores it and reports",
         [](Machine& m) {
             m.cpu.SetA(0x5A);
             CodeAt(m, kCodeAt, {0xB7, 0x90, 0x00});
         },
         ST_ROM_WRITE, 0x9000,
         [](const Machine& m) {
             EXPECT_EQ(m.memory.data[0x9000], 0x5A);
             EXPECT_TRUE(IsInitialised(m, 0x9000));
         }},
        {"STAA to a ROM byte with ROM writes unreported: refused quietly, the ROM keeps its byte",
         [](Machine& m) {
             // This option changes more than the report: with it off the byte is not stored
             // either.
             m.protections.reportRomWrite = false;
             // A known byte in the ROM, different from A, so that a store would be seen.
             PlaceCode(m, 0x9000, {0x11});
             m.cpu.SetA(0x5A);
             CodeAt(m, kCodeAt, {0xB7, 0x90, 0x00});
         },
         0, 0, [](const Machine& m) { EXPECT_EQ(m.memory.data[0x9000], 0x11); }},
        {"STD over RAM then ROM with ROM writes unreported: the RAM byte takes its half",
         [](Machine& m) {
             // The word straddles the border at $8000, and each half is judged by its own byte:
             // $12 goes into RAM at $7FFF, and $34 is refused.
             m.protections.reportRomWrite = false;
             PlaceData(m, 0x7FFF, {0x00});
             m.cpu.SetD(0x1234);
             CodeAt(m, kCodeAt, {0xFD, 0x7F, 0xFF});
         },
         0, 0,
         [](const Machine& m) {
             EXPECT_EQ(m.memory.data[0x7FFF], 0x12);
             EXPECT_EQ(m.memory.attributes[0x8000] & ATTR_CODE, ATTR_CODE) << "the code at $8000 is untouched";
             // The opcode of the STD itself, which is what the refused half would have
             // overwritten.
             EXPECT_EQ(m.memory.data[0x8000], 0xFD);
         }},
        {"STAA to an address without attributes reports even with ROM writes unreported",
         [](Machine& m) {
             m.protections.reportRomWrite = false;
             // With all attributes gone the byte is neither RAM nor ROM. The option for ROM writes
             // does not cover it, so the store is both made and reported.
             m.memory.attributes[0x2000] = 0;
             m.cpu.SetA(0x5A);
             CodeAt(m, kCodeAt, {0xB7, 0x20, 0x00});
         },
         ST_ROM_WRITE, 0x2000, [](const Machine& m) { EXPECT_EQ(m.memory.data[0x2000], 0x5A); }},
        {"STAA to an address without attributes stores it and reports",
         [](Machine& m) {
             m.memory.attributes[0x2000] = 0;
             m.cpu.SetA(0x5A);
             CodeAt(m, kCodeAt, {0xB7, 0x20, 0x00});
         },
         ST_ROM_WRITE, 0x2000, [](const Machine& m) { EXPECT_EQ(m.memory.data[0x2000], 0x5A); }},
        {"STAA $22 to a watched RAM byte holding $11",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x11});
             m.memory.attributes[0x2000] |= ATTR_WATCH;
             m.cpu.SetA(0x22);
             CodeAt(m, kCodeAt, {0xB7, 0x20, 0x00});
         },
         ST_WATCHPOINT, 0x2000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0x0011);
             EXPECT_EQ(m.WatchNew, 0x0022);
             EXPECT_EQ(m.memory.data[0x2000], 0x22);
         }},
        {"STAA to a watched ROM byte: the error replaces the watchpoint",
         [](Machine& m) {
             // A ROM byte with a known value, so the case can show that the old value is captured
             // even though the status names only the ROM write.
             PlaceData(m, 0x9000, {0x11});
             m.memory.attributes[0x9000] |= ATTR_WATCH;
             m.cpu.SetA(0x22);
             CodeAt(m, kCodeAt, {0xB7, 0x90, 0x00});
         },
         ST_ROM_WRITE, 0x9000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0x0011);
             EXPECT_EQ(m.WatchNew, 0x0022);
         }},
        {"STD $1234 over a word holding $ABCD, watched on its second byte: the old value is the whole word",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0xAB, 0xCD});
             // Only the second byte is watched, yet the report names $2000, where the word starts,
             // and the old value takes in both bytes.
             m.memory.attributes[0x2001] |= ATTR_WATCH;
             m.cpu.SetD(0x1234);
             CodeAt(m, kCodeAt, {0xFD, 0x20, 0x00});
         },
         ST_WATCHPOINT, 0x2000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0xABCD);
             EXPECT_EQ(m.WatchNew, 0x1234);
             EXPECT_EQ(Word(m, 0x2000), 0x1234);
         }},
        {"STX at $FFFF over a watched word takes its old low byte from $0000",
         [](Machine& m) {
             // The word wraps from $FFFF to $0000, and so does the old value: $AB comes from the
             // first address and $CD from the second. The status is the ROM write at $FFFF.
             PlaceData(m, 0xFFFF, {0xAB});
             PlaceData(m, 0x0000, {0xCD});
             m.memory.attributes[0x0000] |= ATTR_WATCH;
             m.cpu.X = 0x1234;
             CodeAt(m, kCodeAt, {0xFF, 0xFF, 0xFF});
         },
         ST_ROM_WRITE, 0xFFFF,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0xABCD);
             EXPECT_EQ(m.WatchNew, 0x1234);
         }},
        {"LDAA from a watched byte captures it as both values",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x77});
             m.memory.attributes[0x2000] |= ATTR_WATCH;
             CodeAt(m, kCodeAt, {0xB6, 0x20, 0x00});
         },
         ST_WATCHPOINT, 0x2000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0x0077);
             // Nothing is replaced by a read, so old and new are the same.
             EXPECT_EQ(m.WatchNew, 0x0077);
             EXPECT_EQ(m.cpu.GetA(), 0x77);
         }},
        {"LDD from a word watched on its second byte captures the whole word, not its first byte",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x12, 0x34});
             m.memory.attributes[0x2001] |= ATTR_WATCH;
             CodeAt(m, kCodeAt, {0xFC, 0x20, 0x00});
         },
         ST_WATCHPOINT, 0x2000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0x1234);
             EXPECT_EQ(m.WatchNew, 0x1234);
         }},
        {"LDD of the watched keypad pair captures the word the I/O read gave",
         [](Machine& m) {
             m.memory.data[kKeypadHigh] = 0x99;  // what the array holds is not what the program reads
             m.memory.attributes[kKeypadHigh] |= ATTR_WATCH;
             // The read takes its value from the key code and not from the array. Captured values
             // of $0208 therefore show that the watch uses what the program received.
             m.io.keyCode = 0x0208;
             CodeAt(m, kCodeAt, {0xFC, 0x11, 0x00});
         },
         ST_WATCHPOINT, kKeypadHigh,
         [](const Machine& m) {
             EXPECT_EQ(m.cpu.D, 0x0208);
             EXPECT_EQ(m.WatchOld, 0x0208);
             EXPECT_EQ(m.WatchNew, 0x0208);
         }},
        {"LDX of a watched, never-written word: the read's error replaces the watchpoint",
         [](Machine& m) {
             // Values without the defined mark, so that the load is an error as well as a hit on
             // the watchpoint. The error is what is reported, but the word is captured all the
             // same.
             m.memory.data[0x2000] = 0x56;
             m.memory.data[0x2001] = 0x78;
             m.memory.attributes[0x2000] |= ATTR_WATCH;
             CodeAt(m, kCodeAt, {0xFE, 0x20, 0x00});
         },
         ST_UNINIT_READ, 0x2000,
         [](const Machine& m) {
             EXPECT_EQ(m.WatchOld, 0x5678);
             EXPECT_EQ(m.WatchNew, 0x5678);
         }},
        {"STD at $1FFF (I/O, then RAM) writes nothing",
         [](Machine& m) {
             // $2000 is ordinary RAM and could take its half. That it keeps $55 shows that a word
             // beginning in the last I/O byte is refused as a whole, unlike the RAM and ROM pair
             // above.
             PlaceData(m, 0x2000, {0x55});
             m.cpu.SetD(0x1234);
             CodeAt(m, kCodeAt, {0xFD, 0x1F, 0xFF});
         },
         ST_ROM_WRITE, 0x1FFF, [](const Machine& m) { EXPECT_EQ(m.memory.data[0x2000], 0x55); }},
        {"STD $4142 into the LCD goes byte by byte",
         [](Machine& m) {
             // Two different bytes, so the check can tell that $41 went to $1200 and $42 to $1201,
             // and not the same byte to both.
             m.cpu.SetD(0x4142);
             CodeAt(m, kCodeAt, {0xFD, 0x12, 0x00});
         },
         0, 0,
         [](const Machine& m) {
             EXPECT_EQ(m.memory.data[0x1200], 0x41);
             EXPECT_EQ(m.memory.data[0x1201], 0x42);
         }},
        {"STX at $FFFF writes $0000 as its second byte",
         [](Machine& m) {
             m.cpu.X = 0x1234;
             CodeAt(m, kCodeAt, {0xFF, 0xFF, 0xFF});
         },
         ST_ROM_WRITE, 0xFFFF,
         [](const Machine& m) {
             // The first byte is stored although $FFFF is ROM and is reported, and the second byte
             // follows at $0000.
             EXPECT_EQ(m.memory.data[0xFFFF], 0x12);
             EXPECT_EQ(m.memory.data[0x0000], 0x34);
         }},
        {"a refused I/O write is reported",
         [](Machine& m) {
             CodeAt(m, kCodeAt, {0xB7, 0x10, 0x40});  // STAA $1040, unsupported
         },
         ST_ROM_WRITE, 0x1040},
    });
}

// The cases cover where a word's two bytes come from and which address a report names. For a word
// that is the first address, even if only the second byte is at fault.
TEST(CheckedAccess, Reads) {
    RunAccessCases({
        {"LDD at $0FFF takes the memory path into the I/O block",
         [](Machine& m) {
             // The access is judged by where it starts. $0FFF lies below the I/O block, so both
             // bytes come from the memory image: the defined $12 and an unset $00 from $1000,
             // which causes the report.
             PlaceData(m, 0x0FFF, {0x12});
             CodeAt(m, kCodeAt, {0xFC, 0x0F, 0xFF});
         },
         ST_UNINIT_READ, 0x0FFF, [](const Machine& m) { EXPECT_EQ(m.cpu.GetD(), 0x1200); }},
        {"LDD at $1FFF (I/O, then RAM) gives 0",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x55});
             // Set to all ones so that the zero found afterwards must come from the load, which
             // happened although it was refused. The flags follow the value, hence Z.
             m.cpu.SetD(0xFFFF);
             CodeAt(m, kCodeAt, {0xFC, 0x1F, 0xFF});
         },
         ST_ROM_WRITE, 0x1FFF,
         [](const Machine& m) {
             EXPECT_EQ(m.cpu.GetD(), 0x0000);
             EXPECT_EQ(m.cpu.GetFlagZ(), 1);
         }},
        {"LDX at $FFFF reads $0000 as its second byte",
         [](Machine& m) {
             PlaceData(m, 0xFFFF, {0x12});
             PlaceData(m, 0x0000, {0x34});
             CodeAt(m, kCodeAt, {0xFE, 0xFF, 0xFF});
         },
         0, 0, [](const Machine& m) { EXPECT_EQ(m.cpu.X, 0x1234); }},
        {"LDAA of a never-written byte",
         [](Machine& m) {
             // A value without the defined mark. It reaches A as it is: the report does not
             // replace it.
             m.memory.data[0x2000] = 0x99;
             CodeAt(m, kCodeAt, {0xB6, 0x20, 0x00});
         },
         ST_UNINIT_READ, 0x2000, [](const Machine& m) { EXPECT_EQ(m.cpu.GetA(), 0x99); }},
        {"LDAA of a never-written byte, option off",
         [](Machine& m) {
             m.protections.reportUninitializedRead = false;
             CodeAt(m, kCodeAt, {0xB6, 0x20, 0x00});
         },
         0, 0},
        {"LDD with only its second byte never written",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x12});
             CodeAt(m, kCodeAt, {0xFC, 0x20, 0x00});
         },
         ST_UNINIT_READ, 0x2000},
    });
}

// A fetch is checked in two stages: first whether the byte is code, then whether it has been
// written. Switching off the first check lets the second speak, and only with both off does a
// fetch from unwritten RAM pass in silence.
TEST(CheckedAccess, Fetches) {
    RunAccessCases({
        {"code the program wrote into RAM", [](Machine& m) { RamCodeAt(m, 0x2000, {0x01}); }, ST_NO_CODE, 0x2000},
        {"code the program wrote into RAM, code check off",
         [](Machine& m) {
             m.protections.reportCodeFetchFromRam = false;
             RamCodeAt(m, 0x2000, {0x01});
         },
         0, 0},
        {"never-written RAM, code check off",
         [](Machine& m) {
             m.protections.reportCodeFetchFromRam = false;
             // An opcode of $01, a NOP, so that the step itself adds no report beyond that of the
             // fetch.
             m.memory.data[0x2100] = 0x01;
             m.cpu.PC = 0x2100;
         },
         ST_UNINIT_READ, 0x2100},
        {"never-written RAM, both checks off",
         [](Machine& m) {
             m.protections.reportCodeFetchFromRam = false;
             m.protections.reportUninitializedRead = false;
             m.memory.data[0x2100] = 0x01;
             m.cpu.PC = 0x2100;
         },
         0, 0},
        {"a 16-bit immediate whose low byte is not code",
         [](Machine& m) {
             // The opcode and the high operand byte are code, but the low byte at $2002 is placed
             // as data. The operand is fetched as one word, so the report names its first byte,
             // $2001.
             CodeAt(m, 0x2000, {0xCE, 0x12});
             PlaceData(m, 0x2002, {0x34});
         },
         ST_NO_CODE, 0x2001, [](const Machine& m) { EXPECT_EQ(m.cpu.X, 0x1234); }},
        {"a watched code byte is fetched without a report",
         [](Machine& m) {
             CodeAt(m, kCodeAt, {0x01});
             // Watchpoints concern the data a program reads and writes, so fetching the byte as an
             // instruction does not trigger one.
             m.memory.attributes[kCodeAt] |= ATTR_WATCH;
         },
         0, 0},
        {"code inside the I/O block is fetched from the image",
         [](Machine& m) {
             // Fetches do not go through the I/O registers, so code placed at $1300 runs with the
             // bytes that were loaded there.
             CodeAt(m, 0x1300, {0x86, 0x55});
         },
         0, 0, [](const Machine& m) { EXPECT_EQ(m.cpu.GetA(), 0x55); }},
    });
}

// Errors replace what the step reported so far, breakpoints, watchpoints and
// refused I/O writes are added, and the first address noted stands.
TEST(CheckedAccess, ReplaceAddAndTheFirstAddress) {
    // Traced through the first case: fetching at $2000 gives ST_NO_CODE and notes $2000. The read
    // of $0300 then replaces the status with ST_UNINIT_READ, but the address stays $2000. The
    // status thus tells the last error, and the address tells where the trouble began, which need
    // not be the same access.
    RunAccessCases({
        {"a fetch error, then a read error",
         [](Machine& m) {
             RamCodeAt(m, 0x2000, {0xB6, 0x03, 0x00});
         },  // LDAA $0300, never written
         ST_UNINIT_READ, 0x2000},
        {"a stack write error, then an unloaded vector",
         [](Machine& m) {
             // SWI stacks its first word at $8FFF and $9000, in ROM. The vector at $FFF6 has not
             // been loaded, which provides the later error.
             m.cpu.SP = 0x9000;
             CodeAt(m, kCodeAt, {0x3F});  // SWI
         },
         ST_UNINIT_READ, 0x8FFF},
        {"a fetch error, then a watchpoint",
         [](Machine& m) {
             PlaceData(m, 0x2010, {0x00});
             m.memory.attributes[0x2010] |= ATTR_WATCH;
             // The opcode and its operands are fetched from RAM that holds no loaded code, then
             // the store hits the watched byte. Both bits remain, since a watchpoint is added to
             // an error that came before it.
             RamCodeAt(m, 0x2000, {0xB7, 0x20, 0x10});
         },
         ST_NO_CODE | ST_WATCHPOINT, 0x2000},
        {"a fetch error, then a refused I/O write",
         [](Machine& m) {
             // A refused I/O write is added to the status, where a ROM write outside the I/O block
             // would replace it.
             RamCodeAt(m, 0x2000, {0xB7, 0x10, 0x40});
         },
         ST_NO_CODE | ST_ROM_WRITE, 0x2000},
        {"a breakpoint fetched, then a read error",
         [](Machine& m) {
             CodeAt(m, kCodeAt, {0xB6, 0x20, 0x00});
             // The fetch reports this mark as the step does not honour it. The read error that
             // follows wipes it from the status but keeps its address.
             m.memory.attributes[kCodeAt] |= ATTR_BREAK;
         },
         ST_UNINIT_READ, kCodeAt},
        {"a breakpoint fetched, then a watchpoint",
         [](Machine& m) {
             PlaceData(m, 0x2000, {0x00});
             m.memory.attributes[0x2000] |= ATTR_WATCH;
             CodeAt(m, kCodeAt, {0xB6, 0x20, 0x00});
             m.memory.attributes[kCodeAt] |= ATTR_BREAK;
         },
         ST_BREAKPOINT | ST_WATCHPOINT, kCodeAt},
    });
}

// Status and address belong to one step and are cleared by the next. The two watch values are
// overwritten only by another hit, so they can still be read after later steps.
TEST_F(CpuTest, EachStepStartsItsReportAfreshButKeepsTheWatchValues) {
    PlaceData(m, 0x2000, {0x11});
    m.memory.attributes[0x2000] |= ATTR_WATCH;
    m.cpu.SetA(0x22);
    Code({0xB7, 0x20, 0x00, 0x01});  // STAA $2000; NOP
    EXPECT_EQ(Step(), ST_WATCHPOINT);
    EXPECT_EQ(Step(), 0u);
    // Zero again, as the NOP had nothing to report.
    EXPECT_EQ(m.StatusAddress, 0);
    EXPECT_EQ(m.WatchOld, 0x0011);
    EXPECT_EQ(m.WatchNew, 0x0022);
}

// A block that is RAM and ROM at once holds loaded code; a reset takes the
// defined mark from its RAM bytes. Single-byte fetches of code are not asked
// for it, but 16-bit operands are.
TEST(CheckedAccess, SixteenBitFetchesOfCodeInResetRam) {
    // The layout in memory: NOP at $2000, LDAA #$12 at $2001, LDX #$1234 at $2003 and LDAA $8000
    // at $2006. The two 16-bit operands therefore start at $2004 and $2007, the addresses reported
    // below.
    MemoryConfig config;
    config.romMask = 0xFF04;  // block $2000-$2FFF is both
    auto holder = MakeMachine(config);
    Machine& m = *holder;
    PlaceCode(m, 0x2000, {0x01, 0x86, 0x12, 0xCE, 0x12, 0x34, 0xB6, 0x80, 0x00});
    // Defined data for the last load, so that its report can only come from fetching the operand
    // and not from reading $8000.
    PlaceData(m, 0x8000, {0x77});
    // Comes after the code has been placed, as it is the reset that takes the marks away. Placing
    // the code later would set them again.
    ResetCpu(m);
    // An ASSERT, since the rest of the test means nothing if the reset left the mark in place.
    ASSERT_FALSE(IsInitialised(m, 0x2000));
    m.cpu.PC = 0x2000;

    EXPECT_EQ(ExecuteStep(m, false), 0u);  // NOP
    EXPECT_EQ(ExecuteStep(m, false), 0u);  // LDAA #$12
    EXPECT_EQ(m.cpu.GetA(), 0x12);
    EXPECT_EQ(ExecuteStep(m, false), ST_UNINIT_READ);  // LDX #$1234
    EXPECT_EQ(m.StatusAddress, 0x2004);
    EXPECT_EQ(m.cpu.X, 0x1234);
    EXPECT_EQ(ExecuteStep(m, false), ST_UNINIT_READ);  // LDAA $8000
    // The operand's own address, not the $8000 it holds.
    EXPECT_EQ(m.StatusAddress, 0x2007);
    EXPECT_EQ(m.cpu.GetA(), 0x77);
}

// ---- Whole programs ------------------------------------------------------

// Loads tests/programs/NAME.s19 into a fresh machine, resets it as after a
// load and steps until the first report, which it gives.
ExecStatus RunProgram(Machine& m, const char* name) {
    // LoadS19File needs a host. The load is checked by its result only, so what the host recorded
    // is not looked at.
    test_support::RecordingHost host;
    const std::string path = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + name + ".s19";
    EXPECT_TRUE(LoadS19File(m, host, path)) << path;
    // Follows the load because the start address comes from the reset vector, which the file has
    // to provide first.
    ResetMachine(m);
    ExecStatus status = 0;
    // Stops at the first non-zero status. The bound of 100000 steps keeps a program that does not
    // end from hanging the test; the function then returns 0, which differs from the ST_STOP its
    // callers expect.
    for (int steps = 0; status == 0 && steps < 100000; ++steps) status = ExecuteStep(m, false);
    return status;
}

// 0789 added 123 times in BCD: 97047, of which the four digits 7047 stay.
// Each low-byte addition of 89 half-carries, so without H the sum is wrong.
TEST(Programs, BcdSumAddsWithDaa) {
    auto holder = MakeMachine();
    Machine& m = *holder;
    // The program has to end in its own STOP. An earlier report, such as an unwritten byte being
    // read, would end the run with a different status.
    ExpectHex("status", RunProgram(m, "bcd_sum"), ST_STOP, 3);
    ExpectHex("StatusAddress", m.StatusAddress, 0x8020, 4);
    ExpectHex("sum", Word(m, 0x2000), 0x7047, 4);
    ExpectHex("A", m.cpu.GetA(), 0x70, 2);
    ExpectHex("B", m.cpu.GetB(), 0x00, 2);
    ExpectHex("CCR", m.cpu.PackCcr(), cX | cI | cZ, 2);
    // 123 rounds of 29 clocks, 13 clocks outside the loop and 2 for the STOP: 3582 in all.
    EXPECT_EQ(m.cpu.EClockTicks, 13u + 123u * 29u + 2u);
}

// The program stores X, D and the CCR after each of two divisions, from $2000 and from $2005, five
// bytes each. The test reads them back from memory, so it also covers the path by which a program
// would see the flags.
TEST(Programs, DivideByZeroGivesTheChipsQuotient) {
    auto holder = MakeMachine();
    Machine& m = *holder;
    ExpectHex("status", RunProgram(m, "divide_by_zero"), ST_STOP, 3);
    ExpectHex("StatusAddress", m.StatusAddress, 0x802B, 4);
    // IDIV by zero: C set, Z (from LDX #0) and V clear.
    ExpectHex("IDIV X", Word(m, 0x2000), 0xFFFF, 4);
    // D keeps the dividend. A division that went ahead would have put a remainder here.
    ExpectHex("IDIV D", Word(m, 0x2002), 0x1234, 4);
    ExpectHex("IDIV CCR", m.memory.data[0x2004], cX | cI | cC, 2);
    // FDIV of $1234 by $1000: V set, and C cleared although IDIV left it set.
    ExpectHex("FDIV X", Word(m, 0x2005), 0xFFFF, 4);
    ExpectHex("FDIV D", Word(m, 0x2007), 0x1234, 4);
    ExpectHex("FDIV CCR", m.memory.data[0x2009], cX | cI | cV, 2);
    // Each of the two divisions with its loads and stores takes 68 clocks. With 3 before them and
    // 2 for the STOP that makes 141.
    EXPECT_EQ(m.cpu.EClockTicks, 3u + 2u * (3u + 3u + 41u + 4u + 2u + 4u + 5u + 6u) + 2u);
}

}  // namespace
