// Peek: every register of both boards looked at gives what a CPU read at
// the same moment gives, and the look changes nothing, also between two
// steps of a batch, when the board is still owed E clocks.
#include "run/peek.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "board/evb/evb.h"
#include "core/checked_access.h"
#include "core/cpu.h"
#include "core/event_clock.h"
#include "tests/cpu_fixture.h"

namespace {

class TypedSci : public SciPort {
public:
    void SciSend(uint8_t byte) override { sent.push_back(byte); }
    bool SciInputPending() override { return !typed.empty(); }
    uint8_t SciTakeInput() override {
        if (typed.empty()) return 0;
        const uint8_t b = typed.front();
        typed.pop_front();
        return b;
    }
    std::optional<uint8_t> SciPeekInput() override {
        if (typed.empty()) return std::nullopt;
        return typed.front();
    }
    std::vector<uint8_t> sent;
    std::deque<uint8_t> typed;
};

template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Everything a read could change, as bytes.
std::vector<uint8_t> State(const Machine& m, const TypedSci& sci) {
    std::vector<uint8_t> out;
    Append(out, m.cpu);
    Append(out, m.events);
    Append(out, m.evb);
    Append(out, m.io.Snapshot());
    Append(out, m.io.lcdDirty.load());
    Append(out, m.execStatus);
    Append(out, m.StatusAddress);
    Append(out, m.hardware.CONFIG);
    out.insert(out.end(), m.memory.data.begin(), m.memory.data.end());
    out.insert(out.end(), m.memory.attributes.begin(), m.memory.attributes.end());
    out.insert(out.end(), sci.typed.begin(), sci.typed.end());
    out.insert(out.end(), sci.sent.begin(), sci.sent.end());
    return out;
}

// Looks at the address twice, checks that nothing moved, and gives what it saw.
std::optional<uint8_t> LookWithoutEffect(const Machine& m, const TypedSci& sci, uint16_t address) {
    const std::vector<uint8_t> before = State(m, sci);
    const std::optional<uint8_t> looked = Peek(m, address);
    EXPECT_EQ(Peek(m, address), looked);
    EXPECT_TRUE(State(m, sci) == before) << "the look at " << std::hex << address << " changed the machine";
    return looked;
}

constexpr uint16_t kSpin = 0x8000;  // BRA *

// A machine and its terminal, for one look.
class Bench {
public:
    Bench() : owner(std::make_unique<Machine>()), m(*owner) {}

    void Start(BoardKind board) {
        ChooseBoard(m, board);
        PowerOn(m, MemoryConfig{});
        cpu_fixture::PlaceSpin(m, kSpin);
        m.sci = &sci;
    }
    void Spin(uint32_t steps) { cpu_fixture::RunSteps(m, steps); }
    // As between two steps of a batch: the board planned, then owed up to
    // `most` E clocks that stop short of its next event.
    uint32_t Owe(uint32_t most) {
        ArmEvents(m);
        const uint32_t owed = std::min(most, m.events.eventAt - m.events.settledAt - 1);
        ChargeCycles(m, owed);
        return owed;
    }

    // The EVB with a bit of everything going: a byte waiting that the next
    // SCSR read takes in, an SPI byte done, a strobe latched, an output
    // compare about to pass unannounced and a conversion sequence just
    // started, with 100 E clocks owed that reach both.
    uint32_t BusyEvb() {
        Start(BoardKind::Evb);
        sci.typed = {'x', 'y'};
        const uint16_t reg = kEvbRegisterBase;
        Write8(m, reg + evb::OPTION, 0x80);  // ADPU
        SetAnalogInput(m, 1, 0x5A);
        Write8(m, reg + evb::BAUD, 0x30);
        Write8(m, reg + evb::SCCR2, 0x0C);  // TE and RE: 'x' comes in at once
        Write8(m, reg + evb::SPCR, 0x50);   // master
        Write8(m, reg + evb::SPDR, 0xA5);
        EXPECT_EQ(Read8(m, reg + evb::SCSR) & evb::kRdrf, evb::kRdrf);
        EXPECT_EQ(Read8(m, reg + evb::SCDR), 'x');
        SetBoardPin(m, BoardPin::PC2, true);
        SetBoardPin(m, BoardPin::STRA, true);  // latches Port C, sets STAF
        Spin(800);                             // a frame's time: 'y' may come in
        Write16(m, reg + evb::TOC1 + 2, uint16_t(Read16(m, reg + evb::TCNT) + 10));
        Write8(m, reg + evb::ADCTL, 0x01);  // channel 1, one sequence
        EXPECT_EQ(m.execStatus, 0u);
        return Owe(100);
    }

    std::unique_ptr<Machine> owner;
    Machine& m;
    TypedSci sci;
};

class PeekTest : public ::testing::Test, public Bench {};

TEST(Peek, EveryEvbRegisterLooksAsAReadGivesItWithTheOwedClocksAndTheLookChangesNothing) {
    for (uint8_t reg = 0; reg < kEvbRegisterCount; ++reg) {
        Bench b;
        Machine& m = b.m;
        ASSERT_EQ(b.BusyEvb(), 100u);
        const uint16_t address = uint16_t(kEvbRegisterBase + reg);
        const std::optional<uint8_t> looked = LookWithoutEffect(m, b.sci, address);
        const uint8_t read = Read8(m, address);
        if (evb::ReadModelled(m.evb, reg)) {
            EXPECT_EQ(looked, read) << "register $" << std::hex << address;
            EXPECT_EQ(m.execStatus, 0u);
        } else {
            EXPECT_EQ(looked, std::nullopt) << "unmodelled $" << std::hex << address;
            EXPECT_EQ(m.execStatus, ST_UNSUPPORTED_IO);
        }
    }
}

TEST_F(PeekTest, TheOwedClocksAreSeenOnACopyNotHandedOver) {
    BusyEvb();
    const uint16_t reg = kEvbRegisterBase;
    const uint16_t tcnt = evb::Word(m.evb, evb::TCNT);
    // The board itself still stands where it was settled.
    EXPECT_EQ(m.evb.regs[evb::TFLG1] & evb::kOcFlag(2), 0);
    EXPECT_EQ(m.evb.regs[evb::ADR1], 0);
    EXPECT_EQ(PeekWord(m, reg + evb::TCNT), uint16_t(tcnt + 100));
    EXPECT_EQ(Peek(m, reg + evb::TFLG1).value_or(0) & evb::kOcFlag(2), evb::kOcFlag(2));
    // Three conversions of the four are done; CCF waits for the fourth.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Peek(m, uint16_t(reg + evb::ADR1 + i)), 0x5A) << i;
    EXPECT_EQ(Peek(m, reg + evb::ADR4), 0);
    EXPECT_EQ(Peek(m, reg + evb::ADCTL), 0x01);
    EXPECT_EQ(evb::Word(m.evb, evb::TCNT), tcnt);
    EXPECT_EQ(Read16(m, reg + evb::TCNT), uint16_t(tcnt + 100));
}

TEST_F(PeekTest, SciStatusThenDataAndTheStrobesClearSequenceGoOnlyByReads) {
    BusyEvb();
    const uint16_t reg = kEvbRegisterBase;
    // 'y' is there to be taken: the look says RDRF as the read will, and
    // leaves it waiting in the terminal.
    const std::optional<uint8_t> status = LookWithoutEffect(m, sci, reg + evb::SCSR);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status & evb::kRdrf, evb::kRdrf);
    EXPECT_EQ(sci.typed.size(), 1u);
    EXPECT_EQ(Read8(m, reg + evb::SCSR), *status);
    EXPECT_TRUE(sci.typed.empty());
    EXPECT_EQ(LookWithoutEffect(m, sci, reg + evb::SCDR), 'y');
    EXPECT_EQ(Peek(m, reg + evb::SCSR).value_or(0) & evb::kRdrf, evb::kRdrf);  // still: only the read clears
    EXPECT_EQ(Read8(m, reg + evb::SCDR), 'y');
    EXPECT_EQ(Peek(m, reg + evb::SCSR).value_or(0) & evb::kRdrf, 0);

    const std::optional<uint8_t> pioc = LookWithoutEffect(m, sci, reg + evb::PIOC);
    EXPECT_EQ(pioc.value_or(0) & evb::kStaf, evb::kStaf);
    EXPECT_EQ(LookWithoutEffect(m, sci, reg + evb::PORTCL), 0x04);
    EXPECT_EQ(Read8(m, reg + evb::PIOC), *pioc);
    EXPECT_EQ(Read8(m, reg + evb::PORTCL), 0x04);
    EXPECT_EQ(Peek(m, reg + evb::PIOC).value_or(0) & evb::kStaf, 0);

    const std::optional<uint8_t> spsr = LookWithoutEffect(m, sci, reg + evb::SPSR);
    EXPECT_EQ(spsr.value_or(0) & evb::kSpif, evb::kSpif);
    EXPECT_EQ(Read8(m, reg + evb::SPSR), *spsr);
    EXPECT_EQ(LookWithoutEffect(m, sci, reg + evb::SPDR), 0xA5);
    EXPECT_EQ(Read8(m, reg + evb::SPDR), 0xA5);
    EXPECT_EQ(Peek(m, reg + evb::SPSR).value_or(0) & evb::kSpif, 0);
}

TEST_F(PeekTest, EepromCellsShowWhatTheyHoldWhileTheLatchIsSet) {
    Start(BoardKind::Evb);
    evb::PutEeprom(m, evb::ErasedEeprom());
    const uint16_t cell = 0xB600;
    EXPECT_EQ(Peek(m, cell), 0xFF);
    Write8(m, kEvbRegisterBase + evb::PPROG, 0x02);  // EELAT
    Write8(m, cell, 0x12);
    Write8(m, kEvbRegisterBase + evb::PPROG, 0x03);  // EPGM
    EXPECT_EQ(m.execStatus, 0u);
    Spin(20000 / 3 + 1);  // past the programming time
    EXPECT_EQ(LookWithoutEffect(m, sci, cell), 0xFF);
    EXPECT_TRUE(m.evb.eeLatched);
    EXPECT_EQ(LookWithoutEffect(m, sci, kEvbRegisterBase + evb::PPROG), 0x03);
    Write8(m, kEvbRegisterBase + evb::PPROG, 0x00);
    EXPECT_EQ(Peek(m, cell), 0x12);
    EXPECT_EQ(Read8(m, cell), 0x12);
}

struct TeachingCase {
    const char* name;
    uint16_t address;
    bool readable;  // a read gives it; otherwise the read is refused and the look shows the byte held
};

TEST(Peek, EveryTeachingRegisterLooksAsAReadGivesIt) {
    const TeachingCase cases[] = {
        {"TCTL1", 0x1020, true},         {"TMSK2", kRegTmsk2, true},    {"PACTL", 0x1026, true},
        {"SCCR2", kRegSccr2, true},      {"ADR1", 0x1031, true},        {"ADR4", 0x1034, true},
        {"SCSR", kRegScsr, true},        {"SCDR", kRegScdr, true},      {"KEYPAD_HI", kKeypadHigh, true},
        {"KEYPAD_LO", kKeypadLow, true}, {"TFLG2", 0x1025, false},      {"BAUD", 0x102B, false},
        {"SCCR1", 0x102C, false},        {"ADCTL", 0x1030, false},      {"BPROT", 0x1035, false},
        {"OPTION", 0x1039, false},       {"COPRST", kRegCoprst, false}, {"LCD", kLcdBase + 21, false},
    };
    for (const TeachingCase& c : cases) {
        Bench b;
        Machine& m = b.m;
        b.Start(BoardKind::Teach);
        m.hardware.INTsource = true;
        b.sci.typed = {'k'};
        for (uint16_t a : {uint16_t(0x1020), kRegTmsk2, uint16_t(0x1025), uint16_t(0x1026), uint16_t(0x102B),
                           uint16_t(0x102C), uint16_t(0x1030), uint16_t(0x1035), uint16_t(0x1039)})
            Write8(m, a, uint8_t(a));
        Write8(m, kRegSccr2, 0x0C);
        Write8(m, kRegCoprst, 0x55);
        Write8(m, kLcdBase + 21, 'Z');
        Write8(m, kRegScdr, '!');      // the transmitter busy for SCIrate E clocks
        m.memory.data[0x1031] = 0x31;  // a result, as a recalled snapshot leaves it
        m.io.keyCode.store(0x0204);
        m.io.irqPending.store(true);
        ASSERT_EQ(m.execStatus, 0u);
        b.Owe(m.hardware.SCIrate);
        const std::optional<uint8_t> looked = LookWithoutEffect(m, b.sci, c.address);
        const uint8_t held = m.memory.data[c.address];
        const uint8_t read = Read8(m, c.address);
        if (c.readable) {
            EXPECT_EQ(looked, read) << c.name;
            EXPECT_EQ(m.execStatus, 0u) << c.name;
        } else {
            EXPECT_EQ(looked, held) << c.name;
            EXPECT_EQ(m.execStatus, ST_UNINIT_READ) << c.name;
        }
    }
}

TEST_F(PeekTest, TheTeachingBoardsReadEffectsWaitForAReadAndEmptyAddressesHoldNothing) {
    Start(BoardKind::Teach);
    sci.typed = {'k'};
    m.io.keyCode.store(0x0100);
    m.io.irqPending.store(true);
    Write8(m, kRegSccr2, 0x04);
    EXPECT_EQ(LookWithoutEffect(m, sci, kRegScsr), kScsrTdre | kScsrRdrf);
    EXPECT_EQ(LookWithoutEffect(m, sci, kRegScdr), 'k');
    EXPECT_EQ(LookWithoutEffect(m, sci, kKeypadHigh), 0x01);
    EXPECT_TRUE(m.io.irqPending.load());
    EXPECT_EQ(Read8(m, kRegScdr), 'k');
    EXPECT_EQ(Read8(m, kKeypadHigh), 0x01);
    EXPECT_FALSE(m.io.irqPending.load());
    EXPECT_EQ(Peek(m, kRegScdr), 0);  // nothing waits: a read gives 0
    for (uint16_t a : {uint16_t(0x1000), kBuzzer, uint16_t(0x12C9), uint16_t(0x1FFF)})
        EXPECT_EQ(LookWithoutEffect(m, sci, a), std::nullopt) << std::hex << a;
    EXPECT_TRUE(sci.sent.empty());  // the buzzer was not sounded
}

TEST_F(PeekTest, OrdinaryBytesShowAValueOnlyOnceWritten) {
    Start(BoardKind::Teach);
    m.memory.attributes[0x0010] |= ATTR_RAM;
    EXPECT_EQ(Peek(m, 0x0010), std::nullopt);
    Write8(m, 0x0010, 0x42);
    EXPECT_EQ(Peek(m, 0x0010), 0x42);
    EXPECT_EQ(Peek(m, kSpin), 0x20);
    EXPECT_EQ(PeekWord(m, kSpin), 0x20FE);
    EXPECT_EQ(PeekWord(m, 0x000F), std::nullopt);
    m.memory.attributes[0x0010] |= ATTR_WATCH;
    EXPECT_EQ(LookWithoutEffect(m, sci, 0x0010), 0x42);  // no watchpoint tripped
}

}  // namespace
