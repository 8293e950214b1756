// Every byte the simulated CPU touches passes through these. They note the
// program's mistakes in the step's status and always complete the access.
// Debug views, the loader and the snapshot use the arrays directly instead.
// Each access is one attribute test inline ("a plain byte, nothing to
// report"); anything else takes the full checks out of line. The inline
// parts are always inlined: in a large program the step loop's flattening
// alone stops short of some of them at the link's limit of code growth.
#pragma once

#include <cstdint>

#include "core/event_clock.h"
#include "core/history.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/recording_cache.h"
#include "core/register_cache.h"

inline void NoteStatusAddress(Machine& m, uint16_t a) {
    if (m.StatusAddress == 0) m.StatusAddress = a;
}
inline void NoteOtherAddress(Machine& m, ExecStatus bit, uint16_t a) {
    if (bit != ST_BREAKPOINT && m.OtherAddress == 0) m.OtherAddress = a;
}

// A watched access: noted in the status and kept for the debugger, which
// stops for it only where a point asks for that kind of access.
[[gnu::cold, gnu::noinline]] inline void NoteWatch(Machine& m, uint16_t a, uint8_t kind) {
    m.execStatus |= ST_WATCHPOINT;
    NoteStatusAddress(m, a);
    if (m.OtherAddress == 0) m.OtherAddress = a;
    if (m.watchHitCount < Machine::kWatchHitsKept) m.watchHits[m.watchHitCount++] = {a, kind};
}

// Errors replace whatever the step reported before; breakpoints, watchpoints
// and refused I/O writes are added to it.
[[gnu::cold, gnu::noinline]] inline void ReplaceStatus(Machine& m, ExecStatus bit, uint16_t a) {
    m.execStatus = bit;
    NoteStatusAddress(m, a);
    NoteOtherAddress(m, bit, a);
}
[[gnu::cold, gnu::noinline]] inline void AddStatus(Machine& m, ExecStatus bit, uint16_t a) {
    m.execStatus |= bit;
    NoteStatusAddress(m, a);
    NoteOtherAddress(m, bit, a);
}

// A ROM byte whose writes are not to be reported keeps its value; any other
// byte outside RAM (ROM reported, or no memory at all) takes the write and
// reports it.
inline bool KeepsRomByte(const Machine& m, uint8_t f) {
    return (f & (ATTR_RAM | ATTR_ROM)) == ATTR_ROM && !m.protections.reportRomWrite;
}

// Where the EVB's map has nothing: no RAM, no ROM, no device. Nothing drives
// the bus there, so a read gives $FF and a write goes nowhere. The teaching
// board keeps its own rule, a write there reported as one to ROM.
inline bool IsHole(const Machine& m, uint8_t f) {
    return (f & (ATTR_RAM | ATTR_ROM | ATTR_IO)) == 0 && m.board == BoardKind::Evb;
}
inline constexpr uint8_t kHoleByte = 0xFF;
[[gnu::cold, gnu::noinline]] inline void NoteHoleAccess(Machine& m, uint16_t a) {
    if (m.protections.reportHoleAccess) ReplaceStatus(m, ST_NO_MEMORY, a);
}

// A word both of whose bytes are RAM: it is stored and becomes defined.
template <class M>
inline void StoreRamWord(M& m, uint16_t a, uint16_t v) {
    const uint16_t a2 = uint16_t(a + 1);
    m.memory.attributes[a] |= ATTR_INIT;
    m.memory.attributes[a2] |= ATTR_INIT;
    m.memory.data[a] = uint8_t(v >> 8);
    m.memory.data[a2] = uint8_t(v);
}

// The write of a word of which at least one byte is not RAM.
[[gnu::cold, gnu::noinline]] inline void Write16OutsideRam(Machine& m, uint16_t a, uint16_t v) {
    const uint16_t a2 = uint16_t(a + 1);
    uint8_t& f = m.memory.attributes[a];
    uint8_t& f2 = m.memory.attributes[a2];
    const bool hole = IsHole(m, f);
    const bool hole2 = IsHole(m, f2);
    const bool keep = KeepsRomByte(m, f) || hole;
    const bool keep2 = KeepsRomByte(m, f2) || hole2;
    if ((!(f & ATTR_RAM) && !keep) || (!(f2 & ATTR_RAM) && !keep2)) ReplaceStatus(m, ST_ROM_WRITE, a);
    if (hole || hole2) NoteHoleAccess(m, hole ? a : a2);
    if (!keep) {
        m.memory.data[a] = uint8_t(v >> 8);
        f |= ATTR_INIT;
    }
    if (!keep2) {
        m.memory.data[a2] = uint8_t(v);
        f2 |= ATTR_INIT;
    }
}

[[gnu::noinline]] inline void Write8Checked(Machine& m, uint16_t a, uint8_t v) {
    uint8_t& f = m.memory.attributes[a];
    if (f & ATTR_WATCH) [[unlikely]] {
        NoteWatch(m, a, kWatchWrite);
        m.WatchOld = m.memory.data[a];
        m.WatchNew = v;
    }
    if (f & ATTR_IO) [[unlikely]] {
        if (!SettledIoWrite(m, a, v)) [[unlikely]]
            AddStatus(m, ST_ROM_WRITE, a);
        return;
    }
    if (!(f & ATTR_RAM)) [[unlikely]] {
        if (KeepsRomByte(m, f)) return;
        if (IsHole(m, f)) {
            NoteHoleAccess(m, a);
            return;
        }
        ReplaceStatus(m, ST_ROM_WRITE, a);
    }
    m.memory.data[a] = v;
    f |= ATTR_INIT;
}

[[gnu::noinline]] inline void Write16Checked(Machine& m, uint16_t a, uint16_t v) {
    const uint16_t a2 = uint16_t(a + 1);
    uint8_t& f = m.memory.attributes[a];
    uint8_t& f2 = m.memory.attributes[a2];
    if ((f | f2) & ATTR_WATCH) [[unlikely]] {
        NoteWatch(m, a, kWatchWrite | kWatchWord);
        // The whole old word, so the report shows a value memory really held.
        m.WatchOld = uint16_t(m.memory.data[a] << 8 | m.memory.data[a2]);
        m.WatchNew = v;
    }
    if (f & ATTR_IO) [[unlikely]] {
        if (!(f2 & ATTR_IO)) {
            ReplaceStatus(m, ST_ROM_WRITE, a);
            return;
        }
        if (!SettledIoWrite(m, a, uint8_t(v >> 8))) [[unlikely]]
            AddStatus(m, ST_ROM_WRITE, a);
        if (!SettledIoWrite(m, a2, uint8_t(v))) [[unlikely]]
            AddStatus(m, ST_ROM_WRITE, a2);
        return;
    }
    if (!(f & f2 & ATTR_RAM)) [[unlikely]] {
        Write16OutsideRam(m, a, v);
        return;
    }
    StoreRamWord(m, a, v);
}

[[gnu::noinline]] inline uint8_t Read8Checked(Machine& m, uint16_t a) {
    const uint8_t f = m.memory.attributes[a];
    if (f & ATTR_WATCH) [[unlikely]] {
        NoteWatch(m, a, kWatchRead);
        m.WatchOld = m.WatchNew = m.memory.data[a];
    }
    if (f & ATTR_IO) [[unlikely]]
        return SettledIoRead(m, a);
    if (IsHole(m, f)) [[unlikely]] {
        NoteHoleAccess(m, a);
        return kHoleByte;
    }
    if (!(f & ATTR_INIT) && m.protections.reportUninitializedRead) [[unlikely]]
        ReplaceStatus(m, ST_UNINIT_READ, a);
    return m.memory.data[a];
}

// Read16 without the watchpoint: the word as an instruction gets it.
inline uint16_t Read16Unwatched(Machine& m, uint16_t a) {
    const uint16_t a2 = uint16_t(a + 1);
    const uint8_t f = m.memory.attributes[a];
    const uint8_t f2 = m.memory.attributes[a2];
    if (f & ATTR_IO) [[unlikely]] {
        if (!(f2 & ATTR_IO)) {
            ReplaceStatus(m, ST_ROM_WRITE, a);
            return 0;
        }
        // The low byte is read first, as the chip's 16-bit register reads do.
        const uint8_t lo = SettledIoRead(m, a2);
        const uint8_t hi = SettledIoRead(m, a);
        return uint16_t(hi << 8 | lo);
    }
    const bool hole = IsHole(m, f);
    const bool hole2 = IsHole(m, f2);
    if (hole || hole2) [[unlikely]] {
        NoteHoleAccess(m, hole ? a : a2);
        return uint16_t((hole ? kHoleByte : m.memory.data[a]) << 8 | (hole2 ? kHoleByte : m.memory.data[a2]));
    }
    if (!(f & f2 & ATTR_INIT) && m.protections.reportUninitializedRead) [[unlikely]]
        ReplaceStatus(m, ST_UNINIT_READ, a);
    return uint16_t(m.memory.data[a] << 8 | m.memory.data[a2]);
}

[[gnu::noinline]] inline uint16_t Read16Checked(Machine& m, uint16_t a) {
    const uint8_t watched = (m.memory.attributes[a] | m.memory.attributes[uint16_t(a + 1)]) & ATTR_WATCH;
    if (watched) [[unlikely]] {
        // Noted before the access, so an error of the read itself replaces it.
        NoteWatch(m, a, kWatchRead | kWatchWord);
        const uint16_t v = Read16Unwatched(m, a);
        m.WatchOld = m.WatchNew = v;  // both the word the instruction got
        return v;
    }
    return Read16Unwatched(m, a);
}

// The fetches' full checks of the byte or word at p; Fetch8 and Fetch16 move
// PC on.
[[gnu::noinline]] inline uint8_t Fetch8Checked(Machine& m, uint16_t p) {
    const uint8_t f = m.memory.attributes[p];
    if (m.protections.reportCodeFetchFromRam) {
        if (!(f & ATTR_CODE)) [[unlikely]]
            ReplaceStatus(m, ST_NO_CODE, p);
    } else if (!(f & ATTR_INIT) && m.protections.reportUninitializedRead) {
        ReplaceStatus(m, ST_UNINIT_READ, p);
    }
    if (f & ATTR_BREAK) [[unlikely]]
        AddStatus(m, ST_BREAKPOINT, p);
    return m.memory.data[p];
}

[[gnu::noinline]] inline uint16_t Fetch16Checked(Machine& m, uint16_t p) {
    const uint16_t p2 = uint16_t(p + 1);
    const uint8_t f = m.memory.attributes[p];
    const uint8_t f2 = m.memory.attributes[p2];
    // Unlike Fetch8, code bytes are still checked for a defined value here, so
    // an operand word in RAM that a reset made undefined is reported.
    if (m.protections.reportCodeFetchFromRam && !(f & f2 & ATTR_CODE)) {
        ReplaceStatus(m, ST_NO_CODE, p);
    } else if (!(f & f2 & ATTR_INIT) && m.protections.reportUninitializedRead) {
        ReplaceStatus(m, ST_UNINIT_READ, p);
    }
    return uint16_t(m.memory.data[p] << 8 | m.memory.data[p2]);
}

template <class M>
[[gnu::always_inline]] inline void Write8(M& m, uint16_t a, uint8_t v) {
    RecordWrite(m, a);
    uint8_t& f = m.memory.attributes[a];
    if ((f & (ATTR_WATCH | ATTR_IO | ATTR_RAM)) != ATTR_RAM) [[unlikely]] {
        OutOfLine<Write8Checked>(m, a, v);
        return;
    }
    m.memory.data[a] = v;
    f |= ATTR_INIT;
}

template <class M>
[[gnu::always_inline]] inline void Write16(M& m, uint16_t a, uint16_t v) {
    const uint16_t a2 = uint16_t(a + 1);
    RecordWrite(m, a);
    RecordWrite(m, a2);
    uint8_t& f = m.memory.attributes[a];
    uint8_t& f2 = m.memory.attributes[a2];
    if (((f | f2) & (ATTR_WATCH | ATTR_IO)) != 0 || !(f & f2 & ATTR_RAM)) [[unlikely]] {
        OutOfLine<Write16Checked>(m, a, v);
        return;
    }
    StoreRamWord(m, a, v);
}

template <class M>
[[gnu::always_inline]] inline uint8_t Read8(M& m, uint16_t a) {
    const uint8_t f = m.memory.attributes[a];
    if ((f & (ATTR_WATCH | ATTR_IO | ATTR_INIT)) != ATTR_INIT) [[unlikely]]
        return OutOfLine<Read8Checked>(m, a);
    return m.memory.data[a];
}

template <class M>
[[gnu::always_inline]] inline uint16_t Read16(M& m, uint16_t a) {
    const uint16_t a2 = uint16_t(a + 1);
    const uint8_t f = m.memory.attributes[a];
    const uint8_t f2 = m.memory.attributes[a2];
    if (((f | f2) & (ATTR_WATCH | ATTR_IO)) != 0 || !(f & f2 & ATTR_INIT)) [[unlikely]]
        return OutOfLine<Read16Checked>(m, a);
    return uint16_t(m.memory.data[a] << 8 | m.memory.data[a2]);
}

// Loaded code is defined, so a code byte passes whichever of the two fetch
// checks is on. PC moves on here, after either path, so the compiler knows
// its new value in a register instead of reading it back after the call.
template <class M>
[[gnu::always_inline]] inline uint8_t Fetch8(M& m) {
    const uint16_t p = m.cpu.PC;
    uint8_t v;
    if (kCodeBytesChecked<M>)
        v = m.memory.data[p];
    else if ((m.memory.attributes[p] & (ATTR_CODE | ATTR_INIT | ATTR_BREAK)) != (ATTR_CODE | ATTR_INIT)) [[unlikely]]
        v = OutOfLine<Fetch8Checked>(m, p);
    else
        v = m.memory.data[p];
    m.cpu.PC = uint16_t(p + 1);
    return v;
}

template <class M>
[[gnu::always_inline]] inline uint16_t Fetch16(M& m) {
    const uint16_t p = m.cpu.PC;
    const uint16_t p2 = uint16_t(p + 1);
    uint16_t v;
    if (kCodeBytesChecked<M>)
        v = uint16_t(m.memory.data[p] << 8 | m.memory.data[p2]);
    else if ((m.memory.attributes[p] & m.memory.attributes[p2] & (ATTR_CODE | ATTR_INIT)) != (ATTR_CODE | ATTR_INIT))
        [[unlikely]]
        v = OutOfLine<Fetch16Checked>(m, p);
    else
        v = uint16_t(m.memory.data[p] << 8 | m.memory.data[p2]);
    m.cpu.PC = uint16_t(p + 2);
    return v;
}

template <class M>
inline void ReleaseStackByte(M& m, uint16_t a) {
    if (m.protections.stackPullUninitializes) {
        RecordWrite(m, a);
        m.memory.attributes[a] &= uint8_t(~ATTR_INIT);
    }
}
