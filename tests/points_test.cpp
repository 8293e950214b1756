#include "run/points.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/test_support.h"

namespace {

TEST(AddressTextTest, ReadsLikeHexFormattedInput) {
    struct Case {
        const char* text;
        uint16_t initial;
        std::optional<uint16_t> expected;
    };
    const Case cases[] = {
        {"8a", 0, 0x008A},
        {"FFFF", 0, 0xFFFF},
        {"  12", 0, 0x0012},
        {"0x1f", 0, 0x001F},
        {"12zz", 0, 0x0012},
        {"", 0x8000, 0x8000},
        {"zz", 0x1234, 0x1234},
        {"+ff", 0, 0x00FF},
        {"0", 0x8000, 0x0000},
        {"-0", 5, 0x0000},
        // Numbers that are no address must never reach the attribute map.
        {"-1", 0, std::nullopt},
        {"-ff", 0, std::nullopt},
        {"10000", 0, std::nullopt},
        {"ffffffffffffffffffff", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAddressText(c.text, c.initial), c.expected);
    }
    EXPECT_EQ(AddressText(0), "0");
    EXPECT_EQ(AddressText(0x8A), "8a");
}

class PointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PowerOn(m, MemoryConfig{});
        for (uint16_t a = 0x8000; a < 0x8100; ++a) m.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
        m.memory.attributes[0x0000] |= ATTR_CODE;
        m.memory.attributes[0x00FF] |= ATTR_CODE;
    }
    Machine m;
    test_support::RecordingHost host;
};

TEST_F(PointsTest, BreakpointsNeedCodeAndListInAddressOrder) {
    EXPECT_TRUE(SetBreakpoint(m, host, 0x8000));
    EXPECT_TRUE(SetBreakpoint(m, host, 0x8000));
    EXPECT_TRUE(SetBreakpoint(m, host, 0x0000));
    EXPECT_TRUE(SetBreakpoint(m, host, 0x00FF));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(SetBreakpoint(m, host, 0x7000));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], NoCodeBox());
    EXPECT_EQ(host.boxes[0].text, "No code\non this address");
    EXPECT_EQ(m.memory.attributes[0x7000] & ATTR_BREAK, 0);
    EXPECT_EQ(PointList(m, ATTR_BREAK), (std::vector<std::string>{"0000", "00ff", "8000"}));
    ClearPoint(m, ATTR_BREAK, 0x00FF);
    EXPECT_EQ(PointList(m, ATTR_BREAK), (std::vector<std::string>{"0000", "8000"}));
}

TEST_F(PointsTest, WatchpointsNeedAMappedAddressAndClearAllKeepsTheOtherKind) {
    // RAM, ROM, I/O, loaded or not.
    for (uint16_t a : {0x0040, 0x9000, 0x102F, 0x8000}) EXPECT_TRUE(SetWatchpoint(m, host, a)) << a;
    MemoryConfig holes;
    holes.ramMask = 0x0001;
    Machine unmapped;
    PowerOn(unmapped, holes);
    EXPECT_FALSE(SetWatchpoint(unmapped, host, 0x5000));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], InvalidAddressBox());
    EXPECT_EQ(unmapped.memory.attributes[0x5000], 0);

    SetBreakpoint(m, host, 0x8000);
    ClearAllPoints(m, ATTR_WATCH);
    EXPECT_TRUE(PointList(m, ATTR_WATCH).empty());
    EXPECT_EQ(PointList(m, ATTR_BREAK), (std::vector<std::string>{"8000"}));
    EXPECT_EQ(m.memory.attributes[0x8000] & (ATTR_CODE | ATTR_INIT | ATTR_ROM), ATTR_CODE | ATTR_INIT | ATTR_ROM);
}

}  // namespace
