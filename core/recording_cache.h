// The register cache of a recorded run: the run of steps through the cache,
// its records written as it goes. A step that stays within the CPU and
// memory, as most do, adds the old bytes of what it wrote to the open record
// and nothing else; a new record, with the registers, begins only every
// kSegmentSteps steps, at a block's end, or after a step that did more. The
// board's state goes into the record at a step's first out-of-line call,
// where the cache hands the cursor back to the History and the step's slow
// path records through the Machine.
#pragma once

#include <cstring>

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

    // The board's state goes into the record before the call can change it.
    void BeforeOutOfLine() { history.NoteBoard(whole); }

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

// The start of a step: its entries begin here, in the open record unless
// that is full.
inline void BeginStep(RecordingCache& r) {
    r.events.stepStart = r.cpu.EClockTicks;
    History::Cursor& k = r.cursor;
    if ((k.steps >= k.limit) | (k.at > k.starts)) [[unlikely]] {
        r.Spill();
        r.history.NextRecord(r.whole);
        r.Fill();
    }
    ++k.steps;
    k.step = k.at;
}
