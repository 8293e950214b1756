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

const DebugInfo& Counter() {
    static const DebugInfo info = *DebugInfo::FromElfFile(std::string(ZENTREL_TEST_PROGRAM_DIR) + "/dap_counter.elf");
    return info;
}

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
    m->cpu.X = 0x0001;
    m->cpu.SetA(0x42);
    Write16(*m, 0x2000, 0x0001);  // count; never, right after it, stays unwritten
    Write8(*m, kLcdBase, 'H');
    Write8(*m, kRegSccr2, 0x0C);
    ASSERT_EQ(m->execStatus, 0u);
    const EvaluateCase& c = GetParam();
    const Evaluation e = Evaluate(*m, &Counter(), c.text);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(m->execStatus, 0u);  // no read of an unwritten byte was reported
}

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
        EvaluateCase{"unclosed", "[x+1", "", "'[' without its ']'"},
        EvaluateCase{"empty", "[]", "", "nothing to evaluate"},
        EvaluateCase{"unknown", "nosuchname", "", "unknown symbol 'nosuchname'"}),
    test_support::CaseName{});

TEST(Evaluate, LcdIsThePanelsText) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    Write8(*m, kLcdBase, 'H');
    Write8(*m, kLcdBase + 1, 0xC1);  // no printable character: a space
    const std::string text = Evaluate(*m, nullptr, "lcd").result;
    EXPECT_EQ(text.substr(0, 21), "H" + std::string(19, ' ') + "\n");
    EXPECT_EQ(text.size(), 210u);
    EXPECT_EQ(LcdText(*m, "\r\n").size(), 220u);
}

}  // namespace
