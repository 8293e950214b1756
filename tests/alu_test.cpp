// The flag rules of the ALU operations, case by case. Every case runs twice,
// once with all eight flags clear beforehand and once with all of them set,
// so a flag that an operation must leave alone is caught whichever way it
// would go wrong. I, X and S are never an ALU operation's business, and H is
// Add8's alone.
#include "core/alu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/cpu_state.h"

namespace {

// Expected flags, written N Z V C as the low nibble of the CCR reads:
// '1' set, '0' clear, '-' as it was before; h likewise for H.
void ExpectFlags(const CpuState& before, const CpuState& after, const char* nzvc, char h) {
    const bool CpuState::*fields[] = {&CpuState::flagN, &CpuState::flagZ, &CpuState::flagV, &CpuState::flagC};
    const char names[] = "NZVC";
    for (int i = 0; i < 4; ++i) {
        const bool want = nzvc[i] == '-' ? before.*fields[i] : nzvc[i] == '1';
        EXPECT_EQ(after.*fields[i], want) << "flag " << names[i];
    }
    EXPECT_EQ(after.flagH, h == '-' ? before.flagH : h == '1') << "flag H";
    EXPECT_EQ(after.flagI, before.flagI) << "flag I";
    EXPECT_EQ(after.flagX, before.flagX) << "flag X";
    EXPECT_EQ(after.flagS, before.flagS) << "flag S";
}

// Runs op from both flag states and checks its result and flags.
void Check(const std::string& label, unsigned expected, const char* nzvc, const std::function<unsigned(CpuState&)>& op,
           char h = '-') {
    for (uint8_t ccr : {uint8_t(0x00), uint8_t(0xFF)}) {
        SCOPED_TRACE(label + (ccr ? ", flags set before" : ", flags clear before"));
        CpuState before;
        before.UnpackCcr(ccr);
        CpuState c = before;
        EXPECT_EQ(op(c), expected);
        ExpectFlags(before, c, nzvc, h);
    }
}

std::string Hex(const char* fmt, int a, int b = 0, int c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

struct BinaryCase8 {
    uint8_t a, b;
    bool in;  // carry or borrow in
    uint8_t result;
    const char* nzvc;
    char h = '-';  // the half carry, Add8's alone
};

// H is the carry out of bit 3, the carry-in included.
TEST(Alu, Add8) {
    // clang-format off
    const BinaryCase8 cases[] = {
        {0x7F, 0x01, false, 0x80, "1010", '1'},  // positive overflow
        {0xFF, 0x01, false, 0x00, "0101", '1'},  // carry out, no overflow
        {0xFF, 0x00, true, 0x00, "0101", '1'},  // the carry-in alone carries out
        {0x00, 0x00, false, 0x00, "0100", '0'},
        {0x80, 0x80, false, 0x00, "0111", '0'},  // negative overflow to zero
        {0x80, 0xFF, false, 0x7F, "0011", '0'},
        {0x7F, 0x00, true, 0x80, "1010", '1'},  // the carry-in alone overflows
        {0x7E, 0x01, true, 0x80, "1010", '1'},
        {0x01, 0x01, false, 0x02, "0000", '0'},
        {0xFF, 0xFF, true, 0xFF, "1001", '1'},  // 511: carry, negative, no overflow
        {0x40, 0x40, false, 0x80, "1010", '0'},
        {0xC0, 0xC0, false, 0x80, "1001", '0'},
        {0x0F, 0x01, false, 0x10, "0000", '1'},  // a half carry, which now sets H
        {0x08, 0x08, false, 0x10, "0000", '1'},
        {0x00, 0xFF, true, 0x00, "0101", '1'},
        {0x07, 0x08, false, 0x0F, "0000", '0'},  // one short of the boundary
        {0x07, 0x08, true, 0x10, "0000", '1'},   // the carry-in crosses it
        {0xF0, 0xF0, false, 0xE0, "1001", '0'},  // a carry out of bit 7 alone
    };
    // clang-format on
    for (const BinaryCase8& k : cases) {
        Check(
            Hex("Add8(%02X, %02X, %u)", k.a, k.b, k.in), k.result, k.nzvc,
            [&](CpuState& c) { return Add8(c, k.a, k.b, k.in); }, k.h);
    }
}

TEST(Alu, Sub8) {
    // clang-format off
    const BinaryCase8 cases[] = {
        {0x00, 0x01, false, 0xFF, "1001"},  // borrow
        {0x80, 0x01, false, 0x7F, "0010"},  // negative minus positive overflows
        {0x00, 0x80, false, 0x80, "1011"},  // NEG of $80
        {0x00, 0x00, false, 0x00, "0100"},  // NEG of $00: no borrow
        {0x7F, 0xFF, false, 0x80, "1011"},
        {0x10, 0x10, false, 0x00, "0100"},
        {0x00, 0x00, true, 0xFF, "1001"},  // the borrow-in alone borrows
        {0x80, 0x00, true, 0x7F, "0010"},  // the borrow-in alone overflows
        {0x01, 0x00, true, 0x00, "0100"},
        {0x7F, 0x80, false, 0xFF, "1011"},
        {0xFF, 0x7F, false, 0x80, "1000"},
        {0x00, 0xFF, true, 0x00, "0101"},  // -256: borrow, zero result
        {0x80, 0x7F, false, 0x01, "0010"},
        {0xFF, 0xFF, true, 0xFF, "1001"},
    };
    // clang-format on
    for (const BinaryCase8& k : cases) {
        Check(Hex("Sub8(%02X, %02X, %u)", k.a, k.b, k.in), k.result, k.nzvc,
              [&](CpuState& c) { return Sub8(c, k.a, k.b, k.in); });
    }
}

TEST(Alu, LogicLeavesCarryAndClearsOverflow) {
    struct Case {
        char op;  // & | ^
        uint8_t a, b, result;
        const char* nzvc;
    };
    // clang-format off
    const Case cases[] = {
        {'&', 0xF0, 0x0F, 0x00, "010-"},
        {'&', 0x80, 0xFF, 0x80, "100-"},
        {'&', 0x7F, 0x3F, 0x3F, "000-"},
        {'|', 0x00, 0x00, 0x00, "010-"},
        {'|', 0x80, 0x01, 0x81, "100-"},
        {'|', 0x10, 0x01, 0x11, "000-"},
        {'^', 0xFF, 0xFF, 0x00, "010-"},
        {'^', 0xFF, 0x00, 0xFF, "100-"},
        {'^', 0xAA, 0x55, 0xFF, "100-"},
        {'^', 0x81, 0x80, 0x01, "000-"},
    };
    // clang-format on
    for (const Case& k : cases) {
        Check(Hex("%02X op %02X", k.a, k.b) + " op=" + k.op, k.result, k.nzvc, [&](CpuState& c) -> unsigned {
            switch (k.op) {
                case '&': return And8(c, k.a, k.b);
                case '|': return Or8(c, k.a, k.b);
                default: return Eor8(c, k.a, k.b);
            }
        });
    }
}

TEST(Alu, Test8AndTest16) {
    // clang-format off
    const struct {
        uint8_t v;
        const char* nzvc;
    } bytes[] = {
        {0x00, "010-"},
        {0x80, "100-"},
        {0x7F, "000-"},
        {0x01, "000-"},
    };
    const struct {
        uint16_t v;
        const char* nzvc;
    } words[] = {
        {0x0000, "010-"},
        {0x8000, "100-"},
        {0x0080, "000-"},  // bit 7 is not the sign of a word
        {0x0100, "000-"},  // a zero low byte is not a zero word
        {0x7FFF, "000-"},
        {0xFFFF, "100-"},
    };
    // clang-format on
    for (const auto& k : bytes) {
        Check(Hex("Test8(%02X)", k.v), 0, k.nzvc, [&](CpuState& c) {
            Test8(c, k.v);
            return 0u;
        });
    }
    for (const auto& k : words) {
        Check(Hex("Test16(%04X)", k.v), 0, k.nzvc, [&](CpuState& c) {
            Test16(c, k.v);
            return 0u;
        });
    }
}

TEST(Alu, IncDec8LeavesCarry) {
    // clang-format off
    const struct {
        uint8_t a;
        int delta;
        uint8_t result;
        const char* nzvc;
    } cases[] = {
        {0x80, -1, 0x7F, "001-"},
        {0x7F, +1, 0x80, "101-"},
        {0x00, -1, 0xFF, "100-"},
        {0xFF, +1, 0x00, "010-"},
        {0x01, -1, 0x00, "010-"},
        {0x81, -1, 0x80, "100-"},
        {0x7E, +1, 0x7F, "000-"},
        {0x80, +1, 0x81, "100-"},  // overflow belongs to the direction: none here
        {0x7F, -1, 0x7E, "000-"},
    };
    // clang-format on
    for (const auto& k : cases) {
        Check(Hex("IncDec8(%02X, %d)", k.a, k.delta), k.result, k.nzvc,
              [&](CpuState& c) { return IncDec8(c, k.a, k.delta); });
    }
}

TEST(Alu, Step16ChangesOnlyZ) {
    // clang-format off
    const struct {
        uint16_t a;
        int delta;
        uint16_t result;
        const char* nzvc;
    } cases[] = {
        {0xFFFF, +1, 0x0000, "-1--"},
        {0x0001, -1, 0x0000, "-1--"},
        {0x0000, -1, 0xFFFF, "-0--"},
        {0x7FFF, +1, 0x8000, "-0--"},
        {0x00FF, +1, 0x0100, "-0--"},
        {0x0100, -1, 0x00FF, "-0--"},
    };
    // clang-format on
    for (const auto& k : cases) {
        Check(Hex("Step16(%04X, %d)", k.a, k.delta), k.result, k.nzvc,
              [&](CpuState& c) { return Step16(c, k.a, k.delta); });
    }
}

TEST(Alu, Shift8) {
    // clang-format off
    const struct {
        uint8_t v;
        int direction;
        unsigned inBit;
        uint8_t result;
        const char* nzvc;
    } cases[] = {
        {0x81, +1, 0, 0x02, "0011"},  // V = N xor C
        {0x01, -1, 0, 0x00, "0111"},
        {0x80, -1, 1, 0xC0, "1010"},  // ASR of $80 keeps the sign
        {0x80, +1, 0, 0x00, "0111"},
        {0x40, +1, 0, 0x80, "1010"},
        {0xC0, +1, 0, 0x80, "1001"},
        {0x00, +1, 1, 0x01, "0000"},  // ROL brings the old C into bit 0
        {0x00, -1, 1, 0x80, "1010"},  // ROR brings it into bit 7
        {0xFF, -1, 1, 0xFF, "1001"},
        {0x02, -1, 0, 0x01, "0000"},
        {0x7F, +1, 1, 0xFF, "1010"},
        {0x80, +1, 1, 0x01, "0011"},
        {0xFE, -1, 0, 0x7F, "0000"},
    };
    // clang-format on
    for (const auto& k : cases) {
        Check(Hex("Shift8(%02X, %d, %u)", k.v, k.direction, int(k.inBit)), k.result, k.nzvc,
              [&](CpuState& c) { return Shift8(c, k.v, k.direction, k.inBit); });
    }
}

TEST(Alu, Shift16) {
    // clang-format off
    const struct {
        uint16_t v;
        int direction;
        uint16_t result;
        const char* nzvc;
    } cases[] = {
        {0x8000, +1, 0x0000, "0111"},
        {0x0001, -1, 0x0000, "0111"},
        {0x4000, +1, 0x8000, "1010"},
        {0x0080, +1, 0x0100, "0000"},  // bit 7 crosses into the high byte
        {0x0100, -1, 0x0080, "0000"},  // and bit 8 into the low byte
        {0x8001, -1, 0x4000, "0011"},  // the vacated bit is 0
        {0xC000, +1, 0x8000, "1001"},
        {0xFFFF, -1, 0x7FFF, "0011"},
        {0xFFFF, +1, 0xFFFE, "1001"},
    };
    // clang-format on
    for (const auto& k : cases) {
        Check(Hex("Shift16(%04X, %d)", k.v, k.direction), k.result, k.nzvc,
              [&](CpuState& c) { return Shift16(c, k.v, k.direction); });
    }
}

struct BinaryCase16 {
    uint16_t a, b, result;
    const char* nzvc;
};

TEST(Alu, Add16) {
    // clang-format off
    const BinaryCase16 cases[] = {
        {0x8000, 0x8000, 0x0000, "0111"},
        {0x7FFF, 0x0001, 0x8000, "1010"},
        {0xFFFF, 0x0001, 0x0000, "0101"},
        {0x00FF, 0x0001, 0x0100, "0000"},  // the carry crosses the byte boundary
        {0x1234, 0x4321, 0x5555, "0000"},
        {0xFFFF, 0xFFFF, 0xFFFE, "1001"},
        {0x8000, 0xFFFF, 0x7FFF, "0011"},
        {0x0000, 0x0000, 0x0000, "0100"},
    };
    // clang-format on
    for (const BinaryCase16& k : cases) {
        Check(Hex("Add16(%04X, %04X)", k.a, k.b), k.result, k.nzvc, [&](CpuState& c) { return Add16(c, k.a, k.b); });
    }
}

TEST(Alu, Sub16) {
    // clang-format off
    const BinaryCase16 cases[] = {
        {0x0000, 0x0001, 0xFFFF, "1001"},
        {0x7FFF, 0x8000, 0xFFFF, "1011"},  // CPX #$8000 with X = $7FFF
        {0x8000, 0x0001, 0x7FFF, "0010"},
        {0x1234, 0x1234, 0x0000, "0100"},
        {0x0100, 0x0001, 0x00FF, "0000"},  // the borrow crosses the byte boundary
        {0x0000, 0x8000, 0x8000, "1011"},
        {0xFFFF, 0x7FFF, 0x8000, "1000"},
        {0x0100, 0x0000, 0x0100, "0000"},
    };
    // clang-format on
    for (const BinaryCase16& k : cases) {
        Check(Hex("Sub16(%04X, %04X)", k.a, k.b), k.result, k.nzvc, [&](CpuState& c) { return Sub16(c, k.a, k.b); });
    }
}

}  // namespace
