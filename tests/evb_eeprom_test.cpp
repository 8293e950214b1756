// The EVB's EEPROM: PPROG's rules for latching, erasing and programming,
// each sequence run as a program makes its accesses with the E clocks
// passing between them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "board/evb/evb.h"
#include "core/checked_access.h"
#include "core/cpu.h"
#include "run/eeprom_file.h"
#include "test_support.h"
#include "tests/cpu_fixture.h"

namespace {

constexpr uint16_t kPprog = 0x103B;
constexpr uint16_t kConfig = 0x103F;
constexpr uint16_t kSpin = 0x8000;  // BRA * : 3 E clocks a step

// One access of a sequence: a write, or E clocks let pass (address 0).
struct Access {
    uint16_t address;
    uint32_t value;
};
constexpr Access Wait(uint32_t clocks) { return {0, clocks}; }

struct SequenceCase {
    const char* name;
    uint32_t eClockKhz;  // the E clock setting, 0 for none
    std::vector<Access> accesses;
    // What each address reads afterwards, through PPROG's normal reads.
    std::vector<std::pair<uint16_t, uint8_t>> expected;
};

class EepromSequence : public ::testing::TestWithParam<SequenceCase> {
protected:
    EepromSequence() : owner(std::make_unique<Machine>()), m(*owner) {
        ChooseBoard(m, BoardKind::Evb);
        evb::EepromImage image = evb::ErasedEeprom();
        for (size_t i = 0; i < evb::kEepromSize; ++i) image[i] = uint8_t(0x55 ^ i);
        evb::PutEeprom(m, image);
        PowerOn(m, MemoryConfig{});
        cpu_fixture::PlaceSpin(m, kSpin);
    }
    void Spin(uint32_t clocks) { cpu_fixture::RunSteps(m, (clocks + 2) / 3); }
    std::unique_ptr<Machine> owner;
    Machine& m;
};

constexpr uint8_t kLatch = evb::kEelat;
constexpr uint8_t kOn = evb::kEelat | evb::kEpgm;
constexpr uint8_t kByteErase = evb::kByte | evb::kErase;
constexpr uint8_t kRowErase = evb::kRow | evb::kErase;
constexpr uint32_t k10ms = 20000;  // at 2 MHz

TEST_P(EepromSequence, LeavesTheCellsAsTheChipWould) {
    const SequenceCase& c = GetParam();
    m.hardware.EClock.store(c.eClockKhz);
    for (const Access& a : c.accesses) {
        if (a.address == 0) {
            Spin(a.value);
        } else {
            Write8(m, a.address, uint8_t(a.value));
            ASSERT_EQ(m.execStatus, 0u) << "write of $" << std::hex << a.value << " to $" << a.address;
        }
    }
    Write8(m, kPprog, 0);
    Write8(m, kPprog, 0);
    for (const auto& [address, value] : c.expected) {
        EXPECT_EQ(Read8(m, address), value) << "at $" << std::hex << address;
    }
    EXPECT_EQ(m.execStatus, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pprog, EepromSequence,
    testing::Values(
        // $B605 holds $50: programming $0F over it gives $00, old AND new.
        SequenceCase{"ProgramOnlyClearsBits",
                     0,
                     {{kPprog, kLatch}, {0xB605, 0x0F}, {kPprog, kOn}, Wait(k10ms), {kPprog, kLatch}},
                     {{0xB605, 0x00}, {0xB604, 0x51}}},
        SequenceCase{"ByteEraseThenProgram",
                     0,
                     {{kPprog, kByteErase | kLatch},
                      {0xB605, 0},
                      {kPprog, kByteErase | kOn},
                      Wait(k10ms),
                      {kPprog, kByteErase | kLatch},
                      {kPprog, 0},
                      {kPprog, kLatch},
                      {0xB605, 0xA5},
                      {kPprog, kOn},
                      Wait(k10ms)},
                     {{0xB605, 0xA5}, {0xB606, 0x53}}},
        SequenceCase{"RowEraseTakesTheSixteenBytesOfTheRow",
                     0,
                     {{kPprog, kRowErase | kLatch}, {0xB613, 0}, {kPprog, kRowErase | kOn}, Wait(k10ms)},
                     {{0xB60F, 0x55 ^ 0x0F}, {0xB610, 0xFF}, {0xB61F, 0xFF}, {0xB620, 0x55 ^ 0x20}}},
        SequenceCase{"BulkEraseTakesTheArrayButNotConfig",
                     0,
                     {{kPprog, evb::kErase | kLatch}, {0xB7FF, 0}, {kPprog, evb::kErase | kOn}, Wait(k10ms)},
                     {{0xB600, 0xFF}, {0xB7FF, 0xFF}, {kConfig, 0x0F}}},
        SequenceCase{"VoltageOffTooEarlyChangesNothing",
                     0,
                     {{kPprog, kLatch}, {0xB605, 0x00}, {kPprog, kOn}, Wait(k10ms - 100), {kPprog, kLatch}},
                     {{0xB605, 0x50}}},
        // At 1 MHz the 10 ms are 10,000 E clocks.
        SequenceCase{"TheTimeFollowsTheEClockSetting",
                     1000,
                     {{kPprog, kLatch}, {0xB605, 0x00}, {kPprog, kOn}, Wait(10000), {kPprog, kLatch}},
                     {{0xB605, 0x00}}},
        SequenceCase{"NoVoltageWithoutALatchedAddress",
                     0,
                     {{kPprog, kLatch}, {kPprog, kOn}, Wait(k10ms), {kPprog, kLatch}},
                     {{0xB600, 0x55}, {kPprog, 0x00}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(EepromSequence, EpgmComesOnlyAfterEelatAndALatchedWrite) {
    Write8(m, kPprog, kOn);  // both at once: neither
    EXPECT_EQ(Read8(m, kPprog), 0x00);
    Write8(m, kPprog, kLatch);
    Write8(m, kPprog, kOn);  // nothing latched yet
    EXPECT_EQ(Read8(m, kPprog), kLatch);
    Write8(m, 0xB600, 0x00);
    Write8(m, kPprog, kOn);
    EXPECT_EQ(Read8(m, kPprog), kOn);
    Write8(m, kPprog, kOn | kByteErase);  // the voltage stays on: PPROG holds
    EXPECT_EQ(Read8(m, kPprog), kOn);
    Write8(m, kPprog, 0x00);  // turning it off takes the whole write: back to reading
    EXPECT_EQ(Read8(m, kPprog), 0x00);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(EepromSequence, ConfigIsProgrammedLikeACellAndTakesEffectAtTheNextReset) {
    // NOCOP programmed to zero: the COP runs after the next reset.
    Write8(m, kPprog, kLatch);
    Write8(m, kConfig, 0x0B);
    Write8(m, kPprog, kOn);
    Spin(k10ms);
    Write8(m, kPprog, kLatch);
    Write8(m, kPprog, 0);
    EXPECT_EQ(Read8(m, kConfig), 0x0F);
    EXPECT_EQ(evb::TakeEeprom(m)[evb::kEepromSize], 0x0B);
    ResetMachine(m);
    EXPECT_EQ(Read8(m, kConfig), 0x0B);
    EXPECT_TRUE(m.evb.copEnabled);
}

TEST_F(EepromSequence, AWriteWithoutTheSequenceChangesNothingAndIsReportedAsARomWrite) {
    Write8(m, 0xB610, 0x00);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0xB610);
    EXPECT_EQ(m.memory.data[0xB610], 0x55 ^ 0x10);
    m.execStatus = 0;
    m.StatusAddress = 0;
    m.protections.reportRomWrite = false;
    Write16(m, 0xB610, 0x0000);
    EXPECT_EQ(m.execStatus, 0u);
    EXPECT_EQ(Read8(m, 0xB611), 0x55 ^ 0x11);
}

TEST_F(EepromSequence, WhileEelatIsSetTheArrayReadsAsNoValue) {
    Write8(m, kPprog, kLatch);
    Read8(m, 0xB620);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);
    EXPECT_EQ(m.StatusAddress, 0xB620);
}

TEST(EepromFile, OnlyTheExactSizeIsAnEeprom) {
    std::string error;
    std::vector<uint8_t> bytes(evb::kEepromImageSize, 0x12);
    const auto image = ParseEepromBytes(bytes, error);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)[evb::kEepromSize], 0x12);
    for (size_t size : {size_t(0), size_t(512), size_t(514)}) {
        bytes.assign(size, 0);
        EXPECT_FALSE(ParseEepromBytes(bytes, error)) << size;
        EXPECT_NE(error.find("513 bytes"), std::string::npos) << error;
    }
}

}  // namespace
