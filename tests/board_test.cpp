// The board: memory map and reset, the I/O register block with its devices,
// and the timers behind the interrupt sources.
#include "board/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/checked_access.h"
#include "core/hooks.h"
#include "core/machine.h"

namespace {

// Stands in for the terminal window: records what the program sends and
// holds one typed byte, 0 meaning none, as the window's slot does.
class RecordingSci : public SciPort {
public:
    void SciSend(uint8_t byte) override { sent.push_back(byte); }
    bool SciInputPending() override { return typed != 0; }
    uint8_t SciTakeInput() override {
        const uint8_t b = typed;
        typed = 0;
        return b;
    }

    std::vector<uint8_t> sent;
    uint8_t typed = 0;
};

class BoardTest : public ::testing::Test {
protected:
    BoardTest() {
        PowerOn(m, MemoryConfig{});
        m.sci = &sci;
        ClearStatus();
    }
    void ClearStatus() {
        m.execStatus = 0;
        m.StatusAddress = 0;
    }
    void SetSccr2(uint8_t v) { m.memory.data[kRegSccr2] = v; }

    Machine m;
    RecordingSci sci;
};

// --- Power-on: the memory map -------------------------------------------

struct MapCase {
    uint16_t ramMask;
    uint16_t romMask;
    uint16_t address;
    uint8_t attributes;
};

TEST(PowerOnMap, BlocksTakeTheirAttributesFromTheMasks) {
    const MapCase cases[] = {
        // The default map.
        {0x00FF, 0xFF00, 0x0000, ATTR_RAM},
        {0x00FF, 0xFF00, 0x0FFF, ATTR_RAM},
        {0x00FF, 0xFF00, 0x1000, ATTR_IO},
        {0x00FF, 0xFF00, 0x1FFF, ATTR_IO},
        {0x00FF, 0xFF00, 0x2000, ATTR_RAM},
        {0x00FF, 0xFF00, 0x7FFF, ATTR_RAM},
        {0x00FF, 0xFF00, 0x8000, ATTR_ROM},
        {0x00FF, 0xFF00, 0xFFFF, ATTR_ROM},
        // Everything RAM, nothing loadable; the I/O block stays I/O.
        {0xFFFF, 0x0000, 0x0000, ATTR_RAM},
        {0xFFFF, 0x0000, 0x1800, ATTR_IO},
        {0xFFFF, 0x0000, 0xF000, ATTR_RAM},
        // Both bits: writable and loadable.
        {0xFFFF, 0xFFFF, 0x4321, ATTR_RAM | ATTR_ROM},
        {0xFFFF, 0xFFFF, 0x1234, ATTR_IO},
        // Neither bit: no attributes at all.
        {0x0001, 0x8000, 0x2000, 0},
        {0x0001, 0x8000, 0xEFFF, 0},
        {0x0001, 0x8000, 0xF000, ATTR_ROM},
        // Bit 1 alone in either mask still leaves the block I/O only.
        {0x0002, 0x0002, 0x1000, ATTR_IO},
        {0x0002, 0x0002, 0x0FFF, 0},
        {0x0002, 0x0002, 0x2000, 0},
        {0x0000, 0x0000, 0x1FFF, ATTR_IO},
    };
    for (const MapCase& c : cases) {
        Machine m;
        // Attributes left over from anything before are wiped, whatever they were.
        m.memory.attributes.fill(ATTR_CODE | ATTR_INIT | ATTR_BREAK | ATTR_WATCH);
        PowerOn(m, c.ramMask, c.romMask, 0x8000, 0x7FFF);
        EXPECT_EQ(m.memory.attributes[c.address], c.attributes)
            << std::hex << "RAM " << c.ramMask << " ROM " << c.romMask << " at " << c.address;
    }
}

TEST(PowerOnMap, KeepsDataOutsideTheIoBlockAndClearsTheRegisters) {
    Machine m;
    m.memory.data.fill(0x5A);
    m.io.rtiTick = true;
    m.io.keyCode = 0x0100;
    m.io.lcdDirty = false;
    PowerOn(m, MemoryConfig{});
    EXPECT_EQ(m.memory.data[0x0FFF], 0x5A);
    EXPECT_EQ(m.memory.data[0x2000], 0x5A);
    EXPECT_EQ(m.memory.data[0xFFFF], 0x5A);
    for (uint32_t a = kIoBase; a < kIoBase + kIoSize; ++a) ASSERT_EQ(m.memory.data[a], 0) << std::hex << a;
    EXPECT_FALSE(m.io.rtiTick);
    EXPECT_EQ(m.io.keyCode.load(), 0);
    EXPECT_TRUE(m.io.lcdDirty);
}

// --- Power-on and reset: the CPU start state ----------------------------

// Puts every field that the start state defines away from its start value.
void Scramble(CpuState& cpu) {
    cpu.UnpackCcr(0xAF);  // S, H, Z, V, C set; X, I, N clear
    cpu.cliPending = 1;
    cpu.waitState = 1;
    cpu.EClockTicks = 1234;
    cpu.idleTicks = 56;
    cpu.D = 0xA1B2;
    cpu.X = 0xC3D4;
    cpu.Y = 0xE5F6;
    cpu.PC = 0x9000;
    cpu.SP = 0x0123;
}

void ExpectStartState(const CpuState& cpu) {
    EXPECT_EQ(cpu.PackCcr(), 0x50);
    EXPECT_EQ(cpu.cliPending, 0);
    EXPECT_EQ(cpu.waitState, 0);
    EXPECT_EQ(cpu.EClockTicks, 0u);
    EXPECT_EQ(cpu.idleTicks, 0u);
    // A, B, X and Y are never part of it.
    EXPECT_EQ(cpu.D, 0xA1B2);
    EXPECT_EQ(cpu.X, 0xC3D4);
    EXPECT_EQ(cpu.Y, 0xE5F6);
}

TEST(PowerOnCpu, StartsAtTheDefaultPcAndSp) {
    Machine m;
    Scramble(m.cpu);
    PowerOn(m, 0x00FF, 0xFF00, 0x8000, 0x7FFF);
    ExpectStartState(m.cpu);
    EXPECT_EQ(m.cpu.PC, 0x8000);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
}

TEST(PowerOnCpu, DefaultPcZeroTakesTheVectorWhateverItHolds) {
    Machine fresh;
    PowerOn(fresh, 0x00FF, 0xFF00, 0x0000, 0x7FFF);
    EXPECT_EQ(fresh.cpu.PC, 0x0000);
    EXPECT_EQ(fresh.cpu.SP, 0x7FFF);

    // Unlike reset, power-on does not ask whether the vector was loaded.
    Machine m;
    m.memory.data[0xFFFE] = 0x12;
    m.memory.data[0xFFFF] = 0x34;
    PowerOn(m, 0x00FF, 0xFF00, 0x0000, 0x6000);
    EXPECT_EQ(m.cpu.PC, 0x1234);
    EXPECT_EQ(m.cpu.SP, 0x6000);
}

TEST_F(BoardTest, ResetGivesTheStartStateAndKeepsPcSpWithoutAVector) {
    Scramble(m.cpu);
    // One loaded vector byte is not enough.
    m.memory.attributes[0xFFFE] |= ATTR_CODE | ATTR_INIT;
    m.memory.data[0xFFFE] = 0x80;
    ResetCpu(m);
    ExpectStartState(m.cpu);
    EXPECT_EQ(m.cpu.PC, 0x9000);
    EXPECT_EQ(m.cpu.SP, 0x0123);
}

TEST_F(BoardTest, ResetWithALoadedVectorStartsThereWithSpZero) {
    Scramble(m.cpu);
    m.memory.data[0xFFFE] = 0x81;
    m.memory.data[0xFFFF] = 0x23;
    m.memory.attributes[0xFFFE] |= ATTR_CODE | ATTR_INIT;
    m.memory.attributes[0xFFFF] |= ATTR_CODE | ATTR_INIT;
    ResetCpu(m);
    ExpectStartState(m.cpu);
    EXPECT_EQ(m.cpu.PC, 0x8123);
    EXPECT_EQ(m.cpu.SP, 0x0000);
}

TEST_F(BoardTest, ResetTakesEveryAttributeFromTheNoAccessRegion) {
    m.memory.attributes[2] |= ATTR_BREAK;
    m.memory.attributes[3] |= ATTR_WATCH;
    m.memory.attributes[4] |= ATTR_WATCH;
    ResetCpu(m);  // noAccessBytes is 4 by default
    for (uint16_t a = 0; a < 4; ++a) EXPECT_EQ(m.memory.attributes[a], 0) << a;
    EXPECT_EQ(m.memory.attributes[4], ATTR_RAM | ATTR_WATCH);

    // The region now reads as never written and refuses writes.
    ClearStatus();
    Read8(m, 0x0001);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);
    EXPECT_EQ(m.StatusAddress, 0x0001);
    ClearStatus();
    Write8(m, 0x0002, 0x11);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0x0002);

    // Lowering the option later gives nothing back.
    m.protections.noAccessBytes = 0;
    ResetCpu(m);
    EXPECT_EQ(m.memory.attributes[0], 0);
}

TEST_F(BoardTest, ResetNoAccessRegionFollowsTheOption) {
    for (int bytes : {0, 1, 255}) {
        PowerOn(m, MemoryConfig{});
        m.protections.noAccessBytes = bytes;
        ResetCpu(m);
        if (bytes > 0) {
            EXPECT_EQ(m.memory.attributes[bytes - 1], 0) << bytes;
        }
        EXPECT_EQ(m.memory.attributes[bytes], ATTR_RAM) << bytes;
    }
}

// A byte the last load placed in a RAM-and-ROM block used to lose its
// initialised bit at reset like any RAM; it now keeps it, while a byte of an
// earlier load or a snapshot there (code, but not this load's) does not.
TEST_F(BoardTest, ResetMakesRamUndefinedButKeepsItsBytesRomAndNowWhatTheLastLoadPlaced) {
    PowerOn(m, 0x80FF, 0xFF00, 0x8000, 0x7FFF);  // $F000-$FFFF is RAM and ROM
    Write8(m, 0x2000, 0x77);
    // Code loaded into plain ROM and into the RAM-and-ROM block.
    m.memory.attributes[0x9000] |= ATTR_CODE | ATTR_INIT;
    m.memory.attributes[0xF000] |= ATTR_CODE | ATTR_INIT;
    m.memory.attributes[0xF001] |= ATTR_CODE | ATTR_INIT;
    m.loadedBytes.set(0x9000);
    m.loadedBytes.set(0xF000);
    ResetCpu(m);
    EXPECT_EQ(m.memory.data[0x2000], 0x77);
    EXPECT_EQ(m.memory.attributes[0x2000], ATTR_RAM);
    EXPECT_EQ(m.memory.attributes[0x9000], ATTR_ROM | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m.memory.attributes[0xF000], ATTR_RAM | ATTR_ROM | ATTR_CODE | ATTR_INIT);
    EXPECT_EQ(m.memory.attributes[0xF001], ATTR_RAM | ATTR_ROM | ATTR_CODE);
    ClearStatus();
    EXPECT_EQ(Read8(m, 0x2000), 0x77);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);

    // A loaded byte in the no-access region loses everything all the same.
    m.memory.attributes[0x0002] |= ATTR_INIT;
    m.loadedBytes.set(0x0002);
    ResetCpu(m);
    EXPECT_EQ(m.memory.attributes[0x0002], 0);
    // Power-on forgets what was loaded.
    PowerOn(m, 0x80FF, 0xFF00, 0x8000, 0x7FFF);
    EXPECT_TRUE(m.loadedBytes.none());
}

TEST_F(BoardTest, ResetMachineAlsoClearsTheDevices) {
    m.memory.data[0x1200] = 'A';
    m.io.copCount = 99;
    m.io.lcdDirty = false;
    ResetMachine(m);
    EXPECT_EQ(m.memory.data[0x1200], 0);
    EXPECT_EQ(m.io.copCount, 0u);
    EXPECT_TRUE(m.io.lcdDirty);
}

// --- The register map ---------------------------------------------------

enum class ReadKind { Unsupported, Stored, Composed };

struct RegisterCase {
    uint16_t address;
    ReadKind read;
    bool writable;
    bool writeStores;  // the written byte lands in the register image
};

// SCDR and COPRST have their own tests below.
constexpr RegisterCase kRegisterMap[] = {
    {0x1000, ReadKind::Unsupported, false, false}, {0x101F, ReadKind::Unsupported, false, false},
    {0x1020, ReadKind::Stored, true, true},                                                      // TCTL1
    {0x1021, ReadKind::Unsupported, false, false}, {0x1024, ReadKind::Stored, true, true},       // TMSK2
    {0x1025, ReadKind::Unsupported, true, true},                                                 // TFLG2
    {0x1026, ReadKind::Stored, true, true},                                                      // PACTL
    {0x102B, ReadKind::Unsupported, true, true},                                                 // BAUD
    {0x102C, ReadKind::Unsupported, true, true},                                                 // SCCR1
    {0x102D, ReadKind::Stored, true, true},                                                      // SCCR2
    {0x102E, ReadKind::Composed, false, false},                                                  // SCSR
    {0x1030, ReadKind::Unsupported, true, true},                                                 // ADCTL
    {0x1031, ReadKind::Stored, false, false},                                                    // ADR1
    {0x1034, ReadKind::Stored, false, false},                                                    // ADR4
    {0x1035, ReadKind::Unsupported, true, true},                                                 // BPROT
    {0x1036, ReadKind::Unsupported, false, false}, {0x1039, ReadKind::Unsupported, true, true},  // OPTION
    {0x103B, ReadKind::Unsupported, false, false}, {0x1040, ReadKind::Unsupported, false, false},
    {0x1100, ReadKind::Composed, false, false},  // keypad
    {0x1101, ReadKind::Composed, false, false},    {0x1102, ReadKind::Unsupported, false, false},
    {0x1110, ReadKind::Unsupported, true, false},  // buzzer
    {0x1111, ReadKind::Unsupported, false, false}, {0x11FF, ReadKind::Unsupported, false, false},
    {0x1200, ReadKind::Unsupported, true, true},  // LCD
    {0x12C7, ReadKind::Unsupported, true, true},   {0x12C8, ReadKind::Unsupported, true, true},
    {0x12C9, ReadKind::Unsupported, false, false}, {0x1FFF, ReadKind::Unsupported, false, false},
};

TEST_F(BoardTest, RegisterMapWithUnsupportedIoReported) {
    for (const RegisterCase& c : kRegisterMap) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        IoReset(m);
        ClearStatus();
        EXPECT_EQ(IoWrite(m, c.address, 0x5A), c.writable);
        EXPECT_EQ(m.execStatus, 0u) << "a refused write is the caller's to report";
        EXPECT_EQ(m.memory.data[c.address], c.writeStores ? 0x5A : 0);

        // A byte in the image, as a snapshot recall would leave it.
        m.memory.data[c.address] = 0x3C;
        ClearStatus();
        const uint8_t v = IoRead(m, c.address);
        if (c.read == ReadKind::Unsupported) {
            EXPECT_EQ(v, 0);
            EXPECT_EQ(m.execStatus, ST_UNINIT_READ);
            EXPECT_EQ(m.StatusAddress, c.address);
        } else {
            if (c.read == ReadKind::Stored) {
                EXPECT_EQ(v, 0x3C);
            }
            EXPECT_EQ(m.execStatus, 0u);
        }
    }
}

TEST_F(BoardTest, RegisterMapWithUnsupportedIoSilent) {
    m.protections.reportUnsupportedIo = false;
    for (const RegisterCase& c : kRegisterMap) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        IoReset(m);
        ClearStatus();
        EXPECT_TRUE(IoWrite(m, c.address, 0x5A));
        EXPECT_EQ(m.memory.data[c.address], c.writeStores ? 0x5A : 0) << "dropped writes store nothing";
        m.memory.data[c.address] = 0x3C;
        const uint8_t v = IoRead(m, c.address);
        if (c.read == ReadKind::Unsupported) {
            EXPECT_EQ(v, 0);
        }
        EXPECT_EQ(m.execStatus, 0u);
        EXPECT_EQ(m.StatusAddress, 0);
    }
}

TEST_F(BoardTest, UnsupportedAccessThroughTheCheckedPaths) {
    // A refused write adds to what the step has, a failed read replaces it.
    m.memory.attributes[0x1000] |= ATTR_WATCH;
    Write8(m, 0x1000, 0x01);
    EXPECT_EQ(m.execStatus, ST_WATCHPOINT | ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0x1000);

    ClearStatus();
    Read8(m, 0x1000);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);

    // The first address noted in a step stands.
    ClearStatus();
    Read8(m, 0x1021);
    Read8(m, 0x1022);
    EXPECT_EQ(m.StatusAddress, 0x1021);
}

TEST_F(BoardTest, WordAccessesAtTheEdgesOfTheIoBlock) {
    // $0FFF is RAM, so the memory path reads $1000 from the image.
    Write8(m, 0x0FFF, 0x12);
    ClearStatus();
    EXPECT_EQ(Read16(m, 0x0FFF), 0x1200);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);

    // I/O followed by RAM is neither.
    ClearStatus();
    EXPECT_EQ(Read16(m, 0x1FFF), 0);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0x1FFF);

    // The last display byte is accepted, the byte after it is not, and that
    // is the address the report names.
    ClearStatus();
    Write16(m, 0x12C8, 0x4142);
    EXPECT_EQ(m.memory.data[0x12C8], 0x41);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, 0x12C9);
}

// --- COPRST -------------------------------------------------------------

struct CopCase {
    std::vector<uint8_t> writes;
    std::vector<bool> accepted;
    uint8_t sequenceByte;
    bool serviced;
};

TEST_F(BoardTest, CoprstServiceSequences) {
    const CopCase cases[] = {
        {{0x55, 0xAA}, {true, true}, 0x00, true},
        {{0xAA, 0x55}, {true, true}, 0x00, true},
        {{0x55, 0x55}, {true, true}, 0x55, false},
        {{0xAA}, {true}, 0xAA, false},
        {{0x00}, {false}, 0x00, false},
        {{0xFF}, {false}, 0x00, false},
        {{0x55, 0x00, 0xAA}, {true, false, true}, 0x00, true},
        {{0xAA, 0xAA, 0x55}, {true, true, true}, 0x00, true},
        {{0x55, 0xAA, 0x55}, {true, true, true}, 0x55, true},
    };
    for (bool report : {true, false}) {
        m.protections.reportUnsupportedIo = report;
        for (const CopCase& c : cases) {
            IoReset(m);
            m.io.copCount = 1234;
            for (size_t i = 0; i < c.writes.size(); ++i) {
                EXPECT_EQ(IoWrite(m, kRegCoprst, c.writes[i]), c.accepted[i])
                    << "write " << i << " of case starting $" << std::hex << int(c.writes[0]);
            }
            EXPECT_EQ(m.memory.data[kRegCoprst], c.sequenceByte);
            EXPECT_EQ(m.io.copCount, c.serviced ? 0u : 1234u);
        }
    }
}

TEST_F(BoardTest, CoprstWrongValueIsReportedEvenWithUnsupportedIoOff) {
    m.protections.reportUnsupportedIo = false;
    Write8(m, kRegCoprst, 0x00);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, kRegCoprst);
}

TEST_F(BoardTest, ServicingKeepsTheCopFromFiring) {
    m.hardware.COPrate = 1000;
    AccountCycles(m, 900);
    Write8(m, kRegCoprst, 0x55);
    Write8(m, kRegCoprst, 0xAA);
    AccountCycles(m, 900);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    AccountCycles(m, 101);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorCop);
}

// --- SCI ----------------------------------------------------------------

TEST_F(BoardTest, ScdrWriteWithTeClearReplacesTheStatusAndSendsNothing) {
    m.memory.attributes[kRegScdr] |= ATTR_WATCH;
    Write8(m, kRegScdr, 'A');
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE) << "the watchpoint bit is dropped";
    EXPECT_EQ(m.StatusAddress, kRegScdr);
    EXPECT_TRUE(sci.sent.empty());
    EXPECT_EQ(m.io.sciTxCountdown, 0);
}

TEST_F(BoardTest, ScdrWritesGoOutEvenWhileBusyAndRestartTheBusyTime) {
    m.hardware.SCIrate = 2000;
    SetSccr2(kSccr2Te);
    EXPECT_EQ(IoRead(m, kRegScsr), kScsrTdre);
    Write8(m, kRegScdr, 'H');
    EXPECT_EQ(IoRead(m, kRegScsr), 0);
    AccountCycles(m, 1500);
    Write8(m, kRegScdr, 'i');
    EXPECT_EQ(sci.sent, (std::vector<uint8_t>{'H', 'i'}));
    EXPECT_EQ(m.execStatus, 0u);
    AccountCycles(m, 1999);
    EXPECT_EQ(IoRead(m, kRegScsr), 0);
    AccountCycles(m, 1);
    EXPECT_EQ(IoRead(m, kRegScsr), kScsrTdre);
}

TEST_F(BoardTest, BusyTimeMayRunBelowZero) {
    m.hardware.SCIrate = 10;
    SetSccr2(kSccr2Te);
    IoWrite(m, kRegScdr, 'x');
    AccountCycles(m, 25);
    EXPECT_EQ(m.io.sciTxCountdown, -15);
    AccountCycles(m, 25);
    EXPECT_EQ(m.io.sciTxCountdown, -15);
    EXPECT_EQ(IoRead(m, kRegScsr), kScsrTdre);
}

TEST_F(BoardTest, ScsrComposesReceiveAndTransmitState) {
    EXPECT_EQ(IoRead(m, kRegScsr), 0x80);
    sci.typed = 'k';
    EXPECT_EQ(IoRead(m, kRegScsr), 0xA0);
    m.io.sciTxCountdown = 1;
    EXPECT_EQ(IoRead(m, kRegScsr), 0x20);
    // The stored byte plays no part; reading takes nothing.
    m.memory.data[kRegScsr] = 0xFF;
    EXPECT_EQ(IoRead(m, kRegScsr), 0x20);
    EXPECT_EQ(sci.typed, 'k');
}

TEST_F(BoardTest, ScdrReadWithReTakesTheTypedByte) {
    SetSccr2(kSccr2Re);
    sci.typed = 'q';
    EXPECT_EQ(Read8(m, kRegScdr), 'q');
    EXPECT_EQ(sci.typed, 0);
    EXPECT_EQ(IoRead(m, kRegScsr), kScsrTdre);
    // Nothing waiting: 0, and no report.
    EXPECT_EQ(Read8(m, kRegScdr), 0);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, ScdrReadWithReClearIsReportedWhateverTheOption) {
    m.protections.reportUnsupportedIo = false;
    sci.typed = 'q';
    m.execStatus = ST_WATCHPOINT;
    EXPECT_EQ(IoRead(m, kRegScdr), 0);
    EXPECT_EQ(m.execStatus, ST_UNINIT_READ);
    EXPECT_EQ(m.StatusAddress, kRegScdr);
    EXPECT_EQ(sci.typed, 'q') << "the byte keeps waiting";
}

TEST_F(BoardTest, WithoutATerminalBytesVanishAndNothingIsTyped) {
    m.sci = nullptr;
    m.hardware.SCIrate = 300;
    SetSccr2(kSccr2Te | kSccr2Re | kSccr2Rie);
    EXPECT_TRUE(IoWrite(m, kRegScdr, 'z'));
    EXPECT_EQ(m.io.sciTxCountdown, 300);
    EXPECT_TRUE(IoWrite(m, kBuzzer, 1));
    EXPECT_EQ(IoRead(m, kRegScsr), 0);
    EXPECT_EQ(IoRead(m, kRegScdr), 0);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, WordWriteGoesOutAsTwoByteWrites) {
    // The high byte meets SCSR, which refuses it; the low byte is sent.
    SetSccr2(kSccr2Te);
    Write16(m, kRegScsr, 0x7741);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    EXPECT_EQ(m.StatusAddress, kRegScsr);
    EXPECT_EQ(sci.sent, (std::vector<uint8_t>{0x41}));

    ClearStatus();
    m.io.lcdDirty = false;
    Write16(m, kLcdBase, 0x4142);
    EXPECT_EQ(m.memory.data[0x1200], 0x41);
    EXPECT_EQ(m.memory.data[0x1201], 0x42);
    EXPECT_TRUE(m.io.lcdDirty);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, WordReadReachesTheLowAddressFirst) {
    // SCDR is read before SCSR, so the status no longer shows the byte.
    SetSccr2(kSccr2Re);
    sci.typed = 'r';
    EXPECT_EQ(Read16(m, kRegScsr), uint16_t(kScsrTdre << 8 | 'r'));
    EXPECT_EQ(m.execStatus, 0u);
}

// --- Keypad, buzzer, LCD ------------------------------------------------

TEST_F(BoardTest, KeypadReadsTheKeyCodeAndAcknowledgesTheIrq) {
    m.io.keyCode = 0x0204;
    m.io.irqPending = true;
    EXPECT_EQ(IoRead(m, kKeypadHigh), 0x02);
    EXPECT_FALSE(m.io.irqPending);
    m.io.irqPending = true;
    EXPECT_EQ(IoRead(m, kKeypadLow), 0x04);
    EXPECT_FALSE(m.io.irqPending);
    m.io.irqPending = true;
    EXPECT_EQ(Read16(m, kKeypadHigh), 0x0204);
    EXPECT_FALSE(m.io.irqPending);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, BuzzerRingsTheBellWithoutTouchingTheSci) {
    // The bell goes out with TE clear and leaves the transmitter free.
    EXPECT_TRUE(IoWrite(m, kBuzzer, 0x42));
    EXPECT_EQ(sci.sent, (std::vector<uint8_t>{7}));
    EXPECT_EQ(m.memory.data[kBuzzer], 0);
    EXPECT_EQ(m.io.sciTxCountdown, 0);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, EveryDisplayWriteMarksThePanel) {
    for (uint16_t a : {kLcdBase, uint16_t(0x1263), kLcdLast}) {
        m.io.lcdDirty = false;
        Write8(m, a, 'x');
        EXPECT_TRUE(m.io.lcdDirty) << std::hex << a;
        EXPECT_EQ(m.execStatus, 0u);
    }
    m.io.lcdDirty = false;
    Write8(m, 0x12C9, 'x');
    EXPECT_FALSE(m.io.lcdDirty);
}

TEST_F(BoardTest, IoResetClearsRegistersAndDeviceState) {
    m.hardware.SCIrate = 50;
    SetSccr2(kSccr2Te);
    IoWrite(m, kRegScdr, 'a');
    IoWrite(m, kRegTmsk2, kTmsk2Rtii);
    IoWrite(m, kRegCoprst, 0x55);
    IoWrite(m, kLcdBase, 'L');
    m.memory.data[0x1031] = 0x99;
    m.memory.data[0x0FFF] = 0x11;
    m.memory.data[0x2000] = 0x22;
    m.io.rtiCount = 5;
    m.io.rtiTick = true;
    m.io.copCount = 7;
    m.io.keyCode = 0x8000;
    m.io.irqPending = true;
    m.io.lcdDirty = false;
    sci.typed = 't';

    IoReset(m);
    for (uint32_t a = kIoBase; a < kIoBase + kIoSize; ++a) ASSERT_EQ(m.memory.data[a], 0) << std::hex << a;
    EXPECT_EQ(m.memory.data[0x0FFF], 0x11);
    EXPECT_EQ(m.memory.data[0x2000], 0x22);
    EXPECT_EQ(m.io.rtiCount, 0u);
    EXPECT_FALSE(m.io.rtiTick);
    EXPECT_EQ(m.io.copCount, 0u);
    EXPECT_EQ(m.io.sciTxCountdown, 0);
    EXPECT_EQ(m.io.keyCode.load(), 0);
    EXPECT_FALSE(m.io.irqPending);
    EXPECT_TRUE(m.io.lcdDirty);
    // The terminal's slot is not the board's to clear.
    EXPECT_EQ(IoRead(m, kRegScsr), 0xA0);
    EXPECT_EQ(IoRead(m, kRegTmsk2), 0);
    EXPECT_EQ(IoRead(m, kRegSccr2), 0);
    EXPECT_EQ(IoRead(m, kKeypadHigh), 0);
}

// --- Timers and interrupt selection -------------------------------------

TEST_F(BoardTest, RtiOvershootIsDropped) {
    m.hardware.RTIrate = 20000;
    AccountCycles(m, 19999);
    EXPECT_FALSE(m.io.rtiTick);
    AccountCycles(m, 5);
    EXPECT_TRUE(m.io.rtiTick);
    EXPECT_EQ(m.io.rtiCount, 0u);
    m.io.rtiTick = false;
    // Had the 4 extra E clocks been carried over, this would tick.
    AccountCycles(m, 19997);
    EXPECT_FALSE(m.io.rtiTick);
    AccountCycles(m, 3);
    EXPECT_TRUE(m.io.rtiTick);
}

TEST_F(BoardTest, RtiRateZeroTicksAtEveryCall) {
    m.hardware.RTIrate = 0;
    AccountCycles(m, 0);
    EXPECT_TRUE(m.io.rtiTick);
}

TEST_F(BoardTest, AtMostOneRtiIsRememberedWhileMasked) {
    m.hardware.RTIrate = 100;
    m.memory.data[kRegTmsk2] = kTmsk2Rtii;
    for (int i = 0; i < 5; ++i) AccountCycles(m, 100);
    EXPECT_EQ(SelectInterrupt(m, true), 0);
    EXPECT_TRUE(m.io.rtiTick) << "a masked request is not examined";
    EXPECT_EQ(SelectInterrupt(m, false), kVectorRti);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
}

TEST_F(BoardTest, RtiTickIsLostWhileRtiiIsClear) {
    m.hardware.RTIrate = 100;
    AccountCycles(m, 100);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    EXPECT_FALSE(m.io.rtiTick);
    IoWrite(m, kRegTmsk2, kTmsk2Rtii);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    AccountCycles(m, 100);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorRti);
}

TEST_F(BoardTest, CopFiresOnlyPastItsRateAndIgnoresTheIFlag) {
    m.hardware.COPrate = 1000;
    AccountCycles(m, 1000);
    EXPECT_EQ(SelectInterrupt(m, true), 0);
    AccountCycles(m, 1);
    EXPECT_EQ(SelectInterrupt(m, true), kVectorCop);
    EXPECT_EQ(m.io.copCount, 0u);
    EXPECT_EQ(SelectInterrupt(m, true), 0);
}

TEST_F(BoardTest, DisabledCopHoldsItsCount) {
    m.io.copCount = 500;
    AccountCycles(m, 100);
    EXPECT_EQ(m.io.copCount, 500u);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    m.hardware.COPrate = 550;
    AccountCycles(m, 50);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    AccountCycles(m, 1);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorCop);
}

// Raises every source at once; each is then taken away as its handler would.
TEST_F(BoardTest, InterruptSourcesInPriorityOrder) {
    m.hardware.COPrate = 10;
    m.hardware.RTIrate = 1000;
    m.hardware.INTsource = true;
    m.memory.data[kRegTmsk2] = kTmsk2Rtii;
    SetSccr2(kSccr2Tie | kSccr2Rie | kSccr2Re);
    AccountCycles(m, 1000);  // COP past its rate, RTI tick set
    m.io.irqPending = true;
    sci.typed = 'c';

    EXPECT_EQ(SelectInterrupt(m, true), kVectorCop);
    EXPECT_EQ(SelectInterrupt(m, true), 0) << "taking the COP restarts its count";
    EXPECT_EQ(SelectInterrupt(m, false), kVectorIrq);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorIrq) << "IRQ lasts until the keypad is read";
    EXPECT_TRUE(m.io.rtiTick);
    Read8(m, kKeypadLow);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorRti);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);  // receive
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);
    Read8(m, kRegScdr);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);  // transmit
    SetSccr2(kSccr2Rie | kSccr2Re);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(BoardTest, KeypadIrqNeedsTheIntSourceSetting) {
    m.io.irqPending = true;
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    m.hardware.INTsource = true;
    EXPECT_EQ(SelectInterrupt(m, true), 0);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorIrq);
}

TEST_F(BoardTest, SciRequestsAreLevels) {
    m.hardware.SCIrate = 100;
    SetSccr2(kSccr2Tie | kSccr2Te);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);
    Write8(m, kRegScdr, 'o');
    EXPECT_EQ(SelectInterrupt(m, false), 0) << "busy transmitter";
    AccountCycles(m, 99);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
    AccountCycles(m, 1);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);

    // Receive without RE: reading SCDR takes nothing, so the request stays.
    SetSccr2(kSccr2Rie);
    sci.typed = 'i';
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);
    Read8(m, kRegScdr);
    EXPECT_EQ(SelectInterrupt(m, false), kVectorSci);
    SetSccr2(kSccr2Rie | kSccr2Re);
    Read8(m, kRegScdr);
    EXPECT_EQ(SelectInterrupt(m, false), 0);
}

}  // namespace
