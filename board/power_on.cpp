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
    EnterStartState(m.cpu);
    IoReset(m);
    // Nothing is loaded yet, so a zero default PC picks up whatever the fresh
    // image holds at the vector; the first Reset after a load does better.
    m.cpu.PC = defaultPc != 0 ? defaultPc : Read16(m, kVectorReset);
    m.cpu.SP = defaultSp;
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
