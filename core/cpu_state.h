// The M68HC11 register file. The layout is a stored format (the snapshot
// keeps these 28 bytes verbatim), so field order and widths are fixed.
// The flags are bool, one byte holding 0 or 1 as before: as bools the
// compiler stores each flag on its own, where as uint8_t it packed an
// operation's flags into one word by shifts and ors, which cost more
// instructions than the stores it saved.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuState {
    uint32_t EClockTicks = 0;
    uint32_t idleTicks = 0;
    uint16_t D = 0;  // A is the high byte, B the low byte
    uint16_t X = 0;
    uint16_t Y = 0;
    uint16_t SP = 0;
    uint16_t PC = 0;
    bool flagV = false;
    bool flagN = false;
    bool flagZ = false;
    bool flagC = false;
    bool flagI = false;
    bool flagH = false;
    bool flagX = false;
    bool flagS = false;
    bool cliPending = false;
    bool waitState = false;

    uint8_t GetA() const { return uint8_t(D >> 8); }
    uint8_t GetB() const { return uint8_t(D); }
    void SetA(uint8_t v) { D = uint16_t((D & 0x00FF) | (v << 8)); }
    void SetB(uint8_t v) { D = uint16_t((D & 0xFF00) | v); }
    uint16_t GetD() const { return D; }
    void SetD(uint16_t v) { D = v; }
    uint16_t GetX() const { return X; }
    void SetX(uint16_t v) { X = v; }
    uint16_t GetY() const { return Y; }
    void SetY(uint16_t v) { Y = v; }
    uint16_t GetSP() const { return SP; }
    void SetSP(uint16_t v) { SP = v; }
    uint16_t GetPC() const { return PC; }
    void SetPC(uint16_t v) { PC = v; }

    uint8_t GetFlagS() const { return flagS; }
    uint8_t GetFlagX() const { return flagX; }
    uint8_t GetFlagH() const { return flagH; }
    uint8_t GetFlagI() const { return flagI; }
    uint8_t GetFlagN() const { return flagN; }
    uint8_t GetFlagZ() const { return flagZ; }
    uint8_t GetFlagV() const { return flagV; }
    uint8_t GetFlagC() const { return flagC; }
    // Any non-zero argument stores 1: every flag byte holds exactly 0 or 1.
    void SetFlagS(unsigned v) { flagS = v != 0; }
    void SetFlagX(unsigned v) { flagX = v != 0; }
    void SetFlagH(unsigned v) { flagH = v != 0; }
    void SetFlagI(unsigned v) { flagI = v != 0; }
    void SetFlagN(unsigned v) { flagN = v != 0; }
    void SetFlagZ(unsigned v) { flagZ = v != 0; }
    void SetFlagV(unsigned v) { flagV = v != 0; }
    void SetFlagC(unsigned v) { flagC = v != 0; }

    uint8_t PackCcr() const {
        return uint8_t((flagS != 0) << 7 | (flagX != 0) << 6 | (flagH != 0) << 5 | (flagI != 0) << 4 |
                       (flagN != 0) << 3 | (flagZ != 0) << 2 | (flagV != 0) << 1 | (flagC != 0));
    }
    void UnpackCcr(uint8_t v) {
        flagS = (v >> 7) & 1;
        flagX = (v >> 6) & 1;
        flagH = (v >> 5) & 1;
        flagI = (v >> 4) & 1;
        flagN = (v >> 3) & 1;
        flagZ = (v >> 2) & 1;
        flagV = (v >> 1) & 1;
        flagC = v & 1;
    }

    void ClearCounters() {
        EClockTicks = 0;
        idleTicks = 0;
    }
    // The counters are taken as signed, as the register window has always
    // shown them; past 2^31 E clocks the figure stops meaning much anyway.
    double CpuLoadPercent() const {
        if (EClockTicks == 0) return 100.0;
        return (1.0 - double(int32_t(idleTicks)) / double(int32_t(EClockTicks))) * 100.0;
    }
};

static_assert(sizeof(CpuState) == 28, "the register record is a stored format");
static_assert(offsetof(CpuState, D) == 8 && offsetof(CpuState, PC) == 16);
static_assert(offsetof(CpuState, flagV) == 18 && offsetof(CpuState, waitState) == 27);
