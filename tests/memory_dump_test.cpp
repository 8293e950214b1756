// The memory dump text: line layout, which bytes show a value, unaligned
// starts and the top of the address space.
#include "run/memory_dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/checked_access.h"
#include "run/peek.h"

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
        lines.push_back(text.substr(from, at - from));
    }
    EXPECT_EQ(from, text.size()) << "text must end with a line end";
    return lines;
}

TEST(MemoryDump, ShowsValuesOnlyWhereTheByteHoldsOne) {
    auto m = std::make_unique<Machine>();
    MemoryImage* memory = &m->memory;
    memory->data[0xE000] = 0xAB;  // loaded code
    memory->attributes[0xE000] = ATTR_ROM | ATTR_CODE | ATTR_INIT;
    memory->data[0xE001] = 0x0C;  // code alone is enough
    memory->attributes[0xE001] = ATTR_CODE;
    memory->data[0xE002] = 0x7F;  // written data
    memory->attributes[0xE002] = ATTR_RAM | ATTR_INIT;
    memory->data[0xE003] = 0x55;  // a value without a mark is not shown
    memory->attributes[0xE003] = ATTR_RAM | ATTR_BREAK | ATTR_WATCH;
    memory->data[0xE004] = 0x66;
    memory->attributes[0xE004] = ATTR_IO;
    EXPECT_EQ(FormatDumpLine(Peeker(*m), 0xE000), "e000  ab 0c 7f .. .. .. .. .. .. .. .. .. .. .. .. ..");
}

TEST(MemoryDump, WindowTextIsSixteenLinesFromAnyStart) {
    auto m = std::make_unique<Machine>();
    const std::vector<std::string> lines = Lines(BuildDumpText(*m, 0xE005, 256, "\r\n"), "\r\n");
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 6), "e005  ");
    EXPECT_EQ(lines[1].substr(0, 5), "e015 ");
    EXPECT_EQ(lines[15].substr(0, 5), "e0f5 ");
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 53u);
}

TEST(MemoryDump, GoesOnFromZeroPastTheTop) {
    auto m = std::make_unique<Machine>();
    MemoryImage* memory = &m->memory;
    memory->data[0xFFFF] = 0x80;
    memory->attributes[0xFFFF] = ATTR_CODE | ATTR_INIT;
    memory->data[0x0000] = 0x12;
    memory->attributes[0x0000] = ATTR_INIT;
    memory->data[0x0010] = 0x34;
    memory->attributes[0x0010] = ATTR_INIT;
    const std::vector<std::string> lines = Lines(BuildDumpText(*m, 0xFFF8, 32, "\n"), "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "fff8  .. .. .. .. .. .. .. 80 12 .. .. .. .. .. .. ..");
    EXPECT_EQ(lines[1], "0008  .. .. .. .. .. .. .. .. 34 .. .. .. .. .. .. ..");
}

TEST(MemoryDump, LastLineHoldsWhatIsLeft) {
    auto m = std::make_unique<Machine>();
    EXPECT_EQ(BuildDumpText(*m, 0x2000, 20, "\n"),
              "2000  .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..\n2010  .. .. .. ..\n");
    EXPECT_EQ(BuildDumpText(*m, 0x2000, 0, "\n"), "");
}

// The register blocks show what a read would give; only addresses where no
// register answers stay "..".
TEST(MemoryDump, TheEvbRegisterBlockShowsItsValuesAfterReset) {
    auto m = std::make_unique<Machine>();
    ChooseBoard(*m, BoardKind::Evb);
    PowerOn(*m, MemoryConfig{});
    EXPECT_EQ(BuildDumpText(*m, 0x1000, 0x40, "\n"),
              "1000  00 .. 03 00 00 00 .. 00 3f 00 00 00 00 00 00 00\n"
              "1010  00 00 00 00 00 00 ff ff ff ff ff ff ff ff ff ff\n"
              "1020  00 00 00 00 00 00 00 00 04 00 00 00 00 00 c0 00\n"
              "1030  00 00 00 00 00 .. .. .. .. 10 00 00 25 01 00 0f\n");
    EXPECT_EQ(BuildDumpText(*m, 0x1040, 4, "\n"), "1040  .. .. .. ..\n");
}

TEST(MemoryDump, TheTeachingBoardsRegistersAndDisplayRamShowTheirBytes) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    Write8(*m, kRegSccr2, 0x0C);
    Write8(*m, 0x1025, 0x80);  // TFLG2: written only, yet it holds the byte
    Write8(*m, kLcdBase, 'H');
    EXPECT_EQ(m->execStatus, 0u);
    EXPECT_EQ(BuildDumpText(*m, 0x1020, 16, "\n"), "1020  00 .. .. .. 00 80 00 .. .. .. .. 00 00 0c 80 00\n");
    EXPECT_EQ(BuildDumpText(*m, 0x1100, 2, "\n"), "1100  00 00\n");
    EXPECT_EQ(BuildDumpText(*m, kLcdBase, 2, "\n"), "1200  48 00\n");
    EXPECT_EQ(BuildDumpText(*m, 0x1110, 1, "\n"), "1110  ..\n");  // the buzzer holds nothing
}

}  // namespace
