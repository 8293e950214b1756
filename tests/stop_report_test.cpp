// Stop reports: which boxes a status word gives, in which order, with which
// texts, captions and icons.
#include "run/stop_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/stop_hint.h"
#include "tests/test_support.h"

namespace {

struct ReportCase {
    const char* name;
    ExecStatus status;
    uint16_t address;
    uint16_t watchOld;
    uint16_t watchNew;
    std::vector<MessageBoxText> boxes;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

MessageBoxText Error(const std::string& message, const std::string& address) {
    return {message + "\nAddress: " + address, "Execution Error", BoxIcon::Error};
}

// Named for the suite's history; the report type itself is ::StopReport.
class StopReport : public testing::TestWithParam<ReportCase> {};

TEST_P(StopReport, GivesTheBoxesInOrder) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(StopReportBoxes(::StopReport{c.status, c.address, c.watchOld, c.watchNew}), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StopReport,
    testing::Values(
        ReportCase{"Nothing", 0, 0x8000, 0, 0, {}},
        ReportCase{"Stop", ST_STOP, 0x8010, 0, 0, {{"Address: 0x8010", "Stop:", BoxIcon::Information}}},
        ReportCase{
            "Breakpoint", ST_BREAKPOINT, 0x00ff, 0, 0, {{"Address: 0x00ff", "Breakpoint", BoxIcon::Information}}},
        ReportCase{"Watchpoint",
                   ST_WATCHPOINT,
                   0x0040,
                   0x0000,
                   0x0042,
                   {{"Address 0x0040:0x0000->0x0042", "Watchpoint", BoxIcon::Information}}},
        ReportCase{"RomWrite", ST_ROM_WRITE, 0x8003, 0, 0, {Error("Attempted to write to ROM", "0x8003")}},
        ReportCase{"TwoErrorsInBitOrder",
                   ST_UNINIT_READ | ST_NO_CODE,
                   0x2000,
                   0,
                   0,
                   {Error("Attempted to read uninitialized data", "0x2000"),
                    Error("No program code on this adress", "0x2000")}},
        ReportCase{"BreakpointHidesErrors",
                   ST_BREAKPOINT | ST_ROM_WRITE,
                   0x8000,
                   0,
                   0,
                   {{"Address: 0x8000", "Breakpoint", BoxIcon::Information}}},
        ReportCase{"StopWinsOverWatchpoint",
                   ST_STOP | ST_WATCHPOINT,
                   0x8020,
                   1,
                   2,
                   {{"Address: 0x8020", "Stop:", BoxIcon::Information}}},
        ReportCase{"WatchpointHidesErrors",
                   ST_WATCHPOINT | ST_UNINIT_READ,
                   0x0100,
                   0x1234,
                   0xabcd,
                   {{"Address 0x0100:0x1234->0xabcd", "Watchpoint", BoxIcon::Information}}},
        ReportCase{"EveryErrorBit",
                   ST_NOT_IMPLEMENTED | ST_INVALID_OPCODE | ST_PROGRAM_WRITE | ST_UNKNOWN,
                   0xe000,
                   0,
                   0,
                   {Error("Operation not implemented", "0xe000"), Error("INVALID OPCODE", "0xe000"),
                    Error("Attempted to write to program memory", "0xe000"), Error("unknown error (10)", "0xe000")}},
        ReportCase{"UndefinedBitsAreIgnored", 0x1000 | 0x80000000u, 0x8000, 0, 0, {}},
        ReportCase{"UndefinedBitBesideAnError",
                   0x2000 | ST_ROM_WRITE,
                   0x9000,
                   0,
                   0,
                   {Error("Attempted to write to ROM", "0x9000")}}),
    test_support::CaseName());

TEST(StopReport, TableHoldsOneTextPerBit) {
    EXPECT_STREQ(StatusMessages[1], "STOP OPCODE");
    EXPECT_STREQ(StatusMessages[7], "breakpoint");
    EXPECT_STREQ(StatusMessages[8], "watchpoint");
}

using test_support::RecordingHost;

TEST(StopReport, ShowStopReportShowsEachBoxInTurn) {
    RecordingHost host;
    const ::StopReport report{ST_UNINIT_READ | ST_ROM_WRITE, 0x8003, 0, 0};
    ShowStopReport(host, report);
    EXPECT_EQ(host.boxes, StopReportBoxes(report));
    EXPECT_EQ(host.boxes.size(), 2u);
}

}  // namespace

namespace {

// The second line of a report, from the machine as the stop left it.
TEST(StopHintTest, SaysWhatTheAddressIsAndWhatSentTheProgramThere) {
    struct Case {
        const char* name;
        uint16_t ramMask;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;
        ExecStatus status;
        uint16_t address;
        uint16_t instruction;
        uint16_t previous;
        std::string hint;
    };
    const Case cases[] = {
        {"io",
         0x00FF,
         {{0x8000, {0xB7, 0x11, 0x00}}},
         ST_ROM_WRITE,
         0x1100,
         0x8000,
         0x8000,
         "$1100 is in the I/O block $1000-$1fff, not RAM"},
        {"hole",
         0x0001,
         {{0x8000, {0xB7, 0x50, 0x00}}},
         ST_ROM_WRITE,
         0x5000,
         0x8000,
         0x8000,
         "$5000 is in a hole of the memory map $2000-$7fff: the board has no memory there"},
        {"noAccess",
         0x00FF,
         {{0x8000, {0x39}}},
         ST_UNINIT_READ,
         0x0002,
         0x0002,
         0x8000,
         "$0002 is one of the no-access bytes at $0000-$0003: the program went where nothing may be read"},
        {"return",
         0x00FF,
         {{0x8000, {0x39}}},
         ST_NO_CODE,
         0x2100,
         0x2100,
         0x8000,
         "no code at $2100: the rts at 8000 returned there (the stack held no return address of a call)"},
        {"ranOn",
         0x00FF,
         {{0x8005, {0x86, 0x01}}},
         ST_NO_CODE,
         0x8007,
         0x8007,
         0x8005,
         "no code at $8007: the program ran on past 8005, the end of its code"},
        {"ramRead", 0x00FF, {{0x8000, {0xB6, 0x20, 0x00}}}, ST_UNINIT_READ, 0x2000, 0x8000, 0x8000, ""},
        {"stop", 0x00FF, {{0x8000, {0xCF}}}, ST_STOP, 0x8000, 0x8000, 0x8000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_unique<Machine>();
        MemoryConfig config;
        config.ramMask = c.ramMask;
        PowerOn(*m, config);
        for (const auto& [at, bytes] : c.code) {
            for (size_t i = 0; i < bytes.size(); ++i) {
                m->memory.data[at + i] = bytes[i];
                m->memory.attributes[at + i] |= ATTR_CODE | ATTR_INIT;
            }
        }
        ResetMachine(*m);  // which makes the no-access bytes
        ::StopReport report{c.status, c.address};
        report.instruction = c.instruction;
        report.previousInstruction = c.previous;
        EXPECT_EQ(StopHint(report, *m, nullptr), c.hint);
    }
}

}  // namespace
