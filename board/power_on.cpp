#include <algorithm>

#include "board/board.h"
#include "core/checked_access.h"

namespace {

constexpr uint32_t kBlockSize = 0x1000;
constexpr int kBlockCount = 16;
constexpr int kIoBlock = kIoBase / kBlockSize;

// The start state the chip comes out of reset with: I and X masked, every
// other flag clear. A, B, X and Y are left as they are.
void EnterStartState(CpuState& cpu) {
    cpu.UnpackCcr(0);
    cpu.flagI = 1;
    cpu.flagX = 1;
    cpu.cliPending = 0;
    cpu.waitState = 0;
    cpu.EClockTicks = 0;
    cpu.idleTicks = 0;
}

}  // namespace

namespace {

// The state every power-on ends with, whichever map it laid out.
void FinishPowerOn(Machine& m, uint16_t defaultPc, uint16_t defaultSp) {
    EnterStartState(m.cpu);
    IoReset(m);
    // Nothing is loaded yet, so a zero default PC picks up whatever the fresh
    // image holds at the vector; the first Reset after a load does better.
    m.cpu.PC = defaultPc != 0 ? defaultPc : Read16(m, kVectorReset);
    m.cpu.SP = defaultSp;
}

constexpr uint16_t kBootRom = 0xBF00;
constexpr uint16_t kFirstVector = 0xFFD6;

// The boot ROM's vectors: each interrupt through its pseudo-vector in RAM,
// reset to the boot loader. The chip reads them at $BFD6-$BFFF in this
// mode; the CPU here fetches its vectors at $FFD6-$FFFF, so they stand in
// both places.
void PlaceBootVectors(Machine& m) {
    for (const uint16_t base : {uint16_t(0xBFD6), kFirstVector}) {
        for (uint16_t v = kFirstVector; v != 0; v = uint16_t(v + 2)) {
            const uint16_t at = uint16_t(base + (v - kFirstVector));
            const uint16_t target = v == kVectorReset ? kBootRom : BootPseudoVector(v);
            m.memory.data[at] = uint8_t(target >> 8);
            m.memory.data[uint16_t(at + 1)] = uint8_t(target);
            m.memory.attributes[at] |= ATTR_INIT;
            m.memory.attributes[uint16_t(at + 1)] |= ATTR_INIT;
        }
    }
}

}  // namespace

std::vector<MapRegion> EvbMemoryMap(ChipVariant chip, ChipMode mode, uint8_t config) {
    constexpr uint8_t kRomOn = 0x02;  // CONFIG's ROMON
    std::vector<MapRegion> map = {
        {0x0000, InternalRamLast(chip), "internal RAM", ATTR_RAM | ATTR_ROM},
        {kIoBase, uint16_t(kIoBase + kEvbRegisterCount - 1), "register block", ATTR_IO},
        {0xB600, 0xB7FF, "EEPROM", ATTR_ROM | ATTR_IO},
    };
    const bool internalRom = (config & kRomOn) != 0;
    switch (mode) {
        case ChipMode::Expanded:
            map.push_back({kTraceFlipFlop, kTraceFlipFlop, "trace flip-flop", ATTR_IO});
            map.push_back({kAciaBase, uint16_t(kAciaBase + 1), "host port ACIA", ATTR_IO});
            if (chip == ChipVariant::E9 && internalRom) {
                map.push_back({0xC000, 0xCFFF, "user RAM", ATTR_RAM | ATTR_ROM});
                map.push_back({0xD000, 0xFFFF, "internal ROM (the monitor)", ATTR_ROM});
            } else {
                map.push_back({0xC000, 0xDFFF, "user RAM", ATTR_RAM | ATTR_ROM});
                map.push_back({0xE000, 0xFFFF, "monitor ROM", ATTR_ROM});
            }
            break;
        case ChipMode::SingleChip:
            if (internalRom) {
                if (chip == ChipVariant::E9) {
                    map.push_back({0xD000, 0xFFFF, "internal ROM", ATTR_ROM});
                } else {
                    map.push_back({0xE000, 0xFFFF, "internal ROM", ATTR_ROM});
                }
            }
            break;
        case ChipMode::Bootstrap:
            map.push_back({kBootRom, 0xBFFF, "boot ROM", ATTR_ROM});
            map.push_back({kFirstVector, 0xFFFF, "boot ROM vectors", ATTR_ROM});
            break;
    }
    return map;
}

void PowerOn(Machine& m, uint16_t ramMask, uint16_t romMask, uint16_t defaultPc, uint16_t defaultSp) {
    auto& attributes = m.memory.attributes;
    attributes.fill(0);
    m.loadedBytes.reset();
    for (int block = 0; block < kBlockCount; ++block) {
        uint8_t bits = 0;
        if (block == kIoBlock) {
            // The I/O block is wired on the board; the masks cannot move it.
            bits = ATTR_IO;
        } else {
            if (ramMask & (1u << block)) bits |= ATTR_RAM;
            if (romMask & (1u << block)) bits |= ATTR_ROM;
        }
        const auto first = attributes.begin() + block * kBlockSize;
        std::fill(first, first + kBlockSize, bits);
    }
    FinishPowerOn(m, defaultPc, defaultSp);
}

void PowerOn(Machine& m, const MemoryConfig& c) {
    if (!c.boardMap || m.hardware.board != BoardKind::Evb) {
        PowerOn(m, c.ramMask, c.romMask, c.defaultPc, c.defaultSp);
        return;
    }
    auto& attributes = m.memory.attributes;
    attributes.fill(0);
    m.loadedBytes.reset();
    const HardwareSettings& h = m.hardware;
    for (const MapRegion& region : EvbMemoryMap(h.chip, h.mode, h.CONFIG)) {
        std::fill(attributes.begin() + region.first, attributes.begin() + region.last + 1, region.attributes);
    }
    if (h.mode == ChipMode::Bootstrap) PlaceBootVectors(m);
    FinishPowerOn(m, c.defaultPc, c.defaultSp);
}

void ResetCpu(Machine& m) {
    auto& attributes = m.memory.attributes;
    const int noAccess = std::clamp(m.protections.noAccessBytes, 0, int(kMemorySize));
    std::fill(attributes.begin(), attributes.begin() + noAccess, uint8_t(0));
    // RAM contents after a reset are not something a program may rely on,
    // even though the simulator keeps the bytes; what the program file put
    // there is, as on a board whose RAM holds the program.
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if ((attributes[a] & ATTR_RAM) && !m.loadedBytes.test(a)) attributes[a] &= uint8_t(~ATTR_INIT);
    }
    EnterStartState(m.cpu);
    // Only a vector that came from the program file is trusted; otherwise the
    // user keeps the PC and SP they set up.
    if (attributes[kVectorReset] & attributes[uint16_t(kVectorReset + 1)] & ATTR_CODE) {
        m.cpu.PC = Read16(m, kVectorReset);
        m.cpu.SP = 0x0000;
    }
}
