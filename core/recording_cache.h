// The register cache of a recorded run: the run of steps through the cache,
// with each step's record written as it goes. A step that stays within the
// CPU and memory, as most do, adds its registers, the old bytes of what it
// wrote and the record's end; the board's state goes into the record only at
// the step's first out-of-line call, where the cache hands the cursor back
// to the History and the step's slow path records through the Machine.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/history.h"
#include "core/register_cache.h"

struct RecordingCache : RegisterCache {
    explicit RecordingCache(Machine& m) : RegisterCache(m), history(*m.history), cursor(history.TakeCursor()) {}

    void Spill() {
        RegisterCache::Spill();
        history.GiveCursor(cursor);
    }
    void Fill() {
        cursor = history.TakeCursor();
        RegisterCache::Fill();
    }

    History& history;
    History::Cursor cursor;
};

template <>
inline constexpr bool kCodeBytesChecked<RecordingCache> = true;

// The write entry, as History::NoteWrite makes it. The cache's steps write
// two bytes at most, which the room a record begins with allows for.
inline void RecordWrite(RecordingCache& r, uint16_t a) {
    uint8_t* e = r.cursor.at;
    e[0] = uint8_t(a >> 8);
    e[1] = uint8_t(a);
    e[2] = r.memory.data[a];
    e[3] = r.memory.attributes[a];
    r.cursor.at = e + History::kEntryBytes;
}

// The start of a step: the record before it is closed with its size, and
// this step's opens with the registers, field by field from the cache.
inline void BeginStep(RecordingCache& r) {
    r.events.stepStart = r.cpu.EClockTicks;
    History::Cursor& k = r.cursor;
    if (k.record) {
        const uint32_t size = uint32_t(k.at + sizeof size - k.record);
        std::memcpy(k.at, &size, sizeof size);
        k.at += sizeof size;
        ++k.closed;
    }
    if (k.at > k.starts) [[unlikely]]
        k = r.history.NextBlock(k);
    uint8_t* at = k.at;
    k.record = at;
    k.noted = false;
    const CpuState& c = r.cpu;
#define ZENTREL_PUT(field) std::memcpy(at + offsetof(CpuState, field), &c.field, sizeof c.field)
    ZENTREL_PUT(EClockTicks);
    ZENTREL_PUT(idleTicks);
    ZENTREL_PUT(D);
    ZENTREL_PUT(X);
    ZENTREL_PUT(Y);
    ZENTREL_PUT(SP);
    ZENTREL_PUT(PC);
    ZENTREL_PUT(flagV);
    ZENTREL_PUT(flagN);
    ZENTREL_PUT(flagZ);
    ZENTREL_PUT(flagC);
    ZENTREL_PUT(flagI);
    ZENTREL_PUT(flagH);
    ZENTREL_PUT(flagX);
    ZENTREL_PUT(flagS);
    ZENTREL_PUT(cliPending);
    ZENTREL_PUT(waitState);
#undef ZENTREL_PUT
    k.at = at + History::kRegistersBytes;
}
// A field added to CpuState needs its line in BeginStep.
static_assert(kFieldCount<CpuState> == 17);

// As for the plain cache, with the board's state noted in the record before
// the call can change it.
template <auto Call, class... Args>
decltype(auto) OutOfLine(RecordingCache& r, Args... args) {
    r.Spill();
    r.history.NoteBoard(r.whole);
    if constexpr (std::is_void_v<decltype(Call(r.whole, args...))>) {
        Call(r.whole, args...);
        r.Fill();
    } else {
        const auto result = Call(r.whole, args...);
        r.Fill();
        return result;
    }
}
