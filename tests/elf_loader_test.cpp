// Program files of either kind: an ELF file loads exactly what the S19 made
// from it loads and runs the same; a damaged or foreign ELF file is refused
// whole, with the machine as it was.
#include "run/elf_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/cpu.h"
#include "run/program_loader.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::RecordingHost;
using test_support::S1;

const std::string kNamedElf = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.elf";

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<Machine> Board(const MemoryConfig& config = MemoryConfig{}) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, config);
    return m;
}

bool SameCpu(const CpuState& a, const CpuState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameMemory(const Machine& a, const Machine& b) {
    return a.memory.data == b.memory.data && a.memory.attributes == b.memory.attributes;
}

// Every ELF the build made, with the S19 objcopy made from it.
std::vector<fs::path> BuiltElfFiles() {
    std::vector<fs::path> files;
    for (const char* dir : {ZENTREL_TEST_PROGRAM_DIR, ZENTREL_EXAMPLE_DIR}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".elf") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Offsets of the 32-bit ELF header and program header fields.
constexpr size_t kClass = 4, kData = 5, kMachine = 18, kPhoff = 28, kShoff = 32, kPhnum = 44;
constexpr size_t kPhSize = 32, kPOffset = 4, kPPaddr = 12, kPFilesz = 16;

}  // namespace

// Same bytes, same attributes, and after the reset the same run: registers,
// E clocks and memory step for step.
TEST(ElfLoader, LoadsAndRunsExactlyAsItsS19) {
    const std::vector<fs::path> files = BuiltElfFiles();
    ASSERT_GE(files.size(), 3u);
    for (const fs::path& elf : files) {
        SCOPED_TRACE(elf.string());
        fs::path s19 = elf;
        s19.replace_extension(".s19");
        // Block 0 loadable too, for the bootstrap program in page zero.
        MemoryConfig config;
        config.romMask |= 0x0001;
        auto fromS19 = Board(config);
        auto fromElf = Board(config);
        RecordingHost host;
        ProgramLoad s19Load, elfLoad;
        ASSERT_TRUE(LoadProgramFile(*fromS19, host, s19.string(), &s19Load));
        ASSERT_TRUE(LoadProgramFile(*fromElf, host, elf.string(), &elfLoad));
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(s19Load.format, ProgramFormat::SRecords);
        EXPECT_EQ(elfLoad.format, ProgramFormat::Elf);
        EXPECT_EQ(elfLoad.bytesLoaded, s19Load.bytesLoaded);
        EXPECT_GT(elfLoad.bytesLoaded, 0u);
        EXPECT_FALSE(s19Load.debugInfo);
        ASSERT_TRUE(elfLoad.debugInfo);
        EXPECT_TRUE(elfLoad.debugInfo->HasLines());
        EXPECT_TRUE(SameMemory(*fromS19, *fromElf));

        ResetMachine(*fromS19);
        ResetMachine(*fromElf);
        for (int step = 0; step < 20000; ++step) {
            const ExecStatus a = ExecuteStep(*fromS19, false);
            const ExecStatus b = ExecuteStep(*fromElf, false);
            ASSERT_EQ(a, b) << "step " << step;
            ASSERT_TRUE(SameCpu(fromS19->cpu, fromElf->cpu)) << "step " << step;
            if (a != 0) break;
        }
        EXPECT_TRUE(SameMemory(*fromS19, *fromElf));
    }
}

// A file without program headers is placed section by section.
TEST(ElfLoader, WithoutProgramHeadersPlacesTheAllocatedSections) {
    std::vector<uint8_t> bytes = ReadBytes(kNamedElf);
    Put16(bytes, kPhnum, 0);
    auto fromSections = Board();
    auto fromS19 = Board();
    RecordingHost host;
    ASSERT_TRUE(LoadProgramBytes(*fromSections, host, "named.elf", bytes, ""));
    ASSERT_TRUE(LoadS19File(*fromS19, host, std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.s19"));
    EXPECT_TRUE(SameMemory(*fromSections, *fromS19));
}

// Each refusal names the file and the reason in one line, in the box and
// for the runner, and leaves every byte and register as it was.
TEST(ElfLoader, RefusesADamagedOrForeignFileWhole) {
    const std::vector<uint8_t> good = ReadBytes(kNamedElf);
    const uint32_t phoff = Get32(good, kPhoff);
    const size_t text = phoff;                   // segment 0: .text at $8000
    const size_t vectors = phoff + 2 * kPhSize;  // segment 2: .vectors at $fffe
    ASSERT_EQ(Get32(good, text + kPPaddr), 0x8000u);
    ASSERT_EQ(Get32(good, vectors + kPPaddr), 0xfffeu);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"CutInTheHeader", [](auto& b) { b.resize(40); }, "cut short: the ELF header is incomplete"},
        {"CutInTheCode", [&](auto& b) { b.resize(Get32(good, text + kPOffset) + 4); },
         "segment 0 (41 bytes from offset 0x1000) ends past the end of the file: it is cut short or damaged"},
        {"CutInTheProgramHeaders", [&](auto& b) { b.resize(phoff + 10); },
         "the program headers end past the end of the file: it is cut short or damaged"},
        {"SectionHeadersCutWithoutProgramHeaders",
         [&](auto& b) {
             Put16(b, kPhnum, 0);
             b.resize(Get32(good, kShoff) + 8);
         },
         "the section headers end past the end of the file: it is cut short or damaged"},
        {"SixtyFourBit", [](auto& b) { b[kClass] = 2; }, "not a 32-bit ELF file"},
        {"LittleEndian", [](auto& b) { b[kData] = 1; }, "not a big-endian ELF file"},
        {"OtherMachine", [](auto& b) { Put16(b, kMachine, 40); }, "made for machine 40, not the M68HC11 (70)"},
        {"SegmentPastFFFF", [&](auto& b) { Put32(b, vectors + kPPaddr, 0xffff); },
         "segment 2 at $ffff (2 bytes) runs past $FFFF"},
        {"SegmentFarAway", [&](auto& b) { Put32(b, vectors + kPPaddr, 0x12340000); },
         "segment 2 at $12340000 (2 bytes) runs past $FFFF"},
        {"SizeOutsideTheFile", [&](auto& b) { Put32(b, text + kPFilesz, 0xfffffff0); },
         "segment 0 (4294967280 bytes from offset 0x1000) ends past the end of the file: it is cut short or damaged"},
        {"OffsetOutsideTheFile", [&](auto& b) { Put32(b, vectors + kPOffset, 0x7fffffff); },
         "segment 2 (2 bytes from offset 0x7fffffff) ends past the end of the file: it is cut short or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        auto m = Board();
        auto before = Board();
        RecordingHost host;
        ProgramLoad load;
        EXPECT_FALSE(LoadProgramBytes(*m, host, "prog.elf", bytes, "", &load));
        EXPECT_EQ(load.format, ProgramFormat::Elf);
        EXPECT_EQ(load.problem, "prog.elf: " + c.reason);
        EXPECT_EQ(host.boxes, (std::vector<MessageBoxText>{{load.problem, "Error loading Code", BoxIcon::Error}}));
        EXPECT_FALSE(load.debugInfo);
        EXPECT_TRUE(SameMemory(*m, *before));
        EXPECT_TRUE(SameCpu(m->cpu, before->cpu));
    }
}

// A byte with no ROM under it gets the S-record loader's box and caption
// with the first such address; unlike an S19, nothing before it stays.
TEST(ElfLoader, RefusesTheWholeFileAtTheFirstByteOutsideRom) {
    struct Case {
        const char* name;
        uint16_t romMask;
        uint32_t address;
    };
    const Case cases[] = {
        {"LastBlockNotRom", 0x7F00, 0xfffe},  // .text loads, the vector does not
        {"NoRomAtAll", 0x0000, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryConfig config;
        config.romMask = c.romMask;
        auto m = Board(config);
        auto before = Board(config);
        RecordingHost host;
        ProgramLoad load;
        EXPECT_FALSE(LoadProgramFile(*m, host, kNamedElf, &load));
        EXPECT_EQ(host.boxes, (std::vector<MessageBoxText>{LoadRefusedBox(c.address)}));
        EXPECT_EQ(host.boxes[0].text, (c.address == 0x8000 ? "Address: 0x8000" : "Address: 0xfffe"));
        EXPECT_NE(load.problem.find(kNamedElf), std::string::npos);
        EXPECT_TRUE(SameMemory(*m, *before));
    }
}

TEST(ProgramLoader, TellsTheKindsApartByContentNotName) {
    test_support::TempDir dir;
    // An ELF file called .s19 and an S19 called .elf load as what they are.
    fs::copy_file(kNamedElf, dir / "named.s19");
    fs::copy_file(std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.s19", dir / "named.elf");
    auto a = Board();
    auto b = Board();
    RecordingHost host;
    ProgramLoad elfLoad, s19Load;
    EXPECT_TRUE(LoadProgramFile(*a, host, (dir / "named.s19").string(), &elfLoad));
    EXPECT_TRUE(LoadProgramFile(*b, host, (dir / "named.elf").string(), &s19Load));
    EXPECT_EQ(elfLoad.format, ProgramFormat::Elf);
    EXPECT_EQ(s19Load.format, ProgramFormat::SRecords);
    EXPECT_GT(s19Load.s19.records, 0u);
    EXPECT_TRUE(SameMemory(*a, *b));
    EXPECT_TRUE(host.boxes.empty());

    const std::string missing = (dir / "missing.elf").string();
    ProgramLoad none;
    EXPECT_FALSE(LoadProgramFile(*a, host, missing, &none));
    EXPECT_EQ(host.boxes, (std::vector<MessageBoxText>{FileNotFoundBox(missing)}));
    EXPECT_EQ(none.problem, missing + ": no such file");
}

// Replace and Additional over a block that is RAM as well as ROM, where a
// reset keeps exactly the loaded bytes initialised: Additional keeps the
// earlier program's bytes kept, Replace takes every earlier one back to its
// power-on state, and breakpoints stay through both.
TEST(ProgramLoad, AdditionalKeepsAndReplaceClearsEveryEarlierLoad) {
    auto m = Board(MemoryConfig{0x01FF, 0xFF00, 0x8000, 0x7FFF});  // $8000-$8FFF RAM and ROM
    RecordingHost host;
    const auto load = [&](const std::string& records, LoadMode mode) {
        const std::string text = records + "\n";
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return LoadProgramBytes(*m, host, "prog.s19", bytes, "", nullptr, mode);
    };
    constexpr uint8_t kRamRom = ATTR_RAM | ATTR_ROM;
    constexpr uint8_t kLoaded = kRamRom | ATTR_CODE | ATTR_INIT;
    ASSERT_TRUE(load(S1(0x8000, {0x11, 0x12}), LoadMode::Replace));
    m->memory.attributes[0x8001] |= ATTR_BREAK;
    m->memory.attributes[0x9000] |= ATTR_CODE | ATTR_INIT;  // code a recalled snapshot brought
    ASSERT_TRUE(load(S1(0x8010, {0x21}), LoadMode::Additional));
    ResetCpu(*m);
    EXPECT_EQ(m->memory.attributes[0x8000], kLoaded) << "the monitor, kept through the reset";
    EXPECT_EQ(m->memory.attributes[0x8010], kLoaded);
    EXPECT_EQ(m->loadedBytes.count(), 3u);

    ASSERT_TRUE(load(S1(0x8020, {0x31}), LoadMode::Replace));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(m->memory.attributes[0x8000], kRamRom);
    EXPECT_EQ(m->memory.attributes[0x8001], kRamRom | ATTR_BREAK);
    EXPECT_EQ(m->memory.attributes[0x8010], kRamRom);
    EXPECT_EQ(m->memory.attributes[0x9000], ATTR_ROM);
    EXPECT_EQ(m->memory.data[0x8000], 0);
    EXPECT_EQ(m->memory.data[0x8010], 0);
    EXPECT_EQ(m->memory.attributes[0x8020], kLoaded);
    EXPECT_EQ(m->memory.data[0x8020], 0x31);
    EXPECT_EQ(m->loadedBytes.count(), 1u);
}

// A load that places no byte takes nothing away, in either mode: the
// program in memory stays whole, with what a reset keeps of it.
TEST(ProgramLoad, ALoadThatPlacesNothingLeavesTheProgramThere) {
    std::vector<uint8_t> cut = ReadBytes(kNamedElf);
    cut.resize(cut.size() / 2);
    const std::string noRecords = "this is a listing, not a program\n";
    const std::string refusedAtOnce = S1(0x0100, {0x01}) + "\n";
    const std::vector<std::vector<uint8_t>> files = {
        cut, {noRecords.begin(), noRecords.end()}, {refusedAtOnce.begin(), refusedAtOnce.end()}};
    for (LoadMode mode : {LoadMode::Replace, LoadMode::Additional}) {
        for (const std::vector<uint8_t>& file : files) {
            auto m = Board();
            auto before = Board();
            RecordingHost host;
            ASSERT_TRUE(LoadProgramFile(*m, host, kNamedElf));
            ASSERT_TRUE(LoadProgramFile(*before, host, kNamedElf));
            LoadProgramBytes(*m, host, "other", file, "", nullptr, mode);
            EXPECT_TRUE(SameMemory(*m, *before));
            EXPECT_EQ(m->loadedBytes, before->loadedBytes);
        }
    }
    auto m = Board();
    RecordingHost host;
    ASSERT_TRUE(LoadProgramFile(*m, host, kNamedElf));
    EXPECT_FALSE(LoadProgramFile(*m, host, "/nonexistent/prog.s19"));
    EXPECT_EQ(m->memory.attributes[0x8000] & ATTR_CODE, ATTR_CODE);
}

// The ELF file an S-record file was made from, beside it under the same
// base name in either case; an ELF file has no other.
TEST(ProgramLoad, FindsTheElfBesideAnSRecordFile) {
    test_support::TempDir dir;
    for (const char* name : {"lower.s19", "lower.elf", "UPPER.S19", "UPPER.ELF", "alone.s19", "prog.elf"}) {
        std::ofstream(dir / name) << "x";
    }
    EXPECT_EQ(FindElfBeside((dir / "lower.s19").string()), (dir / "lower.elf").string());
    EXPECT_EQ(FindElfBeside((dir / "UPPER.S19").string()), (dir / "UPPER.ELF").string());
    EXPECT_EQ(FindElfBeside((dir / "alone.s19").string()), "");
    EXPECT_EQ(FindElfBeside((dir / "prog.elf").string()), "");
}
