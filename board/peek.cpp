/*
 * Gives the value an I/O register has at the CPU's present clock without disturbing the running
 * machine, and lists each board's registers by name. The board's state lags the CPU by the clocks
 * run since it was last settled, and a look has to allow for that debt. For the teaching board the
 * debt is handed on with the address; for the EVB a private copy of the machine is brought up to
 * date and read instead. That copy is built at the first read that needs it and serves later ones,
 * so an IoPeek holds good only while its machine stands still.
 */
#include "board/peek.h"

#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/event_clock.h"

namespace {

constexpr IoRegister kTeachingRegisters[] = {
    {"TCTL1", 0x1020},      {"TMSK2", kRegTmsk2},       {"TFLG2", 0x1025},         {"PACTL", 0x1026},
    {"BAUD", 0x102B},       {"SCCR1", 0x102C},          {"SCCR2", kRegSccr2},      {"SCSR", kRegScsr},
    {"SCDR", kRegScdr},     {"ADCTL", 0x1030},          {"ADR1", 0x1031},          {"ADR2", 0x1032},
    {"ADR3", 0x1033},       {"ADR4", 0x1034},           {"BPROT", 0x1035},         {"OPTION", 0x1039},
    {"COPRST", kRegCoprst}, {"KEYPAD_HI", kKeypadHigh}, {"KEYPAD_LO", kKeypadLow},
};

constexpr uint16_t Evb(uint8_t reg) { return uint16_t(kEvbRegisterBase + reg); }
// A trailing 2 marks a register two bytes wide, entered at its first byte. The captures and
// compares lie two bytes apart, so TOC3 is TOC1 + 4.
constexpr IoRegister kEvbRegisters[] = {
    {"PORTA", Evb(evb::PORTA)},      {"PIOC", Evb(evb::PIOC)},        {"PORTC", Evb(evb::PORTC)},
    {"PORTB", Evb(evb::PORTB)},      {"PORTCL", Evb(evb::PORTCL)},    {"DDRC", Evb(evb::DDRC)},
    {"PORTD", Evb(evb::PORTD)},      {"DDRD", Evb(evb::DDRD)},        {"PORTE", Evb(evb::PORTE)},
    {"CFORC", Evb(evb::CFORC)},      {"OC1M", Evb(evb::OC1M)},        {"OC1D", Evb(evb::OC1D)},
    {"TCNT", Evb(evb::TCNT), 2},     {"TIC1", Evb(evb::TIC1), 2},     {"TIC2", Evb(evb::TIC1 + 2), 2},
    {"TIC3", Evb(evb::TIC1 + 4), 2}, {"TOC1", Evb(evb::TOC1), 2},     {"TOC2", Evb(evb::TOC1 + 2), 2},
    {"TOC3", Evb(evb::TOC1 + 4), 2}, {"TOC4", Evb(evb::TOC1 + 6), 2}, {"TOC5", Evb(evb::TOC1 + 8), 2},
    {"TCTL1", Evb(evb::TCTL1)},      {"TCTL2", Evb(evb::TCTL2)},      {"TMSK1", Evb(evb::TMSK1)},
    {"TFLG1", Evb(evb::TFLG1)},      {"TMSK2", Evb(evb::TMSK2)},      {"TFLG2", Evb(evb::TFLG2)},
    {"PACTL", Evb(evb::PACTL)},      {"PACNT", Evb(evb::PACNT)},      {"SPCR", Evb(evb::SPCR)},
    {"SPSR", Evb(evb::SPSR)},        {"SPDR", Evb(evb::SPDR)},        {"BAUD", Evb(evb::BAUD)},
    {"SCCR1", Evb(evb::SCCR1)},      {"SCCR2", Evb(evb::SCCR2)},      {"SCSR", Evb(evb::SCSR)},
    {"SCDR", Evb(evb::SCDR)},        {"ADCTL", Evb(evb::ADCTL)},      {"ADR1", Evb(evb::ADR1)},
    {"ADR2", Evb(evb::ADR1 + 1)},    {"ADR3", Evb(evb::ADR1 + 2)},    {"ADR4", Evb(evb::ADR4)},
    {"BPROT", Evb(evb::BPROT)},      {"OPTION", Evb(evb::OPTION)},    {"COPRST", Evb(evb::COPRST)},
    {"PPROG", Evb(evb::PPROG)},      {"HPRIO", Evb(evb::HPRIO)},      {"INIT", Evb(evb::INIT)},
    {"TEST1", Evb(evb::TEST1)},      {"CONFIG", Evb(evb::CONFIG)},
};

// The terminal as a settling copy of the board meets it: the copy may ask
// what waits, and what it would send goes nowhere.
class LookingPort final : public SciPort {
public:
    explicit LookingPort(SciPort* port) : port_(port) {}
    void SciSend(uint8_t) override {}
    bool SciInputPending() override { return port_ != nullptr && port_->SciInputPending(); }
    // Not passed on to the real port, where a take would use up a byte the running program has yet
    // to read.
    uint8_t SciTakeInput() override { return 0; }
    std::optional<uint8_t> SciPeekInput() override { return port_ ? port_->SciPeekInput() : std::nullopt; }

private:
    SciPort* port_;
};

// A field added to HardwareSettings needs its line here.
static_assert(kFieldCount<HardwareSettings> == 18);
// Field by field because EClock is atomic, and an atomic member rules out plain assignment of the
// whole struct.
void CopyHardware(HardwareSettings& to, const HardwareSettings& from) {
    to.COPrate = from.COPrate;
    to.SCIrate = from.SCIrate;
    to.RTIrate = from.RTIrate;
    to.INTsource = from.INTsource;
    to.EClock.store(from.EClock.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to.board = from.board;
    to.spiDevice = from.spiDevice;
    to.chip = from.chip;
    to.mode = from.mode;
    to.CONFIG = from.CONFIG;
    std::copy(std::begin(from.adcInputs), std::end(from.adcInputs), to.adcInputs);
}

}  // namespace

std::span<const IoRegister> IoRegisters(BoardKind board) {
    if (board == BoardKind::Evb) return kEvbRegisters;
    return kTeachingRegisters;
}

// The debt is fixed here, once, and both boards' reads work from it.
IoPeek::IoPeek(const Machine& m) : m_(m), owed_(m.cpu.EClockTicks - m.events.settledAt) {}

IoPeek::~IoPeek() = default;

std::optional<uint8_t> IoPeek::Read(uint16_t address) const {
    if (m_.board == BoardKind::Evb) return evb::PeekIo(Settled(), address);
    return PeekTeachingIo(m_, address, owed_);
}

// The copy holds everything the board's timers read and write, and the pin
// changes the owed clocks reach; it records nothing and reaches no terminal.
const Machine& IoPeek::Settled() const {
    if (owed_ == 0) return m_;
    if (settled_) return *settled_;
    lookingPort_ = std::make_unique<LookingPort>(m_.sci);
    auto copy = std::make_unique<Machine>();
    copy->cpu = m_.cpu;
    copy->events = m_.events;
    copy->memory = m_.memory;
    copy->board = m_.board;
    copy->evb = m_.evb;
    const uint64_t reach = m_.evb.boardClock + owed_;
    const auto first = m_.pinSchedule.begin() + std::min<size_t>(m_.evb.nextPin, m_.pinSchedule.size());
    // A change due exactly at reach is kept, as AccountCycles applies it too. With the board clock
    // at 1000 and 40 owed, changes at 1020 and 1040 are copied and one at 1041 is not. Stopping at
    // the first later one relies on the schedule being in order of time.
    const auto last = std::find_if(first, m_.pinSchedule.end(), [reach](const PinChange& c) { return c.at > reach; });
    copy->pinSchedule.assign(first, last);
    // The copied schedule begins at the first change not yet applied, so its index starts over.
    copy->evb.nextPin = 0;
    copy->protections = m_.protections;
    CopyHardware(copy->hardware, m_.hardware);
    copy->io.Restore(m_.io.Snapshot());
    copy->sync = m_.sync;
    copy->limit = m_.limit;
    copy->sci = lookingPort_.get();
    hostLookingPort_ = std::make_unique<LookingPort>(m_.host);
    copy->host = hostLookingPort_.get();
    SettleCycles(*copy);
    // Kept only once settled; the ports it points to are members as well, so they outlast this
    // call.
    settled_ = std::move(copy);
    return *settled_;
}
