// The machine as a run of steps sees it: the registers and the event clock
// held in a local copy, everything else the machine's own. Every byte the
// program stores goes to memory through a uint8_t, which the compiler must
// assume may change anything in the machine, so it would read PC, the E
// clock and the flags back after each such store. A copy whose address never
// escapes the step loop is kept in host registers instead.
//
// The step's helpers are templates over the machine they are given: the
// Machine itself (the recorded run, the board's own calls) or this cache.
// The registers go back to the machine before any out-of-line call, which
// may look at them or change them, and are taken again after it.
#pragma once

#include <type_traits>

#include "core/field_count.h"
#include "core/machine.h"

struct RegisterCache {
    explicit RegisterCache(Machine& m)
        : whole(m),
          memory(m.memory),
          protections(m.protections),
          io(m.io),
          board(m.board),
          execStatus(m.execStatus),
          StatusAddress(m.StatusAddress) {
        Fill();
    }

    // The copies back into the machine, and the machine's taken again. Field
    // by field, so that the compiler keeps each field a value of its own.
    void Spill() { Copy(whole, *this); }
    void Fill() {
        Copy(*this, whole);
        NoteStartConditions();
    }
    // The step's start has nothing to do before the opcode: no interrupt
    // source that I lets through, no CLI or WAI under way. Its inputs change
    // only in out-of-line calls and at CLI, SEI and TAP, so it is worked out
    // again only then, and the step tests one bool.
    void NoteStartConditions() { quiet = (MaySelectInterrupt(*this) | cpu.cliPending | cpu.waitState) == 0; }
    // What a cache does with the machine spilled, before an out-of-line call.
    void BeforeOutOfLine() {}

    Machine& whole;
    CpuState cpu;
    // Changed only by out-of-line calls (the board plans its next event) and
    // by the step's own start.
    EventClock events;
    MemoryImage& memory;
    // Nothing changes them while the machine is held for a run of steps.
    const ProtectionOptions protections;
    IoState& io;
    const BoardKind board;
    bool quiet = false;
    // The report fields of the current step, the machine's own.
    ExecStatus& execStatus;
    uint16_t& StatusAddress;

private:
    template <class To, class From>
    static void Copy(To& to, const From& from) {
        CpuState& c = to.cpu;
        const CpuState& f = from.cpu;
        c.EClockTicks = f.EClockTicks;
        c.idleTicks = f.idleTicks;
        c.D = f.D;
        c.X = f.X;
        c.Y = f.Y;
        c.SP = f.SP;
        c.PC = f.PC;
        c.flagV = f.flagV;
        c.flagN = f.flagN;
        c.flagZ = f.flagZ;
        c.flagC = f.flagC;
        c.flagI = f.flagI;
        c.flagH = f.flagH;
        c.flagX = f.flagX;
        c.flagS = f.flagS;
        c.cliPending = f.cliPending;
        c.waitState = f.waitState;
        EventClock& e = to.events;
        const EventClock& g = from.events;
        e.settledAt = g.settledAt;
        e.eventAt = g.eventAt;
        e.stepStart = g.stepStart;
        e.attention = g.attention;
        e.endBatch = g.endBatch;
    }
};
// A field added to CpuState or EventClock needs its line in Copy.
static_assert(kFieldCount<CpuState> == 17 && kFieldCount<EventClock> == 5);

// The machine an out-of-line call takes, with the registers it must see. A
// plain Machine is passed through.
template <auto Call, class... Args>
decltype(auto) OutOfLine(Machine& m, Args... args) {
    return Call(m, args...);
}
// A cache (RegisterCache or one built on it) is passed as itself, so that
// its own Spill and Fill are the ones called.
template <auto Call, class Cache, class... Args>
requires std::is_base_of_v<RegisterCache, Cache>
decltype(auto) OutOfLine(Cache& r, Args... args) {
    // No guard object to take them again: one holding the cache's address
    // would keep the cache in memory.
    r.Spill();
    r.BeforeOutOfLine();
    if constexpr (std::is_void_v<decltype(Call(r.whole, args...))>) {
        Call(r.whole, args...);
        r.Fill();
    } else {
        const auto result = Call(r.whole, args...);
        r.Fill();
        return result;
    }
}

// The fast loop runs a step through the cache only once it has found every
// byte the instruction can fetch to be a plain code byte (CODE and INIT, no
// breakpoint), so its fetches need no checks; any other step goes through
// the Machine.
template <class M>
inline constexpr bool kCodeBytesChecked = false;
template <>
inline constexpr bool kCodeBytesChecked<RegisterCache> = true;

// The plain cache's run is not recorded (core/recording_cache.h is): no
// write to note.
inline void RecordWrite(RegisterCache&, uint16_t) {}
