// Save State and Recall State: the file layout, the round trip, and that a
// bad file or a failed save never costs the user what they had.
#include "run/snapshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/settings.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::RecordingHost;

const MessageBoxText kErrorSaving{"HC11 State", "Error saving", BoxIcon::Error};
const MessageBoxText kErrorLoading{"HC11 State", "Error loading", BoxIcon::Error};

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A machine in which every byte, attribute and register has a value of its
// own, so a byte that lands in the wrong place shows up.
void FillDistinct(Machine& m, uint8_t seed) {
    PowerOn(m, MemoryConfig{});
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        m.memory.data[a] = uint8_t(a * 7 + (a >> 8) + seed);
        m.memory.attributes[a] = uint8_t((a + seed) % 0x80);
    }
    m.memory.attributes[0x8000] = ATTR_CODE | ATTR_INIT | ATTR_ROM | ATTR_BREAK;
    m.memory.attributes[0x0040] = ATTR_RAM | ATTR_INIT | ATTR_WATCH;
    CpuState& c = m.cpu;
    c.EClockTicks = 0x11223344u + seed;
    c.idleTicks = 0x55667788u + seed;
    c.SetA(uint8_t(0xA1 + seed));
    c.SetB(uint8_t(0xB2 + seed));
    c.X = uint16_t(0x1234 + seed);
    c.Y = uint16_t(0x5678 + seed);
    c.SP = uint16_t(0x7FF0 + seed);
    c.PC = uint16_t(0x8123 + seed);
    c.UnpackCcr(uint8_t(0xA5 ^ seed));
    c.cliPending = seed & 1;
    c.waitState = (seed >> 1) & 1;
}

void ExpectSameMachine(const Machine& want, const Machine& got) {
    EXPECT_TRUE(want.memory.data == got.memory.data);
    EXPECT_TRUE(want.memory.attributes == got.memory.attributes);
    EXPECT_EQ(EncodeCpuState(want.cpu), EncodeCpuState(got.cpu));
    EXPECT_EQ(want.cpu.EClockTicks, got.cpu.EClockTicks);
    EXPECT_EQ(want.cpu.idleTicks, got.cpu.idleTicks);
    EXPECT_EQ(want.cpu.D, got.cpu.D);
    EXPECT_EQ(want.cpu.X, got.cpu.X);
    EXPECT_EQ(want.cpu.Y, got.cpu.Y);
    EXPECT_EQ(want.cpu.SP, got.cpu.SP);
    EXPECT_EQ(want.cpu.PC, got.cpu.PC);
    EXPECT_EQ(want.cpu.PackCcr(), got.cpu.PackCcr());
    EXPECT_EQ(want.cpu.cliPending, got.cpu.cliPending);
    EXPECT_EQ(want.cpu.waitState, got.cpu.waitState);
}

class SnapshotTest : public ::testing::Test {
protected:
    SnapshotTest() : dir(scratch.path()), file(dir / kSnapshotFileName) {}
    std::vector<fs::path> Listing() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        return names;
    }

    test_support::TempDir scratch;
    fs::path dir;
    fs::path file;
    RecordingHost host;
};

// --- The file ---------------------------------------------------------------

TEST_F(SnapshotTest, SavedFileHasDataThenAttributesThenALittleEndianRecord) {
    Machine m;
    FillDistinct(m, 0);
    CpuState& c = m.cpu;
    c.EClockTicks = 0x11223344;
    c.idleTicks = 0x0A0B0C0D;
    c.SetA(0xAA);
    c.SetB(0xBB);
    c.X = 0x1122;
    c.Y = 0x3344;
    c.SP = 0x7FFE;
    c.PC = 0x8042;
    c.UnpackCcr(0);
    c.flagN = 1;
    c.flagC = 1;
    c.flagX = 1;
    c.cliPending = 1;
    c.waitState = 0;
    ASSERT_TRUE(SaveState(m, file, host));
    EXPECT_TRUE(host.boxes.empty());

    const std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 131100u);
    EXPECT_TRUE(std::equal(m.memory.data.begin(), m.memory.data.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(m.memory.attributes.begin(), m.memory.attributes.end(), bytes.begin() + 65536));
    const std::vector<uint8_t> record(bytes.begin() + 131072, bytes.end());
    // clang-format off
    const std::vector<uint8_t> expected = {
        0x44, 0x33, 0x22, 0x11,  // EClockTicks
        0x0D, 0x0C, 0x0B, 0x0A,  // idleTicks
        0xBB, 0xAA,              // B, A
        0x22, 0x11,              // X
        0x44, 0x33,              // Y
        0xFE, 0x7F,              // SP at 131086
        0x42, 0x80,              // PC at 131088
        0, 1, 0, 1, 0, 0, 1, 0,  // V N Z C I H X S
        1, 0,                    // cliPending, waitState
    };
    // clang-format on
    EXPECT_EQ(record, expected);
    EXPECT_EQ(bytes[131081], 0xAA);
}

TEST_F(SnapshotTest, RecallBringsBackEveryByteAttributeAndRegister) {
    Machine saved;
    FillDistinct(saved, 3);
    ASSERT_TRUE(SaveState(saved, file, host));

    Machine m;
    FillDistinct(m, 90);
    m.io.rtiCount = 1234;  // the devices are not part of a snapshot
    ASSERT_TRUE(RecallState(m, file, host));
    EXPECT_TRUE(host.boxes.empty());
    ExpectSameMachine(saved, m);
    EXPECT_EQ(m.io.rtiCount, 1234u);

    // And the file it came from reproduces byte for byte.
    ASSERT_TRUE(SaveState(m, dir / "again.bin", host));
    EXPECT_EQ(ReadAll(dir / "again.bin"), ReadAll(file));
}

TEST(SnapshotRecord, FlagBytesOtherThanZeroReadAsSet) {
    std::array<uint8_t, kCpuRecordSize> record{};
    record[18] = 2;     // V
    record[21] = 0xFF;  // C
    record[27] = 7;     // waitState
    const CpuState cpu = DecodeCpuState(record);
    EXPECT_EQ(cpu.flagV, 1);
    EXPECT_EQ(cpu.flagC, 1);
    EXPECT_EQ(cpu.waitState, 1);
    EXPECT_EQ(cpu.flagN, 0);
}

// --- Recall refuses a bad file -----------------------------------------------

TEST_F(SnapshotTest, RecallOfAFileThatIsNotOneSnapshotChangesNothing) {
    Machine other;
    FillDistinct(other, 50);
    const SnapshotBytes good = CaptureSnapshot(other);

    struct Case {
        const char* what;
        size_t size;
    };
    // The last is the size of an EVB snapshot whose board byte names no
    // board: it once read as recalled, with nothing changed and no box.
    const Case cases[] = {{"empty", 0},
                          {"one byte short", 131099},
                          {"one byte long", 131101},
                          {"EVB-sized, naming no board", kSnapshotSize + EvbSnapshotBlockSize()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(good);
        bytes.resize(c.size, 0x5A);
        WriteAll(file, bytes);
        Machine m;
        FillDistinct(m, 1);
        Machine before;
        FillDistinct(before, 1);
        host.boxes.clear();
        EXPECT_FALSE(RecallState(m, file, host));
        ExpectSameMachine(before, m);
        EXPECT_EQ(host.boxes, std::vector{kErrorLoading});
    }
}

TEST_F(SnapshotTest, RecallOfAMissingOrUnreadableFileChangesNothing) {
    const fs::path paths[] = {dir / "absent.bin", dir};  // a folder cannot be read as a file
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        Machine m;
        FillDistinct(m, 1);
        Machine before;
        FillDistinct(before, 1);
        host.boxes.clear();
        EXPECT_FALSE(RecallState(m, path, host));
        ExpectSameMachine(before, m);
        EXPECT_EQ(host.boxes, std::vector{kErrorLoading});
    }
}

// --- Save never loses the old snapshot ---------------------------------------

TEST_F(SnapshotTest, SaveFailingHalfWayKeepsTheOldSnapshot) {
    Machine old;
    FillDistinct(old, 7);
    ASSERT_TRUE(SaveState(old, file, host));
    const std::vector<uint8_t> oldBytes = ReadAll(file);

    // The disk fills up half way through the attributes.
    int blocks = 0;
    const SnapshotBlockWriter failing = [&](std::ostream& out, std::span<const uint8_t> block) {
        if (++blocks == 1) {
            return bool(out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size())));
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() / 2));
        return false;
    };
    Machine m;
    FillDistinct(m, 8);
    EXPECT_FALSE(SaveState(m, file, host, {}, failing));
    EXPECT_EQ(host.boxes, std::vector{kErrorSaving});
    EXPECT_EQ(ReadAll(file), oldBytes);
    EXPECT_EQ(Listing(), std::vector<fs::path>{kSnapshotFileName});  // no temporary file left behind
}

TEST_F(SnapshotTest, SaveReplacesTheOldSnapshotWhole) {
    Machine old;
    FillDistinct(old, 7);
    ASSERT_TRUE(SaveState(old, file, host));
    Machine m;
    FillDistinct(m, 8);
    ASSERT_TRUE(SaveState(m, file, host));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(ReadAll(file), CaptureSnapshot(m));
    EXPECT_EQ(Listing(), std::vector<fs::path>{kSnapshotFileName});
}

TEST_F(SnapshotTest, SaveIntoAMissingFolderShowsTheBox) {
    Machine m;
    FillDistinct(m, 0);
    EXPECT_FALSE(SaveState(m, dir / "missing" / kSnapshotFileName, host));
    EXPECT_EQ(host.boxes, std::vector{kErrorSaving});
    EXPECT_TRUE(Listing().empty());
}

// --- Where the file lives, and the machine lock ----------------------------------

TEST_F(SnapshotTest, TheFileLivesInTheLoadFolderOrElseTheCurrentDirectory) {
    MemorySettingsStore store;
    EXPECT_EQ(SnapshotPath(store), fs::path(kSnapshotFileName));
    EXPECT_FALSE(store.Find(kSettingsSection, kKeyDefaultS19Dir)) << "reading the folder must not create it";

    WriteDefaultS19Dir(store, dir.string() + "/");
    EXPECT_EQ(SnapshotPath(store), dir / kSnapshotFileName);

    WriteDefaultS19Dir(store, (dir / "gone").string() + "/");
    EXPECT_EQ(SnapshotPath(store), fs::path(kSnapshotFileName));
}

TEST_F(SnapshotTest, BoxesAreShownOutsideTheMachineLock) {
    bool locked = false;
    int touches = 0;
    const MachineAccess access = [&](const std::function<void()>& touch) {
        locked = true;
        ++touches;
        touch();
        locked = false;
    };
    std::vector<bool> lockedDuringBox;
    struct Host : MessageHost {
        bool& locked;
        std::vector<bool>& seen;
        Host(bool& l, std::vector<bool>& s) : locked(l), seen(s) {}
        void ShowMessageBox(const MessageBoxText&) override { seen.push_back(locked); }
    } lockWatcher(locked, lockedDuringBox);

    Machine m;
    FillDistinct(m, 2);
    EXPECT_TRUE(SaveState(m, file, lockWatcher, access));
    EXPECT_TRUE(RecallState(m, file, lockWatcher, access));
    EXPECT_EQ(touches, 2);
    EXPECT_FALSE(SaveState(m, dir / "missing" / "x.bin", lockWatcher, access));
    EXPECT_FALSE(RecallState(m, dir / "absent.bin", lockWatcher, access));
    EXPECT_EQ(touches, 3) << "a failed recall has no business with the machine";
    EXPECT_EQ(lockedDuringBox, (std::vector<bool>{false, false}));
}

}  // namespace
