// Start-up: which settings are in effect when the command-line program
// loads, and the rule that finds that program in the argument.
#include "run/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "run/settings.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

class RecordingStore : public MemorySettingsStore {
public:
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override {
        writes.push_back(key + "=" + value);
        MemorySettingsStore::WriteProfileString(section, key, value);
    }
    std::vector<std::string> writes;
};

using test_support::RecordingHost;

struct Block {
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// The data placed is the point here, not a program: S1 records for a few
// bytes, then S9.
void WriteS19(const fs::path& path, const std::vector<Block>& blocks) {
    std::ofstream out(path);
    for (const Block& b : blocks) {
        const unsigned count = unsigned(b.bytes.size()) + 3;
        unsigned sum = count + (b.address >> 8) + (b.address & 0xFF);
        char text[8];
        std::snprintf(text, sizeof text, "%02X%04X", count, b.address);
        out << "S1" << text;
        for (const uint8_t byte : b.bytes) {
            std::snprintf(text, sizeof text, "%02X", byte);
            out << text;
            sum += byte;
        }
        std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
        out << text << "\n";
    }
    out << "S9030000FC\n";
}

class StartupTest : public ::testing::Test {
protected:
    StartupTest() : dir(scratch.path()) {}
    void Store(const char* key, const char* text) { store.WriteProfileString(kSettingsSection, key, text); }

    test_support::TempDir scratch;
    fs::path dir;
    RecordingStore store;
    RecordingHost host;
    Machine m;
};

TEST_F(StartupTest, TheProgramLoadsIntoThePoweredOnMapBeforeTheTimerSettingsAreRead) {
    Store(kKeyRom, "f000");  // only $F000-$FFFF takes a program
    Store(kKeyDefaultPc, "f000");
    Store(kKeyDefaultSp, "01ff");
    Store(kKeyRtiRate, "12345");
    Store(kKeyIntSource, "1");
    store.writes.clear();
    const fs::path program = dir / "PROG.S19";
    // $8000 would be ROM with the default mask; with the stored one it is not.
    WriteS19(program, {{0xF000, {0x01, 0x02}}, {0x8000, {0x55}}});

    struct Seen {
        size_t writes;
        uint32_t rtiRate;
        uint16_t pc, sp;
    };
    std::vector<Seen> atBox, atTables;
    host.onBox = [&] { atBox.push_back({store.writes.size(), m.hardware.RTIrate, m.cpu.PC, m.cpu.SP}); };
    StartupHooks hooks;
    hooks.buildOpcodeTables = [&] {
        atTables.push_back({store.writes.size(), m.hardware.RTIrate, m.cpu.PC, m.cpu.SP});
        // Left for IoReset to clear, which must come after this.
        m.memory.data[kRegTmsk2] = kTmsk2Rtii;
        m.io.rtiCount = 55;
        m.io.rtiTick = true;
    };
    StartUpMachine(m, store, host, program.string(), hooks);

    EXPECT_EQ(host.boxes,
              (std::vector<MessageBoxText>{{"Address: 0x8000 (line 2)", "Error loading Code", BoxIcon::Error}}));
    ASSERT_EQ(atBox.size(), 1u);
    EXPECT_EQ(atBox[0].writes, 4u) << "the load comes after the four memory settings";
    EXPECT_EQ(atBox[0].rtiRate, 20000u) << "and before the timer settings";
    EXPECT_EQ(atBox[0].pc, 0xF000);
    EXPECT_EQ(atBox[0].sp, 0x01FF);
    ASSERT_EQ(atTables.size(), 1u);
    EXPECT_EQ(atTables[0].writes, 10u) << "the nine settings and ReportRomWrite";
    EXPECT_EQ(atTables[0].rtiRate, 12345u);

    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"RAM=00ff", "ROM=f000", "Default_PC=f000", "Default_SP=01ff", "RTIrate=12345",
                                        "SCIrate=2000", "COPrate=0", "INTsource=1", "EClock=0", "ReportRomWrite=1"}));
    EXPECT_TRUE(m.hardware.INTsource);
    EXPECT_EQ(m.memory.data[0xF001], 0x02);
    EXPECT_EQ(m.memory.attributes[0xF001], ATTR_ROM | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m.memory.attributes[0x8000], 0);
    EXPECT_EQ(m.memory.data[kRegTmsk2], 0);
    EXPECT_EQ(m.io.rtiCount, 0u);
    EXPECT_FALSE(m.io.rtiTick);
}

TEST_F(StartupTest, NoResetFollowsTheCommandLineLoad) {
    Store(kKeyDefaultPc, "0");
    const fs::path program = dir / "VEC.S19";
    WriteS19(program, {{0x8000, {0x01}}, {0xFFFE, {0x80, 0x00}}});
    StartUpMachine(m, store, host, program.string());
    EXPECT_TRUE(host.boxes.empty());
    // Power-on read the vector before anything was loaded.
    EXPECT_EQ(m.cpu.PC, 0x0000);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    ResetMachine(m);
    EXPECT_EQ(m.cpu.PC, 0x8000);
}

TEST_F(StartupTest, AMissingProgramIsReportedAndStartUpGoesOn) {
    Store(kKeyRtiRate, "500");
    const std::string path = (dir / "NONE.S19").string();
    StartUpMachine(m, store, host, path);
    EXPECT_EQ(host.boxes,
              (std::vector<MessageBoxText>{{"File " + path + " not found", "Error loading Code", BoxIcon::Error}}));
    EXPECT_EQ(m.hardware.RTIrate, 500u);
    EXPECT_EQ(m.cpu.PC, 0x8000);

    // With no program named there is nothing to report.
    Machine fresh;
    RecordingHost quiet;
    StartUpMachine(fresh, store, quiet, "");
    EXPECT_TRUE(quiet.boxes.empty());
    EXPECT_EQ(fresh.hardware.RTIrate, 500u);
}

// A program is told by its extension in any case, or by its content when the
// name says nothing; the listing is its name with .MAP for the extension.
TEST(CommandLine, AProgramIsToldByExtensionOrContent) {
    const test_support::TempDir dir;
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    const std::string records = write("records", "S0030000FC\nS1048000017A\nS9030000FC\n");
    const std::string elf = write("image.bin", std::string("\x7f"
                                                           "ELF\x01\x02\x01",
                                                           7) +
                                                   std::string(60, '\0'));
    const std::string notes = write("notes.txt", "S is for start\n");
    const std::string shortRecord = write("short", "S1\n");
    const std::string longPath = "/tmp/" + std::string(300, 'd') + "/PROG.S19";
    struct Case {
        std::string argument, s19Path, document;
    };
    const Case cases[] = {
        {"PROG.S19", "PROG.S19", "PROG.MAP"},
        {"prog.s19", "prog.s19", "prog.MAP"},
        {"dir/Prog.S19", "dir/Prog.S19", "dir/Prog.MAP"},
        {"prog.srec", "prog.srec", "prog.MAP"},
        {"prog.elf", "prog.elf", "prog.MAP"},
        {"PROG.ELF", "PROG.ELF", "PROG.MAP"},
        {"dir/lab.asm", "dir/lab.asm", "dir/lab.asm"},
        {"LAB.A11", "LAB.A11", "LAB.A11"},
        {records, records, records + ".MAP"},
        {elf, elf, (dir / "image.MAP").string()},
        {"Prog.S19.bak", "", "Prog.S19.bak"},  // a copy, not the program
        {"dir.S19/x.txt", "", "dir.S19/x.txt"},
        {notes, "", notes},
        {shortRecord, "", shortRecord},
        {"LIST.MAP", "", "LIST.MAP"},
        {"", "", ""},
        {longPath, longPath, longPath.substr(0, longPath.size() - 4) + ".MAP"},  // never cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const CommandLineFiles files = ParseCommandLineFile(c.argument);
        EXPECT_EQ(files.s19Path, c.s19Path);
        EXPECT_EQ(files.document, c.document);
    }
}

}  // namespace

namespace {

// The desktop's command line: its options, and a usage refusal for anything
// else (the program then ends with status 2).
TEST(DesktopArgumentsTest, TakeTheOptionsAndRefuseTheRest) {
    struct Case {
        std::vector<std::string> args;
        std::optional<BoardKind> board;
        std::string program;
        std::string error;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"prog.s19"}, std::nullopt, "prog.s19", ""},
        {{"--board", "evb", "prog.s19"}, BoardKind::Evb, "prog.s19", ""},
        {{"--board=teaching", "prog.s19"}, BoardKind::Teach, "prog.s19", ""},
        {{"prog.s19", "--board", "teach"}, BoardKind::Teach, "prog.s19", ""},
        {{"--", "-odd.s19"}, std::nullopt, "-odd.s19", ""},
        {{"--board", "pdp11"}, std::nullopt, "", "no board 'pdp11': the boards are teach (or teaching) and evb"},
        {{"--board"}, std::nullopt, "", "--board needs a value"},
        {{"--frob", "prog.s19"}, std::nullopt, "", "unknown option '--frob'"},
        {{"a.s19", "b.s19"}, std::nullopt, "", "one FILE at most, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const DesktopArguments a = ParseDesktopArguments(c.args);
        EXPECT_EQ(a.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(a.board, c.board);
        EXPECT_EQ(a.files.s19Path, c.program);
    }
    EXPECT_TRUE(ParseDesktopArguments({"--help"}).help);
    EXPECT_TRUE(ParseDesktopArguments({"--version"}).version);
    const DesktopArguments shot = ParseDesktopArguments({"--screenshot-evb", "out.png", "lab.s19"});
    EXPECT_EQ(shot.screenshot, Screenshot::Evb);
    EXPECT_EQ(shot.screenshotFile, "out.png");
    EXPECT_EQ(shot.files.s19Path, "lab.s19");
}

// The command line's board holds for this start until the user chooses one.
TEST(DesktopArgumentsTest, TheBoardOfTheCommandLineYieldsToTheUsersChoice) {
    MemorySettingsStore stored;
    BoardOverrideStore store(stored, BoardKind::Evb);
    EXPECT_EQ(ReadBoardSetting(store), BoardKind::Evb);
    EXPECT_EQ(ReadBoardSetting(stored), BoardKind::Teach) << "nothing is written for the command line";
    store.WriteProfileString(kSettingsSection, kKeyBoard, "teach");
    EXPECT_EQ(ReadBoardSetting(store), BoardKind::Teach);
}

}  // namespace
