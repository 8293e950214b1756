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
using test_support::S1;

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

// Each address holds its value as loaded code, or was left as power-on made it.
void ExpectPlaced(const Machine& m, const std::vector<Placed>& expect) {
    for (const Placed& p : expect) {
        const uint8_t attr = m.memory.attributes[p.address];
        if (p.value < 0) {
            EXPECT_EQ(attr & (ATTR_CODE | ATTR_INIT), 0) << std::hex << "at $" << p.address;
            EXPECT_EQ(m.memory.data[p.address], 0) << std::hex << "at $" << p.address;
        } else {
            EXPECT_EQ(attr & (ATTR_CODE | ATTR_INIT), ATTR_CODE | ATTR_INIT) << std::hex << "at $" << p.address;
            EXPECT_EQ(m.memory.data[p.address], p.value) << std::hex << "at $" << p.address;
        }
    }
}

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
    ExpectPlaced(*m, c.expect);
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
                 "S10380007C\n" + kB + "\n",
                 kLoadComplete,
                 {{0x8000, -1}, {0x8010, 0x33}}},
        // Lines after the end record are never read, damaged or not.
        LoadCase{"DamageAfterTheEndIsNeverRead",
                 kA + "\n" + kEnd + "\ngarbage\nS1058010331G44\n",
                 kLoadComplete,
                 {{0x8000, 0x11}}},
        LoadCase{"LastLineWithoutLineFeed", kA + "\n" + kB, kLoadComplete, {{0x8000, 0x11}, {0x8010, 0x33}}},
        // A wrong checksum used to go unnoticed and load its record; now the
        // file loads nothing.
        LoadCase{"WrongChecksumNoLongerLoadsItsRecord",
                 kA + "\nS10580101122FF\n" + kB + "\n",
                 kLoadBadChecksum,
                 {{0x8000, -1}, {0x8010, -1}, {0x8011, -1}}},
        LoadCase{"LowerCaseDigits", "S1058a0fabcde9\n", kLoadComplete, {{0x8a0f, 0xab}, {0x8a10, 0xcd}}},
        LoadCase{
            "FieldsReadAsFormattedInput", "S1 05 8000 AA BB 15\n", kLoadComplete, {{0x8000, 0xaa}, {0x8001, 0xbb}}},
        // An S2 record's address is wider than the header reads: it ends the
        // load without its checksum being judged by the wrong layout.
        LoadCase{"WiderAddressRecordEndsTheLoadUnchecked",
                 kA + "\nS206008000010276\n" + kB + "\n",
                 kLoadComplete,
                 {{0x8000, 0x11}, {0x8010, -1}}},
        // A line that is no record used to end the load silently, with the
        // program half loaded; now it refuses the file.
        LoadCase{"LineThatIsNoRecordRefusesTheFile",
                 kA + "\n:10000000\n" + kB + "\n",
                 kLoadDamagedLine,
                 {{0x8000, -1}, {0x8010, -1}}},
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
        // A record shorter than its count is a damaged file: nothing loads.
        LoadCase{"ShortRecordRefusesTheFile",
                 kB + "\nS10880001122\n",
                 kLoadDamagedLine,
                 {{0x8000, -1}, {0x8001, -1}, {0x8010, -1}}},
        LoadCase{"HalfAByteIsNoByte", "S1058000AAB\n", kLoadDamagedLine, {{0x8000, -1}, {0x8001, -1}}},
        LoadCase{"ShortLastRecordAtEndOfFile", "S10580001", kLoadDamagedLine, {{0x8000, -1}}}),
    test_support::CaseName());

// Damaged files: each is refused whole, nothing of it loaded, with a text
// that names the line and what is wrong there.
struct DamagedCase {
    const char* name;
    std::string text;
    const char* message;
    std::vector<Placed> expect;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class S19Damaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(S19Damaged, EndsTheLoadWithATextNamingTheLine) {
    const DamagedCase& c = GetParam();
    auto m = DefaultBoard();
    std::istringstream in(c.text);
    S19LoadSummary summary;
    EXPECT_NE(ReadS19Records(*m, in, &summary), kLoadComplete);
    EXPECT_EQ(S19LoadErrorText(summary), c.message);
    ExpectPlaced(*m, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Files, S19Damaged,
    testing::Values(
        DamagedCase{"WrongChecksum",
                    kHeader + "\n" + kA + "\nS10580103344F4\n" + kB + "\n",
                    "Checksum error in line 3: expected f3, found f4",
                    {{0x8000, -1}, {0x8010, -1}, {0x8011, -1}}},
        DamagedCase{"ChecksumDigitsMissing",
                    kA + "\nS10580103344\n",
                    "Checksum error in line 2: expected f3, found nothing",
                    {{0x8001, -1}, {0x8010, -1}}},
        DamagedCase{
            "OneChecksumDigit", "S10580103344F\n", "Checksum error in line 1: expected f3, found F", {{0x8010, -1}}},
        DamagedCase{"BadDigitInTheChecksum",
                    "S10580103344F3\nS10580103344Fg\n",
                    "Checksum error in line 2: expected f3, found Fg",
                    {{0x8010, -1}}},
        DamagedCase{"ControlCharacterIsShownEscaped",
                    "S10580103344\x01\x02\n",
                    "Checksum error in line 1: expected f3, found \\x01\\x02",
                    {{0x8010, -1}}},
        DamagedCase{"DosLineWithoutChecksum",
                    "S10580103344\r\n",
                    "Checksum error in line 1: expected f3, found nothing",
                    {{0x8010, -1}}},
        DamagedCase{"DamagedDataByteShowsAsAWrongChecksum",
                    kA + "\nS10580103345F3\n",
                    "Checksum error in line 2: expected f2, found f3",
                    {{0x8010, -1}, {0x8011, -1}}},
        DamagedCase{"BlankLinesCountTowardsTheLine",
                    kA + "\n\n\nS10580103344F0\n",
                    "Checksum error in line 4: expected f3, found f0",
                    {{0x8000, -1}, {0x8010, -1}}},
        // The checksum is judged before the address: a damaged record's
        // address may be the damaged part.
        DamagedCase{
            "ChecksumBeforeTheAddress", "S104010001FF\n", "Checksum error in line 1: expected f9, found ff", {}},
        DamagedCase{"DamagedHeader",
                    "S00F000068656C6C6F202020202000003D\n" + kA + "\n",
                    "Checksum error in line 1: expected 3c, found 3d",
                    {{0x8000, -1}}},
        DamagedCase{"HeaderCutShort",
                    "S00F0000686\n" + kA + "\n",
                    "Line 1 is cut short: its count 0F announces "
                    "12 bytes before the checksum, it holds 1",
                    {{0x8000, -1}}},
        DamagedCase{"DamagedEndRecord",
                    kA + "\nS9030000FD\n",
                    "Checksum error in line 2: expected fc, found fd",
                    {{0x8000, -1}, {0x8001, -1}}},
        // A damaged header used to end the load silently after the
        // records before it: every line is checked now.
        DamagedCase{"NoLetterS",
                    kA + "\nX1058010334\n" + kB + "\n",
                    "Line 2 is no S-record: it starts with \"X1058010\", not with S",
                    {{0x8000, -1}, {0x8010, -1}}},
        DamagedCase{"TypeIsNoDigit",
                    kA + "\nSG0580103344F3\n",
                    "Line 2 is no S-record: the type \"G\" is not a hexadecimal digit",
                    {{0x8000, -1}}},
        DamagedCase{"CountIsNoNumber",
                    kA + "\nS11G80103344F3\n" + kB + "\n",
                    "Line 2 is no S-record: the count \"1G\" is not two hexadecimal "
                    "digits",
                    {{0x8000, -1}, {0x8010, -1}}},
        DamagedCase{"AddressDigitIsNoDigit",
                    kHeader + "\n" + kA + "\nS113X0200102030405060708090A0B0C0D0E0F10BB\n",
                    "Line 3 is no S-record: the address \"X020\" is not four "
                    "hexadecimal digits",
                    {{0x8000, -1}}},
        DamagedCase{"ControlCharacterInTheHeaderIsShownEscaped",
                    "S1\x7f"
                    "58010\n",
                    "Line 1 is no S-record: the count \"\\x7f5\" is not two "
                    "hexadecimal digits",
                    {}},
        DamagedCase{"DataByteIsNoByte",
                    "S1058010331G44\n",
                    "Line 1 is no S-record: byte 2 after the address, \"1G\", is not "
                    "two hexadecimal digits",
                    {{0x8010, -1}}},

        // Every load error names its line after the text it always had.
        DamagedCase{"RefusedAddressNamesItsLine",
                    kHeader + "\n" + kA + "\n" + S1(0x0100, {1}) + "\n",
                    "Address: 0x0100 (line 3)",
                    {{0x8000, 0x11}}},
        DamagedCase{"ShortRecordNamesItsLine",
                    kA + "\nS10880101122\n",
                    "Line 2 is cut short: its count 08 announces "
                    "5 bytes before the checksum, it holds 2",
                    {{0x8000, -1}, {0x8010, -1}, {0x8011, -1}}}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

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

// What a reset keeps initialised in RAM: the bytes this load placed, not
// those it refused, nor those of the load before.
TEST(S19Loader, TheLoadRemembersExactlyTheBytesItPlaced) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, 0x00FF | 0x0100, 0xFF00, 0x8000, 0x7FFF);  // $8000-$8FFF is RAM as well
    std::istringstream first(kA + "\n");
    ASSERT_EQ(ReadS19Records(*m, first), kLoadComplete);
    EXPECT_EQ(m->loadedBytes.count(), 2u);
    EXPECT_TRUE(m->loadedBytes.test(0x8000) && m->loadedBytes.test(0x8001));

    std::istringstream second(kB + "\n" + S1(0x0100, {1}) + "\n");
    ASSERT_EQ(ReadS19Records(*m, second), 0x0100);
    EXPECT_EQ(m->loadedBytes.count(), 1u);
    EXPECT_TRUE(m->loadedBytes.test(0x8010));

    ResetCpu(*m);
    EXPECT_EQ(m->memory.attributes[0x8010], ATTR_RAM | ATTR_ROM | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m->memory.attributes[0x8000], ATTR_RAM | ATTR_ROM | ATTR_CODE) << "the first load's byte";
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
    EXPECT_EQ(summary.result, kLoadDamagedLine);

    std::istringstream empty("");
    ReadS19Records(*m, empty, &summary);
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

TEST_F(S19File, RefusedByteIsReportedWithItsAddressAndNowItsLine) {
    auto m = DefaultBoard();
    EXPECT_FALSE(LoadS19File(*m, host_, Write("ram.s19", kA + "\n" + S1(0x0100, {1}) + "\n")));
    const MessageBoxText expected{"Address: 0x0100 (line 2)", "Error loading Code", BoxIcon::Error};
    EXPECT_EQ(host_.boxes, std::vector<MessageBoxText>{expected});
    EXPECT_EQ(m->memory.data[0x8000], 0x11);
}

TEST_F(S19File, ByteBeyondTheTopIsNamedByItsFullAddressAndNowItsLine) {
    auto m = DefaultBoard();
    EXPECT_FALSE(LoadS19File(*m, host_, Write("top.s19", S1(0xFFFF, {1, 2}) + "\n")));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, "Address: 0x10000 (line 1)");
}

TEST_F(S19File, ChecksumErrorIsReportedInTheLoadErrorBox) {
    auto m = DefaultBoard();
    S19LoadSummary summary;
    EXPECT_FALSE(LoadS19File(*m, host_, Write("bad.s19", kA + "\nS10580103344F4\n"), &summary));
    const MessageBoxText expected{"Checksum error in line 2: expected f3, found f4", "Error loading Code",
                                  BoxIcon::Error};
    EXPECT_EQ(host_.boxes, std::vector<MessageBoxText>{expected});
    EXPECT_EQ(summary.result, kLoadBadChecksum);
    EXPECT_EQ(summary.bytesLoaded, 0u);
    EXPECT_EQ(m->memory.attributes[0x8000] & ATTR_CODE, 0) << "a damaged file loads nothing";
}

TEST_F(S19File, CompleteLoadShowsNothing) {
    auto m = DefaultBoard();
    EXPECT_TRUE(LoadS19File(*m, host_, Write("good.s19", kHeader + "\n" + kA + "\n" + kEnd + "\n")));
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_EQ(m->memory.data[0x8001], 0x22);
}

}  // namespace
