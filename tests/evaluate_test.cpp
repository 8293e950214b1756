// The debugger's expressions against one machine state: registers, numbers,
// symbols, words, indirect bytes, I/O registers through Peek, and the
// refusals.
#include "run/evaluate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "core/checked_access.h"
#include "debuginfo/debug_info.h"
#include "test_support.h"

namespace {

// Runs debugger expressions against machines whose registers and memory are set by hand, and
// compares the displayed text, the bare value or the refusal. Evaluate yields formatted text,
// Expression is compiled first and then evaluated to a number, and HitCondition turns a hit count
// into a decision to stop. Evaluation must also leave execStatus at 0, because looking at the
// machine may not raise a report. The symbols count ($2000) and never ($2002) come from an ELF
// file that is read once, at the first call, and then shared read-only.
const DebugInfo& Counter() {
    static const DebugInfo info = *DebugInfo::FromElfFile(std::string(ZENTREL_TEST_PROGRAM_DIR) + "/dap_counter.elf");
    return info;
}

// Both strings are compared in each case, so an accepted expression must leave the error empty and
// a refused one must leave the result empty.
struct EvaluateCase {
    std::string name;
    std::string text;
    std::string result;  // empty: refused
    std::string error = {};
};

class EvaluateTest : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(EvaluateTest, GivesTheResultOrTheRefusal) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    // With X at 1, [x+1fff] lands on $2000 and count-x on $1fff.
    m->cpu.X = 0x0001;
    // Only A is set; B is still 0 from power-on, which is why $d shows $4200.
    m->cpu.SetA(0x42);
    // The high byte $00 goes to $2000 and the low byte $01 to $2001, so count alone shows $00
    // while count:2 shows $0001.
    Write16(*m, 0x2000, 0x0001);  // count; never, right after it, stays unwritten
    Write8(*m, kLcdBase, 'H');
    Write8(*m, kRegSccr2, 0x0C);
    // A report left by the setup itself would make the last check of this test meaningless.
    ASSERT_EQ(m->execStatus, 0u);
    const EvaluateCase& c = GetParam();
    const Evaluation e = Evaluate(*m, &Counter(), c.text);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(m->execStatus, 0u);  // no read of an unwritten byte was reported
}

// Digits without a prefix are hexadecimal. A byte with no value shows as '..' and is no refusal,
// so its error stays empty; for a word one such byte is enough: [2001]:2 covers $2001, which is
// written, and $2002, which is not.
INSTANTIATE_TEST_SUITE_P(
    Expressions, EvaluateTest,
    ::testing::Values(
        EvaluateCase{"register", "x", "$0001 (1)"}, EvaluateCase{"byte_register", "a", "$42 (66)"},
        EvaluateCase{"dollar_register", "$d", "$4200 (16896)"}, EvaluateCase{"c_hex", "0x10", "$0010 (16)"},
        EvaluateCase{"symbol", "count", "$2000: $00"}, EvaluateCase{"word", "count:2", "$2000: $0001"},
        EvaluateCase{"symbol_plus", "count+1", "$2001: $01"}, EvaluateCase{"indirect", "[x+1fff]", "$2000: $00"},
        EvaluateCase{"unwritten", "never", "$2002: .."}, EvaluateCase{"unwritten_word", "[2001]:2", "$2001: .."},
        // The I/O registers give what a read would, with no side effect.
        EvaluateCase{"io_status", "[102e]", "$102e: $80"}, EvaluateCase{"io_stored", "[102d]", "$102d: $0c"},
        EvaluateCase{"io_nothing", "[1000]", "$1000: .."}, EvaluateCase{"difference", "count-x", "$1fff: .."},
        EvaluateCase{"unclosed", "[x+1", "", "column 1: '[' without its ']'"},
        EvaluateCase{"empty", "[]", "", "column 1: nothing to evaluate"},
        EvaluateCase{"unknown", "nosuchname", "", "column 1: unknown symbol 'nosuchname'"}),
    test_support::CaseName{});

// The language itself against one machine state: A=$42, B=$07, X=$0001,
// count=$0001 at $2000, never unwritten at $2002, C and Z set.
struct ValueCase {
    std::string name;
    std::string text;
    // Compared only when error is empty; cases that expect an error leave it at 0.
    uint64_t value = 0;
    std::string error = {};  // at evaluation, or at compilation with its column
};

class ExpressionTest : public ::testing::TestWithParam<ValueCase> {};

// An error can come from either stage. An empty Expression means compilation failed, and the test
// ends there, with nothing to evaluate; a case that expected a value fails at that comparison,
// since its expected error is empty. Otherwise the error comes from Evaluate.
TEST_P(ExpressionTest, GivesTheValueOrWhyNot) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    m->cpu.SetA(0x42);
    // A and B together make D, so the word_register case reads $4207.
    m->cpu.SetB(0x07);
    m->cpu.X = 0x0001;
    m->cpu.UnpackCcr(0x05);  // Z and C
    Write16(*m, 0x2000, 0x0001);
    const ValueCase& c = GetParam();
    ExpressionError error;
    const Expression e = Expression::Compile(c.text, &Counter(), &error);
    if (e.Empty()) {
        EXPECT_EQ(error.Text(), c.error);
        return;
    }
    const Expression::Value v = e.Evaluate(*m);
    EXPECT_EQ(v.error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(v.value, c.value);
    }
    // Holds for [never] too: the missing byte is told through v.error, not through the machine's
    // status.
    EXPECT_EQ(m->execStatus, 0u);
}

// Several cases tell one grouping from another: 1 << 2 + 1 is 1 << 3 = 8, not 5, and a & 0f == 2
// compares first, giving a & 0 = 0, where the other grouping would give 1. The text 10000 is
// hexadecimal, one more than $FFFF. Columns count from 1, and a missing operand is placed just
// past the end: column 5 for the four characters of 'x =='.
INSTANTIATE_TEST_SUITE_P(Language, ExpressionTest,
                         ::testing::Values(
                             // Names: a register first, then a symbol, then hexadecimal.
                             ValueCase{"register", "A", 0x42}, ValueCase{"dollar_register", "$x", 1},
                             ValueCase{"word_register", "d", 0x4207}, ValueCase{"bare_hex", "C", 0x0C},
                             ValueCase{"c_hex", "0xA", 0x0A}, ValueCase{"decimal", "0d123", 123},
                             ValueCase{"binary", "%1010", 10}, ValueCase{"character", "'a'", 0x61},
                             ValueCase{"symbol", "count", 0x2000}, ValueCase{"symbol_plus", "count+2", 0x2002},
                             ValueCase{"flag_set", "CCR.Z", 1}, ValueCase{"flag_clear", "ccr.n", 0},
                             ValueCase{"byte", "[count+1]", 1}, ValueCase{"word", "[count]:2", 1},
                             // C's precedence and 16-bit unsigned arithmetic.
                             ValueCase{"precedence", "1 + 2 * 3", 7}, ValueCase{"parentheses", "(1 + 2) * 3", 9},
                             ValueCase{"shift_below_add", "1 << 2 + 1", 8},
                             ValueCase{"and_below_compare", "a & 0f == 2", 0}, ValueCase{"wraps", "0 - 1", 0xFFFF},
                             ValueCase{"unsigned_compare", "0 - 1 > 0", 1}, ValueCase{"negate", "-x", 0xFFFF},
                             ValueCase{"complement", "~0", 0xFFFF}, ValueCase{"not", "!a", 0},
                             ValueCase{"logical", "x == 1 && b != 0 || 0", 1}, ValueCase{"remainder", "0d10 % 3", 1},
                             ValueCase{"division", "a / 2", 0x21},
                             // && and || stop at what decides them, so a guard protects a read.
                             ValueCase{"guarded_read", "x == 2 && [never]", 0},
                             ValueCase{"unwritten", "[never] == 0", 0, "the byte at $2002 holds no value"},
                             ValueCase{"division_by_zero", "a / (x - 1)", 0, "division by zero"},
                             ValueCase{"too_large", "10000", 0, "column 1: 10000 does not fit in 16 bits"},
                             ValueCase{"missing_operand", "x ==", 0, "column 5: an operand expected"},
                             ValueCase{"single_equals", "x = 1", 0, "column 3: '=' compares nothing: == is equality"},
                             ValueCase{"unclosed", "(x + 1", 0, "column 1: '(' without its ')'"},
                             ValueCase{"no_flag", "CCR.Q", 0, "column 1: no flag Q in the CCR"},
                             ValueCase{"unknown", "cout + 1", 0, "column 1: unknown symbol 'cout'"}),
                         test_support::CaseName{});

// A bare number stops at that hit alone, % 2 at multiples of 2, and the comparisons at each hit
// for which they hold.
TEST(HitCondition, ReadsVsCodesForms) {
    const struct {
        const char* text;
        std::vector<bool> stops;  // at hits 1 to 6
    } cases[] = {{"3", {false, false, true, false, false, false}},
                 {">= 5", {false, false, false, false, true, true}},
                 {"% 2", {false, true, false, true, false, true}},
                 {"< 3", {true, true, false, false, false, false}}};
    for (const auto& c : cases) {
        const std::optional<HitCondition> h = HitCondition::Parse(c.text, nullptr);
        ASSERT_TRUE(h) << c.text;
        for (uint64_t hits = 1; hits <= 6; ++hits)
            EXPECT_EQ(h->Stops(hits), c.stops[hits - 1]) << c.text << " " << hits;
    }
    ExpressionError error;
    // No hit count is a multiple of 0, so this is refused at parsing instead of dividing by zero
    // later.
    EXPECT_FALSE(HitCondition::Parse("% 0", &error));
    // The error object is reused, so the column checked below belongs to this text.
    EXPECT_FALSE(HitCondition::Parse("x", &error));
    EXPECT_EQ(error.column, 1);
}

TEST(Evaluate, LcdIsThePanelsText) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    Write8(*m, kLcdBase, 'H');
    Write8(*m, kLcdBase + 1, 0xC1);  // no printable character: a space
    // No debug info is passed: lcd has to work without symbols.
    const std::string text = Evaluate(*m, nullptr, "lcd").result;
    EXPECT_EQ(text.substr(0, 21), "H" + std::string(19, ' ') + "\n");
    // Ten lines of 20 characters, each with its line end, the last included: 10 * 21 = 210, and 10
    // * 22 = 220 with the two-character line end below.
    EXPECT_EQ(text.size(), 210u);
    EXPECT_EQ(LcdText(*m, "\r\n").size(), 220u);
}

}  // namespace
