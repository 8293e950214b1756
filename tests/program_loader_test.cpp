// Load and load additional: a load replaces what earlier loads placed, so a
// new program cannot run into the old one's code; an additional load keeps
// it, and a reset keeps the bytes of every file loaded since.
#include "run/program_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/test_support.h"

namespace {

using test_support::RecordingHost;

std::string Program(const std::string& file) { return std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + file; }

// hello_sci fills $8000-$8023 (its code, then its message); engine_loop
// $8000-$8014; both bring the reset vector.
constexpr uint16_t kHelloOnly = 0x8020;
constexpr uint16_t kBoth = 0x8001;

struct ModeCase {
    const char* name;
    LoadMode mode;
    bool earlierKept;
};

class LoadModes : public testing::TestWithParam<ModeCase> {};

TEST_P(LoadModes, DecideWhetherEarlierBytesStay) {
    // Block 8 is RAM as well as ROM, so only a loaded byte keeps its value
    // through a reset.
    const MemoryConfig ramAndRom{0x01FF, 0xFF00, 0x8000, 0x7FFF};
    for (const char* second : {"engine_loop.s19", "engine_loop.elf"}) {
        SCOPED_TRACE(second);
        const auto m = std::make_unique<Machine>();
        RecordingHost host;
        PowerOn(*m, ramAndRom);
        ASSERT_TRUE(LoadProgramFile(*m, host, Program("hello_sci.s19")));
        const uint8_t helloByte = m->memory.data[kHelloOnly];
        ASSERT_TRUE(LoadProgramFile(*m, host, Program(second), nullptr, GetParam().mode));
        ResetMachine(*m);
        const uint8_t attributes = m->memory.attributes[kHelloOnly];
        if (GetParam().earlierKept) {
            EXPECT_EQ(attributes & (ATTR_CODE | ATTR_INIT), ATTR_CODE | ATTR_INIT);
            EXPECT_EQ(m->memory.data[kHelloOnly], helloByte);
        } else {
            // As at power-on: RAM and ROM without a value, no code.
            EXPECT_EQ(attributes, ATTR_RAM | ATTR_ROM);
            EXPECT_EQ(m->memory.data[kHelloOnly], 0);
        }
        EXPECT_EQ(m->memory.attributes[kBoth] & (ATTR_CODE | ATTR_INIT), ATTR_CODE | ATTR_INIT);
        EXPECT_TRUE(host.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LoadModes,
                         testing::Values(ModeCase{"Replace", LoadMode::Replace, false},
                                         ModeCase{"Additional", LoadMode::Additional, true}),
                         test_support::CaseName());

TEST(LoadModes, ReplaceKeepsBreakpointsAndARefusedElfKeepsTheOldProgram) {
    const auto m = std::make_unique<Machine>();
    RecordingHost host;
    PowerOn(*m, MemoryConfig{});
    ASSERT_TRUE(LoadProgramFile(*m, host, Program("hello_sci.s19")));
    m->memory.attributes[kHelloOnly] |= ATTR_BREAK;
    const MemoryImage before = m->memory;
    const auto loadedBefore = m->loadedBytes;

    std::ifstream in(Program("named.elf"), std::ios::binary);
    const std::vector<uint8_t> elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> cut(elf.begin(), elf.begin() + 100);
    EXPECT_FALSE(LoadProgramBytes(*m, host, "cut.elf", cut, ""));
    EXPECT_TRUE(m->memory.data == before.data);
    EXPECT_TRUE(m->memory.attributes == before.attributes);
    EXPECT_TRUE(m->loadedBytes == loadedBefore);

    // A file that cannot be opened changes nothing either.
    EXPECT_FALSE(LoadProgramFile(*m, host, Program("none.s19")));
    EXPECT_TRUE(m->memory.attributes == before.attributes);

    ASSERT_TRUE(LoadProgramFile(*m, host, Program("engine_loop.s19")));
    EXPECT_EQ(m->memory.attributes[kHelloOnly], ATTR_ROM | ATTR_BREAK) << "the breakpoint stays where it was set";
}

}  // namespace
