// The M68HC11 EVB board: the chip's registers, timer system, interrupts,
// COP, stop mode and SCI, checked against the periods and rules of the
// reference manual, with short programs where the timing is the point.
#include "board/evb/evb.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "core/checked_access.h"
#include "core/cpu.h"
#include "core/interrupts.h"
#include "run/peek.h"
#include "run/pin_file.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "test_support.h"
#include "tests/cpu_fixture.h"

namespace {

constexpr uint16_t kReg = 0x1000;
constexpr uint16_t kSpin = 0x8000;  // BRA * : 3 E clocks a step

class EvbTest : public ::testing::Test {
protected:
    EvbTest() : owner(std::make_unique<Machine>()), m(*owner) {
        ChooseBoard(m, BoardKind::Evb);
        PowerOn(m, MemoryConfig{});
        cpu_fixture::PlaceSpin(m, kSpin);
    }
    // Register access as an instruction makes it.
    uint8_t Get(uint8_t reg) { return Read8(m, uint16_t(kReg + reg)); }
    uint16_t Get16(uint8_t reg) { return Read16(m, uint16_t(kReg + reg)); }
    void Put(uint8_t reg, uint8_t v) { Write8(m, uint16_t(kReg + reg), v); }
    void Put16(uint8_t reg, uint16_t v) { Write16(m, uint16_t(kReg + reg), v); }
    // Runs the spin loop for `steps` steps, 3 E clocks each.
    void Spin(uint32_t steps) { cpu_fixture::RunSteps(m, steps); }
    void LoadAndReset(const std::string& name, const std::string& dir = ZENTREL_TEST_PROGRAM_DIR) {
        test_support::RecordingHost host;
        ASSERT_TRUE(LoadS19File(m, host, dir + "/" + name + ".s19"));
        // Where the runner starts an EVB program that brings no reset vector.
        m.cpu.PC = kEvbUserRam;
        ResetMachine(m);
    }
    // One of the labs of examples/evb.
    void LoadLabAndReset(const std::string& name) { LoadAndReset(name, std::string(ZENTREL_EXAMPLE_DIR) + "/evb"); }
    // Steps one instruction at a time until boardClock reaches `clock`.
    void StepUntil(uint64_t clock) {
        while (m.evb.boardClock < clock) {
            uint32_t executed = 0;
            ASSERT_EQ(ExecuteSteps(m, false, 1, executed), 0u) << "at " << m.evb.boardClock;
        }
    }
    // Runs until the program stops; gives the final report.
    ExecStatus RunToStop(uint64_t maxSteps = 10'000'000) {
        uint64_t total = 0;
        while (total < maxSteps) {
            uint32_t executed = 0;
            const ExecStatus status = ExecuteSteps(m, false, 100'000, executed);
            total += executed;
            if (status != 0) return status;
        }
        return 0;
    }
    uint16_t Ram16(uint16_t a) const { return uint16_t(m.memory.data[a] << 8 | m.memory.data[a + 1]); }

    std::unique_ptr<Machine> owner;
    Machine& m;
};

// --- Registers as the chip has them ----------------------------------------

TEST_F(EvbTest, ResetValuesAreTheChipsAndTheCpuComesUpWithSXAndISet) {
    struct Expect {
        uint8_t reg;
        uint8_t value;
    } const expects[] = {{0x02, 0x03}, {0x16, 0xFF}, {0x1F, 0xFF}, {0x23, 0x00}, {0x25, 0x00}, {0x28, 0x04},
                         {0x2E, 0xC0}, {0x39, 0x10}, {0x3C, 0x25}, {0x3D, 0x01}, {0x3F, 0x0F}};
    for (const Expect& e : expects) {
        EXPECT_EQ(Get(e.reg), e.value) << "register $10" << std::hex << int(e.reg);
        // The debug views see the same through the memory image.
        EXPECT_EQ(m.memory.data[kReg + e.reg], e.value) << "image of $10" << std::hex << int(e.reg);
    }
    EXPECT_EQ(m.execStatus, 0u);
    EXPECT_EQ(m.cpu.PackCcr() & 0xD0, 0xD0);
}

TEST_F(EvbTest, FlagRegistersClearOnlyTheBitsWrittenAsOne) {
    Spin(30000);                        // past an overflow and RTI period
    ASSERT_EQ(Get(0x25) & 0xC0, 0xC0);  // TOF and RTIF
    Put(0x25, 0x40);
    EXPECT_EQ(Get(0x25) & 0xC0, 0x80);
    // A read-modify-write that writes the flags back clears them all: the
    // well-known trap of BSET on a flag register.
    Put(0x25, Get(0x25));
    EXPECT_EQ(Get(0x25), 0x00);
}

TEST_F(EvbTest, ReadOnlyRegistersIgnoreWrites) {
    Spin(10);
    const uint16_t tcnt = Get16(0x0E);
    Put16(0x0E, 0x1234);  // TCNT
    Put16(0x10, 0x5555);  // TIC1
    Put(0x2E, 0x00);      // SCSR
    EXPECT_EQ(m.execStatus, 0u);
    EXPECT_GE(Get16(0x0E), tcnt);
    EXPECT_LT(Get16(0x0E), tcnt + 20);
    EXPECT_EQ(Get16(0x10), 0x0000);
    EXPECT_EQ(Get(0x2E), 0xC0);
}

TEST_F(EvbTest, ProtectedBitsTakeOneWriteWithinTheFirst64EClocks) {
    Put(0x24, 0x03);  // TMSK2 PR1:PR0 = 11, in time
    Put(0x24, 0x01);  // a second write: ignored
    Put(0x39, 0x13);  // OPTION CR1:CR0 = 11
    EXPECT_EQ(Get(0x24) & 0x03, 0x03);
    EXPECT_EQ(Get(0x39) & 0x03, 0x03);
    ResetMachine(m);
    Spin(30);  // 90 E clocks: the window has closed
    Put(0x24, 0x43);
    Put(0x39, 0x1B);
    EXPECT_EQ(Get(0x24), 0x40);  // TOI bits still written, PR kept at 00
    EXPECT_EQ(Get(0x39), 0x18);  // CME written, CR kept
    // INIT may be rewritten with its value; moving the block is not modelled.
    ResetMachine(m);
    Put(0x3D, 0x11);
    EXPECT_EQ(m.execStatus, ST_UNSUPPORTED_IO);
}

TEST_F(EvbTest, UnmodelledDevicesAreReportedWhereTheyWouldMislead) {
    Get(0x01);  // reserved: no register answers
    EXPECT_EQ(m.execStatus, ST_UNSUPPORTED_IO);
    m.execStatus = 0;
    m.StatusAddress = 0;
    EXPECT_EQ(Get(0x28), 0x04);  // SPCR: its reset value, quietly
    EXPECT_EQ(m.execStatus, 0u);
    Put(0x02, 0x10);  // PIOC's full handshake, which the board does not model
    EXPECT_EQ(m.execStatus, ST_UNSUPPORTED_IO);
}

// --- A/D converter and Port E ----------------------------------------------

TEST_F(EvbTest, AConversionSequenceTakes128EClocksAndFillsTheResultsInOrder) {
    Put(0x39, 0xD0);  // ADPU, and CSEL, which changes nothing here
    Spin(70);         // 210 E clocks: the charge pump is up
    SetAnalogInput(m, 3, 0x5A);
    Put(0x30, 0x03);  // PE3, one sequence
    EXPECT_EQ(Get(0x30), 0x03);
    Spin(11);  // 33 E clocks: the first conversion is in
    EXPECT_EQ(Get(0x31), 0x5A);
    EXPECT_EQ(Get(0x32), 0x00);
    Spin(31);  // 126
    EXPECT_EQ(Get(0x33), 0x5A);
    EXPECT_EQ(Get(0x34), 0x00);
    EXPECT_EQ(Get(0x30), 0x03);
    Spin(1);  // 129: CCF, seen by the debug views without a read
    EXPECT_EQ(m.memory.data[kReg + 0x30], 0x83);
    EXPECT_EQ(Get(0x34), 0x5A);
    // Without SCAN the results stay until the next ADCTL write.
    SetAnalogInput(m, 3, 0x11);
    Spin(100);
    EXPECT_EQ(Get(0x31), 0x5A);
    Put(0x30, 0x03);
    EXPECT_EQ(Get(0x30), 0x03);
    Spin(43);
    EXPECT_EQ(Get(0x30), 0x83);
    EXPECT_EQ(Get(0x31), 0x11);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(EvbTest, ConversionsBeforeTheChargePumpIsUpReadZeroAndReportNothing) {
    SetAnalogInput(m, 0, 0xC8);
    Put(0x30, 0x00);  // ADPU still clear
    Spin(43);
    EXPECT_EQ(Get(0x30), 0x80);
    EXPECT_EQ(Get16(0x31), 0x0000);
    Put(0x39, 0x90);
    Spin(40);  // 120 E clocks of the 200 the pump needs
    Put(0x30, 0x00);
    Spin(43);  // conversions done at 152 and 184 are too early, 216 and 248 good
    EXPECT_EQ(Get16(0x31), 0x0000);
    EXPECT_EQ(Get16(0x33), 0xC8C8);
    EXPECT_EQ(m.execStatus, 0u);
}

TEST_F(EvbTest, MultConvertsAGroupOfFourAndScanGoesOn) {
    Put(0x39, 0x90);
    Spin(70);
    for (int ch = 0; ch < 8; ++ch) SetAnalogInput(m, ch, uint8_t(0x10 * ch + 1));
    struct Case {
        uint8_t adctl;
        uint8_t results[4];
    } const cases[] = {
        {0x10, {0x01, 0x11, 0x21, 0x31}}, {0x14, {0x41, 0x51, 0x61, 0x71}},
        {0x1C, {0xFF, 0x00, 0x80, 0x00}},  // the test channels: VRH, VRL, VRH/2, reserved
        {0x07, {0x71, 0x71, 0x71, 0x71}}, {0x13, {0x01, 0x11, 0x21, 0x31}},  // MULT ignores CB:CA
    };
    for (const Case& c : cases) {
        Put(0x30, c.adctl);
        Spin(43);
        EXPECT_EQ(Get(0x30), 0x80 | c.adctl) << int(c.adctl);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Get(uint8_t(0x31 + i)), c.results[i]) << int(c.adctl) << " ADR" << i + 1;
    }
    Put(0x30, 0x22);  // SCAN on PE2
    Spin(43);
    SetAnalogInput(m, 2, 0x99);
    Spin(11);  // 162 E clocks: the fifth conversion overwrote ADR1 only
    EXPECT_EQ(Get(0x31), 0x99);
    EXPECT_EQ(Get(0x32), 0x21);
    EXPECT_EQ(Get(0x30), 0xA2);  // CCF stays set
    Spin(1000);
    EXPECT_EQ(Get16(0x33), 0x9999);
}

TEST_F(EvbTest, PortEReadsThePinsAsDigitalInputsAndResetBringsBackTheStartLevels) {
    m.hardware.adcInputs[7] = 0xFF;
    m.pinSchedule = {{300, BoardPin::PE0, false, 0x80}, {600, BoardPin::PE7, false, 0x7F}};
    ResetMachine(m);
    EXPECT_EQ(Get(0x0A), 0x80);  // high from 2.5 V up
    Spin(110);
    EXPECT_EQ(Get(0x0A), 0x81);
    Spin(100);
    EXPECT_EQ(Get(0x0A), 0x01);
    EXPECT_EQ(m.execStatus, 0u);
    ResetMachine(m);
    EXPECT_EQ(Get(0x0A), 0x80);
}

// --- Timer system -----------------------------------------------------------

TEST_F(EvbTest, TcntRunsAtThePrescaledRate) {
    struct Case {
        uint8_t pr;
        uint32_t divide;
    } const cases[] = {{0, 1}, {1, 4}, {2, 8}, {3, 16}};
    for (const Case& c : cases) {
        ResetMachine(m);
        m.cpu.PC = kSpin;
        Put(0x24, c.pr);
        const uint16_t before = Get16(0x0E);
        Spin(3000);
        const uint16_t after = Get16(0x0E);
        EXPECT_EQ(uint16_t(after - before), 9000 / c.divide) << "PR " << int(c.pr);
    }
}

TEST_F(EvbTest, OutputCompareSetsItsFlagAndDrivesItsPin) {
    Put(0x20, 0x40 | 0x20);  // OC2 toggles PA6, OC3 clears PA5
    Put16(0x18, 300);        // TOC2
    Put16(0x1A, 600);        // TOC3
    Put(0x0C, 0x10);         // OC1M: OC1 drives PA4
    Put(0x0D, 0x10);         // OC1D: high
    Put16(0x16, 900);        // TOC1
    Put(0x00, 0x20);         // PA5 high by the port (OC3 owns it: ignored)
    EXPECT_EQ(PortAPinLevels(m) & 0x70, 0x00);
    Spin(110);  // 330 E clocks
    EXPECT_EQ(Get(0x23), 0x40);
    EXPECT_EQ(PortAPinLevels(m) & 0x70, 0x40);
    Spin(200);  // 930
    EXPECT_EQ(Get(0x23), 0xE0);
    EXPECT_EQ(PortAPinLevels(m) & 0x70, 0x50);
    // CFORC acts on the pins without a flag.
    Put(0x23, 0xFF);
    Put(0x0B, 0x40);  // FOC2: toggle PA6 back
    EXPECT_EQ(PortAPinLevels(m) & 0x40, 0x00);
    EXPECT_EQ(Get(0x23), 0x00);
}

TEST_F(EvbTest, InputCaptureLatchesTcntAtTheSelectedEdgeFromAPinSchedule) {
    Put(0x21, 0x10 | 0x02);  // IC1 (PA2) rising, IC3 (PA0) falling
    m.pinSchedule = {{400, BoardPin::PA2, true}, {500, BoardPin::PA0, true}, {700, BoardPin::PA0, false}};
    Spin(400);
    EXPECT_EQ(Get(0x23), 0x05);
    EXPECT_EQ(Get16(0x10), 400);  // TIC1: at E clock 400 with the prescaler at 1
    EXPECT_EQ(Get16(0x14), 700);  // TIC3: the falling edge only
}

TEST_F(EvbTest, RtiPeriodFollowsRtr) {
    for (uint8_t rtr = 0; rtr < 4; ++rtr) {
        ResetMachine(m);
        m.cpu.PC = kSpin;
        Put(0x26, rtr);
        const uint32_t period = 8192u << rtr;
        Spin((period - 4) / 3);  // just short of it
        EXPECT_EQ(Get(0x25) & 0x40, 0) << "RTR " << int(rtr);
        Spin(3);
        EXPECT_EQ(Get(0x25) & 0x40, 0x40) << "RTR " << int(rtr);
    }
}

TEST_F(EvbTest, PulseAccumulatorCountsEdgesOrGatedTime) {
    Put(0x26, 0x50);  // PAEN, event counting on rising edges
    Put(0x27, 0xFE);
    for (bool level : {true, false, true, false}) SetBoardPin(m, BoardPin::PA7, level);
    EXPECT_EQ(Get(0x27), 0x00);
    EXPECT_EQ(Get(0x25) & 0x30, 0x30);  // PAOVF and PAIF
    // Gated: E/64 counted while PA7 is high.
    Put(0x25, 0x30);
    Put(0x26, 0x60);
    SetBoardPin(m, BoardPin::PA7, true);
    Spin(640);  // 1920 E clocks
    EXPECT_EQ(Get(0x27), 30);
    SetBoardPin(m, BoardPin::PA7, false);  // the trailing edge sets PAIF
    Spin(640);
    EXPECT_EQ(Get(0x27), 30);
    EXPECT_EQ(Get(0x25) & 0x10, 0x10);
}

// --- Interrupts -------------------------------------------------------------

TEST_F(EvbTest, PendingSourcesAreTakenInTheChipsOrderAndHprioPromotesOne) {
    Put(0x22, 0x80);  // OC1I
    Put(0x24, 0x80);  // TOI
    Spin(22000);      // both OC1 ($FFFF) and TOF have happened, I masking them
    ASSERT_EQ(Get(0x23) & 0x80, 0x80);
    ASSERT_EQ(Get(0x25) & 0x80, 0x80);
    EXPECT_EQ(SelectInterrupt(m, false), 0xFFE8);  // OC1 before TOF
    Put(0x3C, 0x20);                               // PSEL 0000: TOF promoted (I is set)
    EXPECT_EQ(SelectInterrupt(m, false), 0xFFDE);
    EXPECT_EQ(SelectInterrupt(m, true), 0);  // I masks both
}

TEST_F(EvbTest, XirqIsMaskedByXWhichOnlyTapOrRtiClears) {
    SetBoardPin(m, BoardPin::XIRQ, false);
    EXPECT_EQ(SelectInterrupt(m, true), 0);  // X set by reset
    m.cpu.flagX = 0;
    EXPECT_EQ(SelectInterrupt(m, true), kVectorXirq);  // I does not mask it
    ServiceInterrupt(m, kVectorXirq);
    EXPECT_EQ(m.cpu.flagX, 1);
}

TEST_F(EvbTest, CopTimeOutResetsThroughItsVectorWithNothingStacked) {
    m.hardware.CONFIG = 0x0B;  // NOCOP clear: takes effect at the reset
    ResetMachine(m);
    m.memory.data[0xFFFA] = 0x90;
    m.memory.data[0xFFFB] = 0x00;
    m.memory.attributes[0xFFFA] |= ATTR_INIT;
    m.memory.attributes[0xFFFB] |= ATTR_INIT;
    m.cpu.PC = kSpin;
    m.cpu.SP = 0x7FFF;
    m.cpu.flagX = m.cpu.flagS = m.cpu.flagI = 0;
    Spin(32768 / 3 - 2);
    EXPECT_EQ(m.cpu.PC, kSpin);
    Put(0x3A, 0x55);  // service: $55 then $AA
    Put(0x3A, 0xAA);
    Spin(32768 / 3 - 2);
    EXPECT_EQ(m.cpu.PC, kSpin);
    Spin(4);
    EXPECT_EQ(m.cpu.PC, 0x9000);
    EXPECT_EQ(m.cpu.SP, 0x7FFF);
    EXPECT_EQ(m.cpu.PackCcr() & 0xD0, 0xD0);
    EXPECT_EQ(Get(0x3F), 0x0B);
}

TEST_F(EvbTest, StopIsANopWithSSetAndEndsTheRunWhenNothingCanWakeIt) {
    m.memory.data[kSpin] = 0xCF;  // STOP
    m.memory.data[kSpin + 1] = 0x01;
    m.memory.data[kSpin + 2] = 0x20;  // BRA *
    m.memory.data[kSpin + 3] = 0xFE;
    for (uint16_t a = kSpin; a < kSpin + 4; ++a) m.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
    uint32_t executed = 0;
    EXPECT_EQ(ExecuteSteps(m, false, 1, executed), 0u);
    EXPECT_EQ(m.cpu.PC, kSpin + 1);
    m.cpu.PC = kSpin;
    m.cpu.flagS = 0;
    EXPECT_EQ(ExecuteSteps(m, false, 1, executed), ST_STOP);
    EXPECT_EQ(m.cpu.PC, kSpin);
    // With XIRQ still to come, the CPU waits for it and goes on after STOP.
    m.pinSchedule = {{1000, BoardPin::XIRQ, false}};
    ExecuteSteps(m, false, 100, executed);
    EXPECT_EQ(m.cpu.PC, kSpin);
    ExecuteSteps(m, false, 500, executed);
    EXPECT_FALSE(m.evb.stopped);
    EXPECT_EQ(m.cpu.PC, kSpin + 2);  // X masked: woken, not interrupted
}

// The board hears of a step's E clocks late, but STOP must see a pin change
// that its own charge reaches: here a wake-up already there, so no stop.
TEST_F(EvbTest, StopSeesThePinChangeItsOwnChargeReaches) {
    m.memory.data[kSpin] = 0xCF;      // STOP
    m.memory.data[kSpin + 1] = 0x20;  // BRA *
    m.memory.data[kSpin + 2] = 0xFE;
    for (uint16_t a = kSpin; a < kSpin + 3; ++a) m.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
    m.cpu.flagS = 0;
    m.pinSchedule = {{m.evb.boardClock + 2, BoardPin::XIRQ, false}};
    uint32_t executed = 0;
    EXPECT_EQ(ExecuteSteps(m, false, 1, executed), 0u);
    EXPECT_FALSE(m.evb.stopped);
    EXPECT_EQ(m.cpu.PC, kSpin + 1);
}

// --- SCI --------------------------------------------------------------------

class RecordingSci : public SciPort {
public:
    void SciSend(uint8_t byte) override { sent.push_back(byte); }
    bool SciInputPending() override { return !typed.empty(); }
    uint8_t SciTakeInput() override {
        const uint8_t b = typed.front();
        typed.erase(typed.begin());
        return b;
    }
    std::optional<uint8_t> SciPeekInput() override {
        if (typed.empty()) return std::nullopt;
        return typed.front();
    }
    std::vector<uint8_t> sent;
    std::vector<uint8_t> typed;
};

TEST_F(EvbTest, SciSendsAtTheBaudRateAndKeepsTypedBytesUntilRead) {
    RecordingSci sci;
    m.sci = &sci;
    Put(0x2B, 0x30);  // 9600 baud at 2 MHz: 2080 E clocks a frame
    Put(0x2D, 0x0C);  // TE and RE
    Put(0x2F, 'a');
    Put(0x2F, 'b');  // waits in the data register
    EXPECT_EQ(Get(0x2E) & 0xC0, 0x00);
    EXPECT_EQ(sci.sent, std::vector<uint8_t>{'a'});
    Spin(2100 / 3);
    EXPECT_EQ(sci.sent, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(Get(0x2E) & 0xC0, 0x80);
    Spin(2100 / 3);
    EXPECT_EQ(Get(0x2E) & 0xC0, 0xC0);

    sci.typed = {'x', 'y'};
    Spin(100000 / 3);  // the program is slow: nothing is lost, no overrun
    EXPECT_EQ(Get(0x2E) & 0x28, 0x20);
    EXPECT_EQ(Get(0x2F), 'x');
    EXPECT_EQ(Get(0x2E) & 0x20, 0x00);  // the next frame takes its time
    Spin(2100 / 3);
    EXPECT_EQ(Get(0x2E) & 0x20, 0x20);
    EXPECT_EQ(Get(0x2F), 'y');
    // SCDR read without SCSR first leaves RDRF as it was.
    m.sci = nullptr;
}

// --- Ports and SPI ----------------------------------------------------------

TEST_F(EvbTest, SpiShiftsAByteAtTheSprRateAndKeepsItsFlagsAsTheChipDoes) {
    // E/2, E/4, E/16, E/32: eight bit times a byte.
    struct Case {
        uint8_t spr;
        uint32_t clocks;
    } const cases[] = {{0, 16}, {1, 32}, {2, 128}, {3, 256}};
    for (const Case& c : cases) {
        ResetMachine(m);
        m.cpu.PC = kSpin;
        Put(0x28, uint8_t(0x50 | c.spr));  // SPE, MSTR
        Put(0x2A, 0x5A);
        Spin(c.clocks / 3 - 1);
        EXPECT_EQ(Get(0x29), 0x00) << "SPR " << int(c.spr);
        Spin(2);
        EXPECT_EQ(Get(0x29), 0x80) << "SPR " << int(c.spr);
    }
    // SPIF stands: a write before the clear sequence is not taken.
    m.evb.spsrSeen = 0;
    Put(0x2A, 0x11);
    Spin(100);
    EXPECT_EQ(Get(0x29), 0x80);
    EXPECT_EQ(Get(0x2A), 0x5A);
    EXPECT_EQ(Get(0x29), 0x00);  // SPSR then SPDR cleared it
}

TEST_F(EvbTest, SsLowUnderAMasterIsAModeFaultAndPortDPinsFollowTheirOwners) {
    Put(0x09, 0x3A);  // DDRD: PD5, PD4, PD3, PD1 outputs
    Put(0x08, 0x00);
    Put(0x28, 0x5C);             // SPE, MSTR, CPOL: SCK rests high
    EXPECT_EQ(Get(0x08), 0x11);  // SCK high, PD0 an input at its pull-up
    Put(0x2D, 0x08);             // the SCI's TE takes PD1: TxD marks
    EXPECT_EQ(Get(0x08) & 0x02, 0x02);

    Put(0x09, 0x1A);  // PD5 an input again: SS
    evb::ApplyPortDInputs(m, 0x20, 0x00);
    EXPECT_EQ(Get(0x29), 0x10);            // MODF
    EXPECT_EQ(Get(0x28), 0x4C);            // MSTR cleared
    EXPECT_EQ(Get(0x09), 0x02);            // the SPI's pins given up
    evb::ApplyPortDInputs(m, 0x20, 0x20);  // SPSR read, then SPCR written: cleared
    Put(0x28, 0x4C);
    EXPECT_EQ(Get(0x29), 0x00);
}

// --- Programs ---------------------------------------------------------------

TEST_F(EvbTest, TimerLabRunsWithTheManualsPeriods) {
    LoadAndReset("evb_timer_lab");
    ASSERT_EQ(RunToStop(), ST_STOP);
    EXPECT_EQ(m.memory.data[0x40], 36);                 // RTI ticks
    EXPECT_EQ(m.memory.data[0x41], 36 * 8192 / 65536);  // overflows of TCNT
    // Read in the handlers, so one may wait for another: near the period.
    EXPECT_NEAR(uint16_t(Ram16(0x46) - Ram16(0x44)), 8192, 64);  // the RTI period
    EXPECT_NEAR(uint16_t(Ram16(0x4A) - Ram16(0x48)), 1000, 64);  // the OC2 period
    EXPECT_EQ(m.evb.boardClock / 8192, 36u);
    const uint16_t compares = Ram16(0x42);
    EXPECT_EQ(compares, m.evb.boardClock / 1000);
    EXPECT_EQ((PortAPinLevels(m) >> 6) & 1, compares & 1);  // PA6 toggled at each
}

TEST_F(EvbTest, MonitorTraceThroughOc5AndXirqStopsAfterEachUserInstruction) {
    LoadAndReset("evb_monitor_trace");
    ASSERT_EQ(RunToStop(), ST_STOP);
    // user: LDAA #1 (2 bytes), LDAB #2 (2), ABA, INCA, INCB, NOP, TPA, ANDA # (2), TAP, STOP
    const uint16_t user = uint16_t(m.cpu.PC - 12);
    EXPECT_EQ(Ram16(0x50), user + 2);
    EXPECT_EQ(Ram16(0x52), user + 4);
    EXPECT_EQ(Ram16(0x54), user + 5);
    EXPECT_EQ(Ram16(0x56), user + 6);
    EXPECT_EQ(m.cpu.GetB(), 3);
}

TEST_F(EvbTest, PotentiometerLabFollowsTheKnobOfItsPinFile) {
    std::string error;
    const std::optional<PinSchedule> pins =
        ReadPinFile(std::string(ZENTREL_SOURCE_DIR) + "/examples/evb/pot.pins", error);
    ASSERT_TRUE(pins) << error;
    m.pinSchedule = *pins;
    LoadLabAndReset("potentiometer");
    // Each level 50 ms long, the bar read near its end: 0 V, 1.25 V (64),
    // 2.5 V (128), 3.75 V (191), 5 V, 2 V (102).
    const uint8_t bars[] = {0x00, 0x03, 0x0F, 0x3F, 0xFF, 0x07};
    for (size_t i = 0; i < std::size(bars); ++i) {
        StepUntil(i * 100'000 + 90'000);
        EXPECT_EQ(BoardPortLevels(m).b, bars[i]) << "level " << i;
    }
    // A change reaches the LEDs within one sequence and one pass of the loop.
    StepUntil(500'000 + 128 + 64);
    EXPECT_EQ(BoardPortLevels(m).b, 0x07);
}

TEST_F(EvbTest, SpiDisplayLabLatchesEachDigitOnceAQuarterSecond) {
    m.hardware.spiDevice = SpiDevice::ShiftRegister595;
    LoadLabAndReset("spi_display");
    std::vector<uint8_t> shown;
    std::vector<uint64_t> at;
    ExecStatus status = 0;
    while (status == 0) {
        uint32_t executed = 0;
        status = ExecuteSteps(m, false, 1, executed);
        if (SpiShiftRegisterOutputs(m) != (shown.empty() ? 0 : shown.back())) {
            shown.push_back(SpiShiftRegisterOutputs(m));
            at.push_back(m.evb.boardClock);
        }
    }
    EXPECT_EQ(status, ST_STOP);
    EXPECT_EQ(shown, (std::vector<uint8_t>{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F}));
    for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], at[1] - at[0]) << "digit " << i;
    EXPECT_GE(at[1] - at[0], 500'000u);
    EXPECT_LT(at[1] - at[0], 500'100u);
}

// --- Board choice and snapshot ---------------------------------------------

TEST_F(EvbTest, ASnapshotCarriesTheBoardAndATeachingOneStaysItsOldSize) {
    Put(0x24, 0x02);
    Spin(1000);
    const SnapshotBytes evb = CaptureSnapshot(m);
    EXPECT_EQ(evb.size(), kSnapshotSize + EvbSnapshotBlockSize());
    const auto owned = std::make_unique<Machine>();
    Machine& other = *owned;
    PowerOn(other, MemoryConfig{});
    EXPECT_EQ(CaptureSnapshot(other).size(), kSnapshotSize);
    ASSERT_TRUE(ApplySnapshot(other, evb));
    EXPECT_EQ(other.board, BoardKind::Evb);
    EXPECT_EQ(Read16(other, kReg + 0x0E), Get16(0x0E));
    EXPECT_EQ(Read8(other, kReg + 0x24), 0x02);
    SnapshotBytes unknown = evb;
    unknown[kSnapshotBoardOffset] = 7;
    EXPECT_FALSE(ApplySnapshot(other, unknown));
}

TEST(PinFile, ReadsTimedChangesAndNamesTheBadLine) {
    std::string error;
    const auto schedule = ParsePinSchedule("# lab\n40000 PA0 1\n\n 100 xirq 0  # early\n300 pe1 2.5V\n", error);
    ASSERT_TRUE(schedule) << error;
    EXPECT_EQ(
        *schedule,
        (PinSchedule{{100, BoardPin::XIRQ, false}, {300, BoardPin::PE1, false, 0x80}, {40000, BoardPin::PA0, true}}));
    struct Bad {
        const char* text;
        const char* error;
    } const bad[] = {
        {"1 PA0 1\n2 PA4 1\n",
         "line 2: 'PA4' is no input pin (PA0-PA2, PA7, PC0-PC7, PD0-PD5, PE0-PE7, STRA, XIRQ or IRQ)"},
        {"1 PD6 1", "line 1: 'PD6' is no input pin (PA0-PA2, PA7, PC0-PC7, PD0-PD5, PE0-PE7, STRA, XIRQ or IRQ)"},
        {"x PA0 1", "line 1: 'x' is no E-clock count (decimal digits)"},
        {"1 PA0 2", "line 1: '2' is no level (0 or 1)"},
        {"1 PE7 256", "line 1: '256' is no analog level (0-255, or 0-5 volts as 2.5V)"},
        {"1 PE8 1", "line 1: 'PE8' is no input pin (PA0-PA2, PA7, PC0-PC7, PD0-PD5, PE0-PE7, STRA, XIRQ or IRQ)"},
        {"\n\n1 PA0", "line 3: expected E-CLOCK PIN LEVEL, e.g. 40000 PA0 1"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ParsePinSchedule(b.text, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

TEST(PinFile, AnalogLevelsConvertAsTheChipDoes) {
    struct Case {
        const char* text;
        std::optional<uint8_t> value;
    } const cases[] = {
        {"0", 0},     {"255", 255}, {"0V", 0},    {"5V", 255},  {"2.5V", 128}, {"3.3v", 168},
        {"1.0V", 51}, {"256", {}},  {"5.1V", {}}, {"-1V", {}},  {"1e0V", {}},  {"nanV", {}},
        {"V", {}},    {"", {}},     {"2.5", {}},  {"0x10", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAnalogLevel(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace

// --- The EVB's own memory map, its host port and the E9 --------------------

class EvbMapTest : public ::testing::Test {
protected:
    explicit EvbMapTest(ChipVariant chip = ChipVariant::A8) : owner(std::make_unique<Machine>()), m(*owner) {
        ChooseBoard(m, BoardKind::Evb);
        m.hardware.chip = chip;
        m.protections.noAccessBytes = 0;
        evb::PutEeprom(m, evb::ErasedEeprom());
        MemoryConfig config;
        config.boardMap = true;
        PowerOn(m, config);
        m.host = &host;
        cpu_fixture::PlaceSpin(m, kUserSpin);
    }
    // One access as an instruction makes it: the status it leaves.
    ExecStatus WriteStatus(uint16_t a, uint8_t v) {
        m.execStatus = 0;
        Write8(m, a, v);
        return m.execStatus;
    }
    ExecStatus ReadStatus(uint16_t a, uint8_t* value = nullptr) {
        m.execStatus = 0;
        const uint8_t v = Read8(m, a);
        if (value) *value = v;
        return m.execStatus;
    }
    void Spin(uint32_t steps) { cpu_fixture::RunSteps(m, steps); }

    static constexpr uint16_t kUserSpin = 0xC100;
    std::unique_ptr<Machine> owner;
    Machine& m;
    RecordingSci host;
};

TEST_F(EvbMapTest, EachRegionAnswersAsTheEvbsMapHasItAndHolesReportThemselves) {
    struct Case {
        uint16_t address;
        ExecStatus write;  // the status a write of $5A leaves
    } const cases[] = {
        {0x0000, 0},
        {0x00FF, 0},
        {0x0100, ST_NO_MEMORY},  // past the A8's 256 bytes
        {0x1040, ST_NO_MEMORY},  // past the register block
        {0x2000, ST_NO_MEMORY},
        {0x8000, ST_NO_MEMORY},
        {0x9802, ST_NO_MEMORY},
        {0xB5FF, ST_NO_MEMORY},
        {0xB600, ST_ROM_WRITE},  // EEPROM, outside PPROG's sequence
        {0xC000, 0},
        {0xDFFF, 0},
        {0xE000, ST_ROM_WRITE},
        {0xFFFF, ST_ROM_WRITE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteStatus(c.address, 0x5A), c.write) << std::hex << c.address;
        if (c.write == ST_NO_MEMORY) {
            uint8_t value = 0;
            EXPECT_EQ(ReadStatus(c.address, &value), ST_NO_MEMORY) << std::hex << c.address;
            EXPECT_EQ(value, 0xFF);
            EXPECT_EQ(m.memory.data[c.address], 0) << "a hole stores nothing";
        }
    }
    // A word across the end of user RAM: its low byte is the monitor ROM's.
    m.execStatus = 0;
    Write16(m, 0xDFFF, 0x1234);
    EXPECT_EQ(m.execStatus, ST_ROM_WRITE);
    m.protections.reportHoleAccess = false;
    EXPECT_EQ(WriteStatus(0x8000, 1), 0u);
    EXPECT_EQ(ReadStatus(0x8000), 0u);
}

TEST_F(EvbMapTest, UnsupportedIoIsReportedAsSuchAndSilencedByItsOption) {
    EXPECT_EQ(ReadStatus(0x1001), ST_UNSUPPORTED_IO);
    EXPECT_EQ(WriteStatus(0x1001, 1), ST_UNSUPPORTED_IO);
    EXPECT_EQ(WriteStatus(0x1035, 0), ST_UNSUPPORTED_IO);  // BPROT: the E9's, not the A8's
    EXPECT_EQ(ReadStatus(kTraceFlipFlop), ST_UNSUPPORTED_IO);
    EXPECT_EQ(WriteStatus(kTraceFlipFlop, 0), 0u);
    m.protections.reportUnsupportedIo = false;
    EXPECT_EQ(ReadStatus(0x1001), 0u);
    EXPECT_EQ(WriteStatus(0x1001, 1), 0u);
}

TEST_F(EvbMapTest, TheAciaComesOutOfMasterResetSendsAndReceivesAndRaisesIrq) {
    constexpr uint16_t kControl = kAciaBase, kData = kAciaBase + 1;
    uint8_t status = 0;
    ReadStatus(kControl, &status);
    EXPECT_EQ(status, 0x00) << "held in master reset from power-on";
    Write8(m, kData, 'x');
    EXPECT_TRUE(host.sent.empty()) << "the transmitter is held in reset";
    Write8(m, kControl, 0x03);
    Write8(m, kControl, 0x15);  // divide by 16, 8N1: 2083 E clocks a frame
    EXPECT_EQ(Read8(m, kControl), 0x02);
    Write8(m, kData, 'a');
    Write8(m, kData, 'b');
    EXPECT_EQ(host.sent, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(Read8(m, kControl) & 0x02, 0) << "TDRE: 'b' waits for the shifter";
    Spin(2100 / 3);
    EXPECT_EQ(Read8(m, kControl) & 0x02, 0x02);

    // A byte from the host: the status shows it, a look changes nothing,
    // the data read takes it and the next one comes a frame later.
    host.typed = {'1', '2'};
    EXPECT_EQ(Peek(m, kControl), 0x03);
    EXPECT_EQ(Peek(m, kData), '1');
    EXPECT_EQ(host.typed.size(), 2u);
    EXPECT_EQ(Read8(m, kControl), 0x03);
    EXPECT_EQ(Read8(m, kData), '1');
    EXPECT_EQ(Read8(m, kControl), 0x02);
    Spin(2100 / 3);
    EXPECT_EQ(Read8(m, kControl), 0x03);

    // CR7 enables the receive interrupt: IRQ, on the chip's IRQ vector.
    Write8(m, kControl, 0x95);
    EXPECT_EQ(Read8(m, kControl), 0x83);
    EXPECT_EQ(evb::SelectInterrupt(m, false), kVectorIrq);
    EXPECT_EQ(Read8(m, kData), '2');
    EXPECT_EQ(evb::SelectInterrupt(m, false), 0u);
}

class EvbE9Test : public EvbMapTest {
protected:
    EvbE9Test() : EvbMapTest(ChipVariant::E9) {}
    // PPROG's byte programming of `value` at `address`, 10 ms of E clocks.
    void Program(uint16_t address, uint8_t value) {
        Write8(m, 0x103B, 0x02);
        Write8(m, address, value);
        Write8(m, 0x103B, 0x03);
        Spin(20100 / 3);
        Write8(m, 0x103B, 0x00);
    }
};

TEST_F(EvbE9Test, TheE9HasItsRamAndRomAndBprotGuardsTheEepromBlocks) {
    EXPECT_EQ(WriteStatus(0x01FF, 1), 0u);
    EXPECT_EQ(WriteStatus(0x0200, 1), ST_NO_MEMORY);
    EXPECT_EQ(WriteStatus(0xCFFF, 1), 0u);
    EXPECT_EQ(WriteStatus(0xD000, 1), ST_ROM_WRITE);
    EXPECT_EQ(Peek(m, 0x1035), 0x1F) << "every block protected out of reset";

    // Protected: the programming does nothing. BPRT0 cleared in time opens
    // $B600-$B61F alone; after the first 64 E clocks bits only set.
    Program(0xB600, 0x00);
    EXPECT_EQ(m.memory.data[0xB600], 0xFF);
    ResetMachine(m);
    cpu_fixture::PlaceSpin(m, kUserSpin);
    Write8(m, 0x1035, 0x1E);
    Program(0xB600, 0x00);
    Program(0xB620, 0x00);
    EXPECT_EQ(m.memory.data[0xB600], 0x00);
    EXPECT_EQ(m.memory.data[0xB620], 0xFF);
    Write8(m, 0x1035, 0x00);
    EXPECT_EQ(Peek(m, 0x1035), 0x1E);
    Write8(m, 0x1035, 0x1F);
    EXPECT_EQ(Peek(m, 0x1035), 0x1F);
}
