#include "run/points.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/point_table.h"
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
    PointTable points{m};
    test_support::RecordingHost host;
};

TEST_F(PointsTest, BreakpointsNeedCodeAndListInAddressOrder) {
    EXPECT_TRUE(points.Add(PointKind::Breakpoint, 0x8000, "", host));
    EXPECT_EQ(points.Add(PointKind::Breakpoint, 0x8000, "", host), points.Add(PointKind::Breakpoint, 0x8000, "", host));
    EXPECT_TRUE(points.Add(PointKind::Breakpoint, 0x0000, "", host));
    EXPECT_TRUE(points.Add(PointKind::Breakpoint, 0x00FF, "", host));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(points.Add(PointKind::Breakpoint, 0x7000, "", host));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], NoCodeBox());
    EXPECT_EQ(host.boxes[0].text, "No code\non this address");
    EXPECT_EQ(m.memory.attributes[0x7000] & ATTR_BREAK, 0);
    EXPECT_EQ(points.List(PointKind::Breakpoint), (std::vector<std::string>{"0000", "00ff", "8000"}));
    EXPECT_EQ(points.All().size(), 3u);
    points.RemoveAt(PointKind::Breakpoint, 0x00FF);
    EXPECT_EQ(points.List(PointKind::Breakpoint), (std::vector<std::string>{"0000", "8000"}));
    EXPECT_EQ(m.memory.attributes[0x00FF] & ATTR_BREAK, 0);
}

TEST_F(PointsTest, WatchpointsNeedAMappedAddressAndClearAllKeepsTheOtherKind) {
    // RAM, ROM, I/O, loaded or not.
    for (uint16_t a : {0x0040, 0x9000, 0x102F, 0x8000})
        EXPECT_TRUE(points.Add(PointKind::Watchpoint, a, "", host)) << a;
    MemoryConfig holes;
    holes.ramMask = 0x0001;
    Machine unmapped;
    PowerOn(unmapped, holes);
    PointTable unmappedPoints(unmapped);
    EXPECT_FALSE(unmappedPoints.Add(PointKind::Watchpoint, 0x5000, "", host));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], InvalidAddressBox());
    EXPECT_EQ(unmapped.memory.attributes[0x5000], 0);

    points.Add(PointKind::Breakpoint, 0x8000, "", host);
    points.Clear(PointKind::Watchpoint);
    EXPECT_TRUE(points.List(PointKind::Watchpoint).empty());
    EXPECT_EQ(points.List(PointKind::Breakpoint), (std::vector<std::string>{"8000"}));
    EXPECT_EQ(m.memory.attributes[0x8000] & (ATTR_CODE | ATTR_INIT | ATTR_ROM), ATTR_CODE | ATTR_INIT | ATTR_ROM);
}

// The bits are the table's cache: two points at one address keep the bit
// until both are gone, a disabled point keeps its record but not its bit,
// and bits set from outside (a recalled snapshot) become points.
TEST_F(PointsTest, TheAttributeBitsFollowTheEnabledPoints) {
    const std::optional<int> loop = points.Add(PointKind::Breakpoint, 0x8010, "loop", host);
    ASSERT_TRUE(loop);
    EXPECT_EQ(points.Find(*loop)->location, "loop");
    EXPECT_EQ(points.Find(*points.Add(PointKind::Watchpoint, 0x8010, "", host))->location, "8010");
    EXPECT_EQ(m.memory.attributes[0x8010] & (ATTR_BREAK | ATTR_WATCH), ATTR_BREAK | ATTR_WATCH);
    ASSERT_TRUE(points.Enable(*loop, false));
    EXPECT_EQ(m.memory.attributes[0x8010] & ATTR_BREAK, 0);
    EXPECT_FALSE(points.Has(PointKind::Breakpoint, 0x8010));
    EXPECT_TRUE(points.List(PointKind::Breakpoint).empty());
    ASSERT_TRUE(points.Enable(*loop, true));
    EXPECT_EQ(m.memory.attributes[0x8010] & ATTR_BREAK, ATTR_BREAK);

    m.memory.attributes[0x8010] &= uint8_t(~ATTR_WATCH);
    m.memory.attributes[0x8020] |= ATTR_BREAK;
    points.Adopt();
    EXPECT_EQ(points.List(PointKind::Breakpoint), (std::vector<std::string>{"8010", "8020"}));
    EXPECT_TRUE(points.List(PointKind::Watchpoint).empty());
    EXPECT_EQ(points.Find(*loop)->location, "loop");
    EXPECT_TRUE(points.Remove(*loop));
    EXPECT_FALSE(points.Remove(*loop));
    EXPECT_EQ(m.memory.attributes[0x8010] & ATTR_BREAK, 0);
}

}  // namespace

namespace {

// The step's watched accesses against the points: a word's second byte
// counts, a kind no point there asks for does not, and a watched byte the
// table knows nothing of stops as every watched byte did.
TEST(PointTableWatchTest, StopsForTheKindsOfAccessItsPointsAskFor) {
    Machine m;
    PowerOn(m, MemoryConfig{});
    test_support::RecordingHost host;
    PointTable points(m);
    ASSERT_TRUE(points.Add(PointKind::Watchpoint, 0x2001, "", host, kWatchWrite));
    m.memory.attributes[0x3000] |= ATTR_WATCH;  // set from outside the table
    struct Case {
        Machine::WatchHit hit;
        bool stops;
    };
    for (const Case& c : {Case{{0x2001, kWatchWrite}, true}, Case{{0x2001, kWatchRead}, false},
                          Case{{0x2000, kWatchWrite | kWatchWord}, true},
                          Case{{0x2000, kWatchRead | kWatchWord}, false}, Case{{0x3000, kWatchRead}, true}}) {
        m.watchHits[0] = c.hit;
        m.watchHitCount = 1;
        EXPECT_EQ(points.Judge(m, ST_WATCHPOINT) != 0, c.stops) << c.hit.address << " " << int(c.hit.kind);
    }
}

}  // namespace

namespace {

// Settings are checked before they are taken, a point with settings is
// never the plain one at its address, and a word watchpoint marks and
// answers for both its bytes.
TEST(PointTableSettingsTest, RefusesBadSettingsAndKeepsEachPointApart) {
    Machine m;
    PowerOn(m, MemoryConfig{});
    m.memory.attributes[0x8010] |= ATTR_CODE | ATTR_INIT;
    test_support::RecordingHost host;
    PointTable points(m);
    const std::optional<int> plain = points.Add(PointKind::Breakpoint, 0x8010, "", host);
    std::string refusal;
    const std::optional<int> thinking =
        points.Add(PointKind::Breakpoint, 0x8010, "", PointSettings{"a == 1", "", "", false}, nullptr, host, &refusal);
    ASSERT_TRUE(plain && thinking);
    EXPECT_NE(*plain, *thinking);
    EXPECT_FALSE(
        points.Add(PointKind::Breakpoint, 0x8010, "", PointSettings{"a ==", "", "", false}, nullptr, host, &refusal));
    EXPECT_EQ(refusal, "condition: column 5: an operand expected");
    EXPECT_EQ(points.Configure(*thinking, PointSettings{"", "often", "", false}, nullptr),
              "hit condition: column 1: a hit condition is N, >= N, > N, <= N, < N, == N or % N, with N a decimal "
              "count");
    EXPECT_EQ(points.Find(*thinking)->condition, "a == 1");  // the old settings stay
    EXPECT_EQ(points.Configure(*thinking, PointSettings{"", "", "x={x", false}, nullptr),
              "log message: column 3: '{' without its '}'");
    EXPECT_EQ(points.All().size(), 2u);

    const std::optional<int> word = points.Add(PointKind::Watchpoint, 0x2000, "", host, kWatchWrite, 2);
    ASSERT_TRUE(word);
    EXPECT_TRUE(m.memory.attributes[0x2001] & ATTR_WATCH);
    m.watchHits[0] = {0x2001, kWatchWrite};
    m.watchHitCount = 1;
    EXPECT_EQ(points.Judge(m, ST_WATCHPOINT), ST_WATCHPOINT);
    EXPECT_EQ(points.Find(*word)->hits, 1u);
    ASSERT_TRUE(points.Enable(*word, false));
    EXPECT_FALSE(m.memory.attributes[0x2001] & ATTR_WATCH);
    points.ResetHits();
    EXPECT_EQ(points.Find(*word)->hits, 0u);
    ASSERT_TRUE(points.Remove(*word));
    EXPECT_FALSE(m.memory.attributes[0x2000] & ATTR_WATCH);
}

}  // namespace
