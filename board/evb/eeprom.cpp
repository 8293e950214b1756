// The EEPROM's cells are the memory image's bytes at $B600-$B7FF, so the
// loader, the debug views and snapshots see them as memory; the board only
// stands between the program and them. CONFIG's cell is the machine's
// CONFIG setting, which each reset reads.
#include "board/evb/eeprom.h"

#include <algorithm>

#include "board/board.h"
#include "board/evb/evb.h"
#include "core/checked_access.h"

namespace evb {

namespace {

static_assert(kConfigAddress == kIoBase + CONFIG);
// CONFIG has four cells; the upper bits read as zero, erased or not.
constexpr uint8_t kConfigCells = 0x0F;
constexpr uint8_t kPprogBits = kByte | kRow | kErase | kEelat | kEpgm;
// ROM to the loader, defined from the start, and every access to the hooks.
constexpr uint8_t kEepromAttributes = ATTR_ROM | ATTR_INIT | ATTR_IO;

// The E9's BPROT: BPRT0-BPRT3 guard $B600-$B61F, $B620-$B65F, $B660-$B6DF
// and $B6E0-$B7FF, PTCON the CONFIG cell. A guarded cell keeps its value
// through programming and erasure, as on the chip.
bool Protected(const EvbState& s, uint16_t address) {
    if (s.chip != ChipVariant::E9) return false;
    const uint8_t bprot = s.regs[BPROT];
    if (address == kConfigAddress) return (bprot & 0x10) != 0;
    const int block = address < 0xB620 ? 0 : address < 0xB660 ? 1 : address < 0xB6E0 ? 2 : 3;
    return (bprot & (1u << block)) != 0;
}

void SetCell(Machine& m, uint16_t address, uint8_t value) {
    if (Protected(m.evb, address)) return;
    RecordWrite(m, address);
    m.memory.data[address] = value;
}

// What the voltage applied for long enough does to the latched address.
void Apply(Machine& m) {
    EvbState& s = m.evb;
    if (s.eeAddress == kConfigAddress && Protected(s, kConfigAddress)) return;
    const uint8_t pprog = s.regs[PPROG];
    const bool config = s.eeAddress == kConfigAddress;
    if (!(pprog & kErase)) {
        // Programming only takes bits to zero.
        if (config) {
            m.hardware.CONFIG &= s.eeData;
        } else {
            SetCell(m, s.eeAddress, uint8_t(m.memory.data[s.eeAddress] & s.eeData));
        }
        return;
    }
    const bool bulk = !(pprog & (kByte | kRow));
    if (config || bulk) {
        // CONFIG goes with a bulk erase only when it is the latched address.
        if (config) m.hardware.CONFIG = kConfigCells;
        if (config && !bulk) return;
    }
    uint16_t first = kEepromBase;
    uint16_t count = kEepromSize;
    if (!bulk && (pprog & kByte)) {
        first = s.eeAddress;
        count = 1;
    } else if (!bulk) {
        first = uint16_t(s.eeAddress & ~(kEepromRow - 1));
        count = kEepromRow;
    }
    for (uint16_t a = first; a < first + count; ++a) SetCell(m, a, 0xFF);
}

// The cells change only once the voltage has been on for the whole time,
// and a latch is used up by the change it makes.
void FinishIfDue(Machine& m) {
    EvbState& s = m.evb;
    if (!s.eeLatched || s.boardClock < s.eePgmAt || s.boardClock - s.eePgmAt < EepromProgramClocks(m)) return;
    Apply(m);
    s.eeLatched = false;
}

}  // namespace

EepromImage ErasedEeprom() {
    EepromImage image;
    image.fill(0xFF);
    image[kEepromSize] = kConfigCells;
    return image;
}

uint32_t EepromProgramClocks(const Machine& m) {
    const uint32_t kHz = m.hardware.EClock.load(std::memory_order_relaxed);
    return (kHz != 0 ? kHz : 2000) * 10;
}

void EepromAttach(Machine& m) {
    uint8_t* attributes = m.memory.attributes.data() + kEepromBase;
    for (uint16_t i = 0; i < kEepromSize; ++i) attributes[i] = uint8_t((attributes[i] & ~ATTR_RAM) | kEepromAttributes);
}

void EepromReset(Machine& m) {
    EvbState& s = m.evb;
    if (s.regs[PPROG] & kEpgm) FinishIfDue(m);
    s.regs[PPROG] = 0;
    s.eeAddress = 0;
    s.eeData = 0;
    s.eeLatched = false;
    s.eePgmAt = 0;
}

uint8_t EepromRead(Machine& m, uint16_t address) {
    // With EELAT set the array is wired for programming, not for reading:
    // what comes back is no cell's value.
    if (m.evb.regs[PPROG] & kEelat) {
        if (m.protections.reportUninitializedRead) ReplaceStatus(m, ST_UNINIT_READ, address);
        return 0xFF;
    }
    return m.memory.data[address];
}

bool EepromWrite(Machine& m, uint16_t address, uint8_t value) {
    EvbState& s = m.evb;
    const uint8_t pprog = s.regs[PPROG];
    if ((pprog & (kEelat | kEpgm)) == kEelat) {
        s.eeAddress = address;
        s.eeData = value;
        s.eeLatched = true;
        return true;
    }
    // CONFIG's plain writes have always been taken quietly; a cell of the
    // array is ROM to a program that skips the sequence.
    return address == kConfigAddress || !m.protections.reportRomWrite;
}

void WritePprog(Machine& m, uint8_t value) {
    EvbState& s = m.evb;
    uint8_t& pprog = s.regs[PPROG];
    value &= kPprogBits;
    if (pprog & kEpgm) {
        // While the voltage is on PPROG holds; the write that turns it off
        // is taken whole, so CLR PPROG ends the programming and gives the
        // array back to reads in one step, as the chip's own routines do.
        if (!(value & kEpgm)) {
            FinishIfDue(m);
            if (!(value & kEelat)) s.eeLatched = false;
            pprog = value;
        }
        return;
    }
    if (value & kEpgm) {
        // The voltage goes on only over a latched address, EELAT set by an
        // earlier write; setting both at once sets neither.
        if (!(pprog & kEelat)) value &= uint8_t(~kEelat);
        if (!(value & kEelat) || !s.eeLatched) value &= uint8_t(~kEpgm);
    }
    if (!(value & kEelat)) s.eeLatched = false;
    if (value & kEpgm) s.eePgmAt = s.boardClock;
    pprog = value;
}

EepromImage TakeEeprom(Machine& m) {
    // Once the time is up the cells hold their new value, EPGM still set
    // or not.
    if (m.evb.regs[PPROG] & kEpgm) FinishIfDue(m);
    return PeekEeprom(m);
}

EepromImage PeekEeprom(const Machine& m) {
    EepromImage image;
    std::copy_n(m.memory.data.begin() + kEepromBase, kEepromSize, image.begin());
    image[kEepromSize] = m.hardware.CONFIG;
    return image;
}

void PutEeprom(Machine& m, const EepromImage& image) {
    std::copy_n(image.begin(), kEepromSize, m.memory.data.begin() + kEepromBase);
    m.hardware.CONFIG = image[kEepromSize] & kConfigCells;
}

}  // namespace evb
