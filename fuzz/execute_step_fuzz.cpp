// ExecuteStep on an arbitrary machine: all 64 KiB of data and attributes,
// the registers, the protections and the board's timers and devices come from
// the input (fuzz/step_input.h), and the step runs up to a few thousand times
// with interrupts firing and protections, breakpoints, keys and typed bytes
// changing between steps. Whatever the program does, after every step:
// - no crash and no undefined behaviour (the build runs under ASan and UBSan);
// - every flag byte, cliPending and waitState included, holds 0 or 1;
// - the status word has no bit above ST_UNKNOWN, and it is what the step left
//   in the machine;
// - the E clocks grew by an amount the step could charge (below), and the
//   idle count by 2 exactly in a wait slot and otherwise not at all.
//
// What one step may charge, from the instruction tables:
// - a stop before a breakpoint: 0, and nothing else happens;
// - in the wait state: 2 for a wait slot, or 0 for the interrupt entry that
//   ends the wait (WAI stacked the registers and paid already);
// - otherwise 14 for an interrupt entry, or the instruction's own count: the
//   table below, SWI, WAI and the $00 trap 14, STOP 2, any opcode not
//   implemented 0.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>

#include "board/board.h"
#include "core/cpu.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/step_input.h"

namespace {

struct Timing {
    uint8_t page;  // 0, or the prefix byte $18, $1A or $CD
    uint8_t op;
    uint8_t clocks;
};

// The E clocks of every implemented instruction, family by family.
// clang-format off
constexpr Timing kTimings[] = {
    // Loads and stores, 8-bit: immediate, direct, indexed X, extended, indexed Y.
    {0, 0x86, 2}, {0, 0x96, 3}, {0, 0xA6, 4}, {0, 0xB6, 4}, {0x18, 0xA6, 5},  // LDAA
    {0, 0xC6, 2}, {0, 0xD6, 3}, {0, 0xE6, 4}, {0, 0xF6, 4}, {0x18, 0xE6, 5},  // LDAB
    {0, 0x97, 3}, {0, 0xA7, 4}, {0, 0xB7, 4}, {0x18, 0xA7, 5},                // STAA
    {0, 0xD7, 3}, {0, 0xE7, 4}, {0, 0xF7, 4}, {0x18, 0xE7, 5},                // STAB
    // Loads and stores, 16-bit.
    {0, 0xCC, 3}, {0, 0xDC, 4}, {0, 0xEC, 5}, {0, 0xFC, 5}, {0x18, 0xEC, 6},            // LDD
    {0, 0xCE, 3}, {0, 0xDE, 4}, {0, 0xEE, 5}, {0, 0xFE, 5}, {0xCD, 0xEE, 6},            // LDX
    {0x18, 0xCE, 4}, {0x18, 0xDE, 5}, {0x1A, 0xEE, 6}, {0x18, 0xFE, 6}, {0x18, 0xEE, 6},  // LDY
    {0, 0x8E, 3}, {0, 0x9E, 4}, {0, 0xAE, 5}, {0, 0xBE, 5}, {0x18, 0xAE, 6},            // LDS
    {0, 0xDD, 4}, {0, 0xED, 5}, {0, 0xFD, 5}, {0x18, 0xED, 6},                          // STD
    {0, 0xDF, 4}, {0, 0xEF, 5}, {0, 0xFF, 5}, {0xCD, 0xEF, 6},                          // STX
    {0x18, 0xDF, 5}, {0x1A, 0xEF, 6}, {0x18, 0xFF, 6}, {0x18, 0xEF, 6},                 // STY
    {0, 0x9F, 4}, {0, 0xAF, 5}, {0, 0xBF, 5}, {0x18, 0xAF, 6},                          // STS
    // Transfers, exchanges, NOP.
    {0, 0x16, 2}, {0, 0x17, 2}, {0, 0x30, 3}, {0x18, 0x30, 4}, {0, 0x35, 3}, {0x18, 0x35, 4},
    {0, 0x8F, 3}, {0x18, 0x8F, 4}, {0, 0x01, 2},
    // 8-bit accumulator operations, A then B forms.
    {0, 0x80, 2}, {0, 0x90, 3}, {0, 0xA0, 4}, {0, 0xB0, 4}, {0x18, 0xA0, 5},  // SUBA
    {0, 0x81, 2}, {0, 0x91, 3}, {0, 0xA1, 4}, {0, 0xB1, 4}, {0x18, 0xA1, 5},  // CMPA
    {0, 0x82, 2}, {0, 0x92, 3}, {0, 0xA2, 4}, {0, 0xB2, 4}, {0x18, 0xA2, 5},  // SBCA
    {0, 0x84, 2}, {0, 0x94, 3}, {0, 0xA4, 4}, {0, 0xB4, 4}, {0x18, 0xA4, 5},  // ANDA
    {0, 0x85, 2}, {0, 0x95, 3}, {0, 0xA5, 4}, {0, 0xB5, 4}, {0x18, 0xA5, 5},  // BITA
    {0, 0x88, 2}, {0, 0x98, 3}, {0, 0xA8, 4}, {0, 0xB8, 4}, {0x18, 0xA8, 5},  // EORA
    {0, 0x89, 2}, {0, 0x99, 3}, {0, 0xA9, 4}, {0, 0xB9, 4}, {0x18, 0xA9, 5},  // ADCA
    {0, 0x8A, 2}, {0, 0x9A, 3}, {0, 0xAA, 4}, {0, 0xBA, 4}, {0x18, 0xAA, 5},  // ORAA
    {0, 0x8B, 2}, {0, 0x9B, 3}, {0, 0xAB, 4}, {0, 0xBB, 4}, {0x18, 0xAB, 5},  // ADDA
    {0, 0xC0, 2}, {0, 0xD0, 3}, {0, 0xE0, 4}, {0, 0xF0, 4}, {0x18, 0xE0, 5},  // SUBB
    {0, 0xC1, 2}, {0, 0xD1, 3}, {0, 0xE1, 4}, {0, 0xF1, 4}, {0x18, 0xE1, 5},  // CMPB
    {0, 0xC2, 2}, {0, 0xD2, 3}, {0, 0xE2, 4}, {0, 0xF2, 4}, {0x18, 0xE2, 5},  // SBCB
    {0, 0xC4, 2}, {0, 0xD4, 3}, {0, 0xE4, 4}, {0, 0xF4, 4}, {0x18, 0xE4, 5},  // ANDB
    {0, 0xC5, 2}, {0, 0xD5, 3}, {0, 0xE5, 4}, {0, 0xF5, 4}, {0x18, 0xE5, 5},  // BITB
    {0, 0xC8, 2}, {0, 0xD8, 3}, {0, 0xE8, 4}, {0, 0xF8, 4}, {0x18, 0xE8, 5},  // EORB
    {0, 0xC9, 2}, {0, 0xD9, 3}, {0, 0xE9, 4}, {0, 0xF9, 4}, {0x18, 0xE9, 5},  // ADCB
    {0, 0xCA, 2}, {0, 0xDA, 3}, {0, 0xEA, 4}, {0, 0xFA, 4}, {0x18, 0xEA, 5},  // ORAB
    {0, 0xCB, 2}, {0, 0xDB, 3}, {0, 0xEB, 4}, {0, 0xFB, 4}, {0x18, 0xEB, 5},  // ADDB
    // 16-bit operations.
    {0, 0x83, 4}, {0, 0x93, 5}, {0, 0xA3, 6}, {0, 0xB3, 6}, {0x18, 0xA3, 7},                  // SUBD
    {0, 0xC3, 4}, {0, 0xD3, 5}, {0, 0xE3, 6}, {0, 0xF3, 6}, {0x18, 0xE3, 7},                  // ADDD
    {0x1A, 0x83, 5}, {0x1A, 0x93, 6}, {0x1A, 0xA3, 7}, {0x1A, 0xB3, 7}, {0xCD, 0xA3, 7},      // CPD
    {0, 0x8C, 4}, {0, 0x9C, 5}, {0, 0xAC, 6}, {0, 0xBC, 6}, {0xCD, 0xAC, 7},                  // CPX
    {0x18, 0x8C, 5}, {0x18, 0x9C, 6}, {0x1A, 0xAC, 7}, {0x18, 0xBC, 7}, {0x18, 0xAC, 7},      // CPY
    // Inherent arithmetic.
    {0, 0x1B, 2}, {0, 0x10, 2}, {0, 0x11, 2}, {0, 0x3A, 3}, {0x18, 0x3A, 4},  // ABA SBA CBA ABX ABY
    {0, 0x08, 3}, {0, 0x09, 3}, {0x18, 0x08, 4}, {0x18, 0x09, 4},             // INX DEX INY DEY
    {0, 0x04, 3}, {0, 0x05, 3},                                               // LSRD ASLD
    // Read-modify-write: A, B, indexed X, extended, indexed Y.
    {0, 0x40, 2}, {0, 0x50, 2}, {0, 0x60, 6}, {0, 0x70, 6}, {0x18, 0x60, 7},  // NEG
    {0, 0x43, 2}, {0, 0x53, 2}, {0, 0x63, 6}, {0, 0x73, 6}, {0x18, 0x63, 7},  // COM
    {0, 0x44, 2}, {0, 0x54, 2}, {0, 0x64, 6}, {0, 0x74, 6}, {0x18, 0x64, 7},  // LSR
    {0, 0x46, 2}, {0, 0x56, 2}, {0, 0x66, 6}, {0, 0x76, 6}, {0x18, 0x66, 7},  // ROR
    {0, 0x47, 2}, {0, 0x57, 2}, {0, 0x67, 6}, {0, 0x77, 6}, {0x18, 0x67, 7},  // ASR
    {0, 0x48, 2}, {0, 0x58, 2}, {0, 0x68, 6}, {0, 0x78, 6}, {0x18, 0x68, 7},  // ASL
    {0, 0x49, 2}, {0, 0x59, 2}, {0, 0x69, 6}, {0, 0x79, 6}, {0x18, 0x69, 7},  // ROL
    {0, 0x4A, 2}, {0, 0x5A, 2}, {0, 0x6A, 6}, {0, 0x7A, 6}, {0x18, 0x6A, 7},  // DEC
    {0, 0x4C, 2}, {0, 0x5C, 2}, {0, 0x6C, 6}, {0, 0x7C, 6}, {0x18, 0x6C, 7},  // INC
    {0, 0x4D, 2}, {0, 0x5D, 2}, {0, 0x6D, 6}, {0, 0x7D, 6}, {0x18, 0x6D, 7},  // TST
    {0, 0x4F, 2}, {0, 0x5F, 2}, {0, 0x6F, 6}, {0, 0x7F, 6}, {0x18, 0x6F, 7},  // CLR
    // Condition codes.
    {0, 0x0C, 2}, {0, 0x0D, 2}, {0, 0x0A, 2}, {0, 0x0B, 2}, {0, 0x06, 2}, {0, 0x07, 2},  // CLC SEC CLV SEV TAP TPA
    // Branches, taken or not.
    {0, 0x20, 3}, {0, 0x21, 3}, {0, 0x22, 3}, {0, 0x23, 3}, {0, 0x24, 3}, {0, 0x25, 3}, {0, 0x26, 3}, {0, 0x27, 3},
    {0, 0x28, 3}, {0, 0x29, 3}, {0, 0x2A, 3}, {0, 0x2B, 3}, {0, 0x2C, 3}, {0, 0x2D, 3}, {0, 0x2E, 3}, {0, 0x2F, 3},
    // Jumps, subroutines, the stack.
    {0, 0x7E, 3}, {0, 0x6E, 3}, {0x18, 0x6E, 4},                  // JMP
    {0, 0x9D, 5}, {0, 0xBD, 6}, {0, 0xAD, 6}, {0x18, 0xAD, 7},    // JSR
    {0, 0x8D, 6}, {0, 0x39, 5},                                   // BSR RTS
    {0, 0x36, 3}, {0, 0x37, 3}, {0, 0x3C, 4}, {0x18, 0x3C, 5},    // PSHA PSHB PSHX PSHY
    {0, 0x32, 4}, {0, 0x33, 4}, {0, 0x38, 5}, {0x18, 0x38, 6},    // PULA PULB PULX PULY
    {0, 0x31, 3}, {0, 0x34, 3},                                   // INS DES
    // Bit manipulation: direct, indexed X, indexed Y.
    {0, 0x14, 6}, {0, 0x1C, 7}, {0x18, 0x1C, 8},  // BSET
    {0, 0x15, 6}, {0, 0x1D, 7}, {0x18, 0x1D, 8},  // BCLR
    {0, 0x12, 6}, {0, 0x1E, 7}, {0x18, 0x1E, 8},  // BRSET
    {0, 0x13, 6}, {0, 0x1F, 7}, {0x18, 0x1F, 8},  // BRCLR
    // Multiply, divide, decimal adjust.
    {0, 0x3D, 10}, {0, 0x02, 41}, {0, 0x03, 41}, {0, 0x19, 2},
    // Interrupts and special opcodes.
    {0, 0x3F, 14}, {0, 0x3B, 12}, {0, 0x3E, 14}, {0, 0x0E, 2}, {0, 0x0F, 2}, {0, 0xCF, 2}, {0, 0x00, 14},
};
// clang-format on

constexpr uint8_t kPrefixes[] = {0x18, 0x1A, 0xCD};
constexpr uint8_t kStop = 0xCF;

constexpr int PageIndex(uint8_t page) { return page == 0 ? 0 : page == 0x18 ? 1 : page == 0x1A ? 2 : 3; }

// One table of E clocks per page, 0 where nothing is implemented.
using ClockTables = std::array<std::array<uint8_t, 256>, 4>;
constexpr ClockTables BuildClockTables() {
    ClockTables tables{};
    for (const Timing& t : kTimings) tables[size_t(PageIndex(t.page))][t.op] = t.clocks;
    return tables;
}
constexpr ClockTables kClocks = BuildClockTables();

constexpr int CountImplemented(int page) {
    int n = 0;
    for (uint8_t c : kClocks[size_t(page)]) n += c != 0;
    return n;
}
// Page 0: all but the three prefixes and the twenty undefined opcodes. Page $18 has 64 instructions, $1A 7 and
// $CD 4. A row typed twice or forgotten shows here.
static_assert(CountImplemented(0) == 256 - 3 - 20);
static_assert(CountImplemented(1) == 64);
static_assert(CountImplemented(2) == 7);
static_assert(CountImplemented(3) == 4);
static_assert(std::size(kTimings) == 233 + 64 + 7 + 4);

struct Decoded {
    uint8_t clocks;  // 0: not implemented
    uint8_t length;  // opcode bytes: 1, or 2 behind a prefix
    bool stop;
};

Decoded DecodeAt(const MemoryImage& memory, uint16_t pc) {
    const uint8_t op = memory.data[pc];
    for (uint8_t prefix : kPrefixes) {
        if (op == prefix) {
            return {kClocks[size_t(PageIndex(prefix))][memory.data[uint16_t(pc + 1)]], 2, false};
        }
    }
    return {kClocks[0][op], 1, op == kStop};
}

class FuzzSci : public SciPort {
public:
    void SciSend(uint8_t) override { ++sent; }
    bool SciInputPending() override { return typed.has_value(); }
    uint8_t SciTakeInput() override {
        const uint8_t v = typed.value_or(0);
        typed.reset();
        return v;
    }
    std::optional<uint8_t> typed;
    uint32_t sent = 0;
};

FUZZ_HARNESS void FillMemory(MemoryImage& memory, const StepSetup& s) {
    SplitMix64 fill(s.fillSeed);
    uint8_t* data = memory.data.data();
    uint8_t* attributes = memory.attributes.data();
    for (uint32_t a = 0; a < kMemorySize; a += 4) {
        const uint64_t r = fill.Next();
        for (uint32_t i = 0; i < 4; ++i) {
            data[a + i] = uint8_t(r >> (16 * i));
            attributes[a + i] = uint8_t((uint8_t(r >> (16 * i + 8)) & ~s.attrClear) | s.attrSet);
        }
    }
}

void SetUpMachine(Machine& m, const StepSetup& s, std::span<const uint8_t> program) {
    FillMemory(m.memory, s);
    if (s.layout & kLayoutIoBlock) {
        std::fill_n(m.memory.attributes.begin() + kIoBase, kIoSize, ATTR_IO);
    }
    const bool pairs = s.layout & kLayoutPairs;
    const size_t length = pairs ? program.size() / 2 : program.size();
    for (size_t i = 0; i < length && i < kMemorySize; ++i) {
        const uint16_t a = uint16_t(s.pc + i);
        if (pairs) {
            m.memory.data[a] = program[2 * i];
            m.memory.attributes[a] = program[2 * i + 1];
        } else {
            m.memory.data[a] = program[i];
            m.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
        }
    }
    m.memory.data[kRegTmsk2] = s.tmsk2;
    m.memory.data[kRegSccr2] = s.sccr2;

    CpuState& c = m.cpu;
    c.EClockTicks = s.eClockTicks;
    c.idleTicks = s.idleTicks;
    c.D = s.d;
    c.X = s.x;
    c.Y = s.y;
    c.SP = s.sp;
    c.PC = s.pc;
    c.UnpackCcr(s.ccr);
    c.cliPending = s.modes & 1;
    c.waitState = (s.modes >> 1) & 1;

    ProtectionOptions& p = m.protections;
    p.noAccessBytes = s.noAccessBytes;
    p.reportUninitializedRead = s.protections & kProtectUninit;
    p.reportCodeFetchFromRam = s.protections & kProtectCodeFetch;
    p.reportUnsupportedIo = s.protections & kProtectIo;
    p.stackPullUninitializes = s.protections & kProtectStackPull;

    HardwareSettings& h = m.hardware;
    h.COPrate = s.copRate;
    h.RTIrate = s.rtiRate;
    h.SCIrate = int32_t(s.sciRate);
    h.EClock = s.eClock;
    h.INTsource = s.boardFlags & kBoardIntSource;

    IoState& io = m.io;
    io.rtiCount = s.rtiCount;
    io.rtiTick = s.boardFlags & kBoardRtiTick;
    io.copCount = s.copCount;
    io.sciTxCountdown = int32_t(s.sciTxCountdown);
    io.keyCode = s.keyCode;
    io.irqPending = (s.boardFlags & kBoardIrqPending) != 0;
    io.lcdDirty = (s.boardFlags & kBoardLcdDirty) != 0;

    if (s.layout & kLayoutResetFirst) ResetCpu(m);
}

// Between two steps, as the user or the devices might: the engine's own
// callers change these only between steps too.
void ApplyEvent(Machine& m, FuzzSci& sci, uint64_t r, bool& honourFlipped) {
    ProtectionOptions& p = m.protections;
    switch ((r >> 8) % 8) {
        case 0: p.reportUninitializedRead = !p.reportUninitializedRead; break;
        case 1: p.reportCodeFetchFromRam = !p.reportCodeFetchFromRam; break;
        case 2: p.reportUnsupportedIo = !p.reportUnsupportedIo; break;
        case 3: p.stackPullUninitializes = !p.stackPullUninitializes; break;
        case 4: honourFlipped = !honourFlipped; break;
        case 5:
            m.io.keyCode = uint16_t(r >> 16);
            m.io.irqPending = true;
            break;
        case 6: sci.typed = uint8_t(r >> 32); break;
        default: m.hardware.INTsource = !m.hardware.INTsource; break;
    }
}

// The bytes as stored, not the bools' values: a bool byte holding 2 reads
// back as anything at all.
void RequireFlagBytes(const CpuState& c, uint32_t step) {
    const auto record = std::bit_cast<std::array<uint8_t, sizeof(CpuState)>>(c);
    const std::span<const uint8_t> flags(&record[offsetof(CpuState, flagV)],
                                         &record[offsetof(CpuState, waitState)] + 1);
    for (size_t i = 0; i < flags.size(); ++i) {
        Require(flags[i] <= 1, "step %u left flag byte %zu (V N Z C I H X S cli wait) at %u", unsigned(step), i,
                unsigned(flags[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const StepSetup setup = ReadStepSetup(input);
    auto m = std::make_unique<Machine>();
    FuzzSci sci;
    if (setup.boardFlags & kBoardTyped) sci.typed = setup.typed;
    m->sci = &sci;
    SetUpMachine(*m, setup, input.Rest());
    RequireFlagBytes(m->cpu, 0);

    SplitMix64 events(setup.eventSeed);
    bool honourFlipped = false;
    const uint32_t steps = 1 + setup.steps % kMaxFuzzSteps;
    for (uint32_t step = 0; step < steps; ++step) {
        const uint64_t r = events.Next();
        if ((r & 0xFF) < setup.eventRate) ApplyEvent(*m, sci, r, honourFlipped);
        // The engine honours breakpoints on every step of a run but the first.
        const bool honour = (step != 0) != honourFlipped;

        const CpuState before = m->cpu;
        const bool stopsAtBreakpoint = honour && (m->memory.attributes[before.PC] & ATTR_BREAK);
        const Decoded next = DecodeAt(m->memory, before.PC);

        const ExecStatus status = ExecuteStep(*m, honour);

        const CpuState& after = m->cpu;
        const uint32_t clocks = after.EClockTicks - before.EClockTicks;
        const uint32_t idle = after.idleTicks - before.idleTicks;
        RequireFlagBytes(after, step);
        Require(status >> kStatusBitCount == 0, "step %u gave status $%x", unsigned(step), unsigned(status));
        Require(status == m->execStatus, "step %u gave $%x but left $%x", unsigned(step), unsigned(status),
                unsigned(m->execStatus));

        if (stopsAtBreakpoint) {
            Require(status == ST_BREAKPOINT && m->StatusAddress == before.PC &&
                        std::memcmp(&before, &after, sizeof before) == 0,
                    "step %u at a breakpoint on $%04x did more than stop", unsigned(step), unsigned(before.PC));
            continue;
        }
        if (before.waitState) {
            Require(clocks == 2 || clocks == 0, "step %u in the wait state charged %u", unsigned(step),
                    unsigned(clocks));
            // A wait slot counts its 2 as idle; the entry that ends the wait
            // charges nothing and leaves the wait state.
            Require(clocks == 2 ? idle == 2 && after.waitState : idle == 0 && !after.waitState,
                    "step %u in the wait state: %u E clocks, %u idle, waitState %u", unsigned(step), unsigned(clocks),
                    unsigned(idle), unsigned(after.waitState));
            continue;
        }
        Require(idle == 0, "step %u outside the wait state counted %u idle clocks", unsigned(step), unsigned(idle));
        Require(clocks == next.clocks || clocks == 14,
                "step %u at $%04x (opcode $%02x $%02x) charged %u E clocks, its instruction %u or an interrupt 14",
                unsigned(step), unsigned(before.PC), m->memory.data[before.PC], m->memory.data[uint16_t(before.PC + 1)],
                unsigned(clocks), unsigned(next.clocks));
        if (clocks != next.clocks) {
            // An interrupt was entered instead: nine bytes stacked, I set.
            Require(after.SP == uint16_t(before.SP - 9) && after.flagI == 1,
                    "step %u charged 14 but stacked no interrupt frame", unsigned(step));
        } else if (next.clocks == 0) {
            Require(status == ST_NOT_IMPLEMENTED && m->StatusAddress == before.PC &&
                        after.PC == uint16_t(before.PC + next.length),
                    "step %u: opcode at $%04x is not implemented but gave $%x", unsigned(step), unsigned(before.PC),
                    unsigned(status));
        } else if (next.stop) {
            Require(status == ST_STOP && after.PC == before.PC && m->StatusAddress == before.PC,
                    "step %u: STOP gave $%x", unsigned(step), unsigned(status));
        } else {
            Require(!(status & ST_NOT_IMPLEMENTED), "step %u: opcode $%02x at $%04x is implemented but gave $%x",
                    unsigned(step), m->memory.data[before.PC], unsigned(before.PC), unsigned(status));
        }
    }
    return 0;
}
