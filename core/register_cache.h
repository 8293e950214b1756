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
    // by field: a copy of the whole record makes the compiler pack the flags
    // into one word for it, on the hot path.
    void Spill() { Copy(whole.cpu, whole.events, cpu, events); }
    void Fill() { Copy(cpu, events, whole.cpu, whole.events); }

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
    ExecStatus& execStatus;
    uint16_t& StatusAddress;

private:
    static void Copy(CpuState& c, EventClock& e, const CpuState& from, const EventClock& eventsFrom) {
        c.EClockTicks = from.EClockTicks;
        c.idleTicks = from.idleTicks;
        c.D = from.D;
        c.X = from.X;
        c.Y = from.Y;
        c.SP = from.SP;
        c.PC = from.PC;
        c.flagV = from.flagV;
        c.flagN = from.flagN;
        c.flagZ = from.flagZ;
        c.flagC = from.flagC;
        c.flagI = from.flagI;
        c.flagH = from.flagH;
        c.flagX = from.flagX;
        c.flagS = from.flagS;
        c.cliPending = from.cliPending;
        c.waitState = from.waitState;
        e.settledAt = eventsFrom.settledAt;
        e.eventAt = eventsFrom.eventAt;
        e.stepStart = eventsFrom.stepStart;
        e.attention = eventsFrom.attention;
        e.endBatch = eventsFrom.endBatch;
    }
};

// The machine an out-of-line call takes, with the registers it must see. A
// plain Machine is passed through.
template <auto Call, class... Args>
decltype(auto) OutOfLine(Machine& m, Args... args) {
    return Call(m, args...);
}
template <auto Call, class... Args>
decltype(auto) OutOfLine(RegisterCache& r, Args... args) {
    struct Refill {
        RegisterCache& r;
        ~Refill() { r.Fill(); }
    };
    r.Spill();
    const Refill refill{r};
    return Call(r.whole, args...);
}

// A recorded run steps the Machine itself, so a run through the cache has
// no history to note a write in.
inline void RecordWrite(RegisterCache&, uint16_t) {}
