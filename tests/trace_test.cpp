// Trace lines and the trace window's text with its trimming.
#include "run/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "core/machine.h"

namespace {

TEST(FormatTraceLine, ProgramCounterTabInstructionCrLf) {
    const struct {
        uint16_t pc;
        std::initializer_list<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {0xE000, {0x86, 0x41}, "e000\tldaa\t#41\r\n"},
        {0x0005, {0x01}, "0005\tnop\t\r\n"},  // leading zeros; no operand: the tab runs into CR LF
        {0xABCD, {0x18, 0xDF, 0x40}, "abcd\tsty\t40\r\n"},
        {0xE000, {0x20, 0xFE}, "e000\tbra\te000\r\n"},
        {0x8009, {0x12, 0x40, 0x01, 0x01}, "8009\tbrset\t40 01 01\r\n"},  // direct bit forms show their operands
        {0x800E, {0x15, 0x40, 0x01}, "800e\tbclr\t40 01\r\n"},
        {0xFFFF, {0xCE}, "ffff\tldx\t#0000\r\n"},  // operand bytes from $0000 on
    };
    for (const auto& c : cases) {
        Machine m;
        uint16_t a = c.pc;
        for (uint8_t b : c.bytes) m.memory.data[a++] = b;
        m.cpu.PC = c.pc;
        EXPECT_EQ(FormatTraceLine(m), c.line);
    }
}

std::string Filler(std::size_t length, char first) {
    std::string s(length, '.');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>(first + i % 26);
    return s;
}

TEST(TraceText, KeepsEverythingBelow8192Characters) {
    TraceText trace;
    const std::string text = Filler(8191, 'a');
    EXPECT_FALSE(trace.AppendTraceText(text));
    EXPECT_EQ(trace.text(), text);
}

TEST(TraceText, ReachingTheLimitDropsTheFirst4097Characters) {
    TraceText trace;
    const std::string before = Filler(8191, 'a');
    trace.AppendTraceText(before);
    EXPECT_TRUE(trace.AppendTraceText("XY"));
    EXPECT_EQ(trace.text(), (before + "XY").substr(4097));
    EXPECT_EQ(trace.text().size(), 8193u - 4097u);

    // Appending goes on at the end of what is left.
    EXPECT_FALSE(trace.AppendTraceText("Z"));
    EXPECT_EQ(trace.text(), (before + "XYZ").substr(4097));
}

TEST(TraceText, ExactlyAtTheLimitInOneAppend) {
    TraceText trace;
    const std::string text = Filler(8192, 'a');
    EXPECT_TRUE(trace.AppendTraceText(text));
    EXPECT_EQ(trace.text(), text.substr(4097));
}

// One cut per append, however long the append was: what is left over the
// limit goes at the next append.
TEST(TraceText, AVeryLongAppendIsCutOnce) {
    TraceText trace;
    const std::string text = Filler(20000, 'a');
    EXPECT_TRUE(trace.AppendTraceText(text));
    EXPECT_EQ(trace.text(), text.substr(4097));
    EXPECT_TRUE(trace.AppendTraceText("!"));
    EXPECT_EQ(trace.text(), (text + "!").substr(2 * 4097));
}

// A long traced run: the text always ends with the newest line, stays below
// the limit, and loses exactly 4097 characters at each cut.
TEST(TraceText, ALongRunOfLinesKeepsTheNewestTail) {
    TraceText trace;
    std::string all;
    int cuts = 0;
    for (unsigned pc = 0; pc < 3000; ++pc) {
        char line[32];
        std::snprintf(line, sizeof line, "%04x\tnop\t\r\n", pc);
        all += line;
        if (trace.AppendTraceText(line)) ++cuts;
        ASSERT_LT(trace.text().size(), 8192u);
        ASSERT_EQ(trace.text(), all.substr(all.size() - trace.text().size()));
    }
    EXPECT_GT(cuts, 1);
    EXPECT_EQ(trace.text().size(), all.size() - cuts * 4097u);
}

TEST(TraceText, ClearEmptiesAndTheNextLineComesFirst) {
    TraceText trace;
    trace.AppendTraceText(Filler(5000, 'a'));
    trace.Clear();
    EXPECT_EQ(trace.text(), "");
    trace.AppendTraceText("e000\tnop\t\r\n");
    EXPECT_EQ(trace.text(), "e000\tnop\t\r\n");
}

}  // namespace
