// The S-record loader: which records load, where the load ends, which byte
// it refuses, and the boxes that report a failure. The record texts are the
// point here, so they are written out rather than assembled.
#include "run/s19_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::RecordingHost;

// An S1 line with a correct checksum, without its line end.
std::string S1(uint16_t address, std::initializer_list<uint8_t> bytes) {
    const unsigned count = unsigned(bytes.size()) + 3;
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%04X", count, address);
    std::string line = std::string("S1") + text;
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
    return line + text;
}

const std::string kHeader = "S00F000068656C6C6F202020202000003C";  // objcopy's module name record
const std::string kEnd = "S9030000FC";

// A board with the default map: RAM $0000-$0FFF and $2000-$7FFF, I/O at
// $1000, ROM $8000-$FFFF.
std::unique_ptr<Machine> DefaultBoard() {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    return m;
}

struct Placed {
    uint32_t address;
    int value;  // -1: not loaded
};

struct LoadCase {
    const char* name;
    std::string text;
    int32_t result;
    std::vector<Placed> expect;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class S19Load : public testing::TestWithParam<LoadCase> {};

TEST_P(S19Load, PlacesTheBytesAndEndsWhereItShould) {
    const LoadCase& c = GetParam();
    auto m = DefaultBoard();
    std::istringstream in(c.text);
    EXPECT_EQ(ReadS19Records(*m, in), c.result);
    for (const Placed& p : c.expect) {
        const uint8_t attr = m->memory.attributes[p.address];
        if (p.value < 0) {
            EXPECT_EQ(attr & (ATTR_CODE | ATTR_INIT), 0) << std::hex << "at $" << p.address;
            EXPECT_EQ(m->memory.data[p.address], 0) << std::hex << "at $" << p.address;
        } else {
            EXPECT_EQ(attr & (ATTR_CODE | ATTR_INIT), ATTR_CODE | ATTR_INIT) << std::hex << "at $" << p.address;
            EXPECT_EQ(m->memory.data[p.address], p.value) << std::hex << "at $" << p.address;
        }
    }
}

const std::string kA = S1(0x8000, {0x11, 0x22});
const std::string kB = S1(0x8010, {0x33});

INSTANTIATE_TEST_SUITE_P(
    Records, S19Load,
    testing::Values(
        LoadCase{"HeaderIsSkipped",
                 kHeader + "\n" + kA + "\n" + kEnd + "\n",
                 kLoadComplete,
                 {{0x8000, 0x11}, {0x8001, 0x22}}},
        LoadCase{"S9EndsTheLoad", kA + "\n" + kEnd + "\n" + kB + "\n", kLoadComplete, {{0x8000, 0x11}, {0x8010, -1}}},
        LoadCase{"S5EndsTheLoad", kA + "\nS5030001FB\n" + kB + "\n", kLoadComplete, {{0x8000, 0x11}, {0x8010, -1}}},
        LoadCase{"BlankAndWhiteSpaceLinesAreSkipped",
                 kA + "\n\n  \t\n\r\n" + kB + "\n",
                 kLoadComplete,
                 {{0x8001, 0x22}, {0x8010, 0x33}}},
        LoadCase{"DosLineEnds",
                 kHeader + "\r\n" + kA + "\r\n" + kB + "\r\n" + kEnd + "\r\n",
                 kLoadComplete,
                 {{0x8001, 0x22}, {0x8010, 0x33}}},
        LoadCase{"CountThreeLoadsNothingAndGoesOn",
                 "S1038000FF\n" + kB + "\n",
                 kLoadComplete,
                 {{0x8000, -1}, {0x8010, 0x33}}},
        LoadCase{"LastLineWithoutLineFeed", kA + "\n" + kB, kLoadComplete, {{0x8000, 0x11}, {0x8010, 0x33}}},
        LoadCase{"WrongChecksumStillLoads", "S10580001122FF\n", kLoadComplete, {{0x8001, 0x22}}},
        LoadCase{"LowerCaseDigits", "S1058a0fabcd00\n", kLoadComplete, {{0x8a0f, 0xab}, {0x8a10, 0xcd}}},
        LoadCase{
            "FieldsReadAsFormattedInput", "S1 05 8000 AA BB 00\n", kLoadComplete, {{0x8000, 0xaa}, {0x8001, 0xbb}}},
        LoadCase{"LineThatIsNoRecordEndsSilently",
                 kA + "\n:10000000\n" + kB + "\n",
                 kLoadComplete,
                 {{0x8000, 0x11}, {0x8010, -1}}},
        // Refused addresses: the earlier bytes stay, nothing later is read.
        LoadCase{"RamIsRefused",
                 kA + "\n" + S1(0x0100, {1}) + "\n" + kB + "\n",
                 0x0100,
                 {{0x8000, 0x11}, {0x0100, -1}, {0x8010, -1}}},
        LoadCase{"RecordAcrossIntoRomFailsAtItsFirstByte",
                 S1(0x7FFE, {1, 2, 3, 4}) + "\n",
                 0x7FFE,
                 {{0x7FFE, -1}, {0x8000, -1}, {0x8001, -1}}},
        LoadCase{"IoBlockIsRefused", S1(0x1000, {1}) + "\n", 0x1000, {{0x1000, -1}}},
        // Past $FFFF the load stops at the first byte beyond the image and
        // names it by its full address; nothing wraps to $0000.
        LoadCase{"PastTheTopStopsThere",
                 S1(0xFFFE, {1, 2, 3, 4}) + "\n" + kB + "\n",
                 0x10000,
                 {{0xFFFE, 1}, {0xFFFF, 2}, {0x0000, -1}, {0x0001, -1}, {0x8010, -1}}},
        // A record shorter than its count stops at the first missing byte.
        LoadCase{"ShortRecordStopsAtTheMissingByte",
                 "S10880001122\n" + kB + "\n",
                 0x8002,
                 {{0x8000, 0x11}, {0x8001, 0x22}, {0x8002, -1}, {0x8010, -1}}},
        LoadCase{"HalfAByteIsNoByte", "S1058000AAB\n", 0x8001, {{0x8000, 0xaa}, {0x8001, -1}}},
        LoadCase{"ShortLastRecordAtEndOfFile", "S10580001", 0x8000, {{0x8000, -1}}}),
    test_support::CaseName());

TEST(S19Loader, LoadedBytesKeepTheirOtherAttributes) {
    auto m = DefaultBoard();
    m->memory.attributes[0x8001] |= ATTR_BREAK;
    std::istringstream in(kA + "\n");
    ASSERT_EQ(ReadS19Records(*m, in), kLoadComplete);
    EXPECT_EQ(m->memory.attributes[0x8000], ATTR_ROM | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m->memory.attributes[0x8001], ATTR_ROM | ATTR_BREAK | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m->memory.attributes[0x8002], ATTR_ROM);
}

TEST(S19Loader, ARomAndRamBlockTakesLoadedBytes) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, 0x0001, 0x0001, 0x8000, 0x7FFF);
    std::istringstream in(S1(0x0200, {0x42}) + "\n");
    EXPECT_EQ(ReadS19Records(*m, in), kLoadComplete);
    EXPECT_EQ(m->memory.data[0x0200], 0x42);
}

TEST(S19Loader, LoadingTwiceGivesTheSameImageAsOnce) {
    const std::string file = kHeader + "\n" + kA + "\n" + S1(0xFFFE, {0x80, 0x00}) + "\n" + kEnd + "\n";
    auto once = DefaultBoard();
    auto twice = DefaultBoard();
    std::istringstream a(file), b(file), c(file);
    ReadS19Records(*once, a);
    ReadS19Records(*twice, b);
    ReadS19Records(*twice, c);
    EXPECT_EQ(once->memory.data, twice->memory.data);
    EXPECT_EQ(once->memory.attributes, twice->memory.attributes);
}

TEST(S19Loader, SummaryCountsRecordsAndBytes) {
    auto m = DefaultBoard();
    S19LoadSummary summary;
    std::istringstream in(kHeader + "\n" + kA + "\n" + kB + "\n" + kEnd + "\n");
    EXPECT_EQ(ReadS19Records(*m, in, &summary), kLoadComplete);
    EXPECT_EQ(summary.records, 4u);
    EXPECT_EQ(summary.bytesLoaded, 3u);

    std::istringstream text("not a record file\n");
    ReadS19Records(*m, text, &summary);
    EXPECT_EQ(summary.records, 0u);
    EXPECT_EQ(summary.result, kLoadComplete);
}

class S19File : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    test_support::TempDir dir_;
    RecordingHost host_;
};

TEST_F(S19File, MissingFileIsReportedWithThePathAsGiven) {
    auto m = DefaultBoard();
    const std::string path = (dir_ / "none" / "prog.s19").string();
    EXPECT_FALSE(LoadS19File(*m, host_, path));
    const MessageBoxText expected{"File " + path + " not found", "Error loading Code", BoxIcon::Error};
    EXPECT_EQ(host_.boxes, std::vector<MessageBoxText>{expected});
}

TEST_F(S19File, RefusedByteIsReportedWithItsAddress) {
    auto m = DefaultBoard();
    EXPECT_FALSE(LoadS19File(*m, host_, Write("ram.s19", kA + "\n" + S1(0x0100, {1}) + "\n")));
    const MessageBoxText expected{"Address: 0x0100", "Error loading Code", BoxIcon::Error};
    EXPECT_EQ(host_.boxes, std::vector<MessageBoxText>{expected});
    EXPECT_EQ(m->memory.data[0x8000], 0x11);
}

TEST_F(S19File, ByteBeyondTheTopIsNamedByItsFullAddress) {
    auto m = DefaultBoard();
    EXPECT_FALSE(LoadS19File(*m, host_, Write("top.s19", S1(0xFFFF, {1, 2}) + "\n")));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, "Address: 0x10000");
}

TEST_F(S19File, CompleteLoadShowsNothing) {
    auto m = DefaultBoard();
    EXPECT_TRUE(LoadS19File(*m, host_, Write("good.s19", kHeader + "\n" + kA + "\n" + kEnd + "\n")));
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_EQ(m->memory.data[0x8001], 0x22);
}

}  // namespace
