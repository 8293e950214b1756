// The debugger's breakpoints and watchpoints as records: where the user put
// them, the address that resolved to, whether they are on, and what a
// condition, a hit count or a log message needs. The attribute map's
// ATTR_BREAK and ATTR_WATCH bits are the table's cache, which the step reads
// at full speed: a bit is set exactly where an enabled point of its kind is.
// Every front end sets and clears points here, with the machine held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"

enum class PointKind : uint8_t { Breakpoint, Watchpoint };
// What a watchpoint stops for: kWatchRead, kWatchWrite, or both.
inline constexpr uint8_t kWatchAnyAccess = kWatchRead | kWatchWrite;

struct DebugPoint {
    int id = 0;
    PointKind kind = PointKind::Breakpoint;
    std::string location;  // as the user gave it: "loop", "prog.s:17", "8010"
    uint16_t address = 0;
    bool enabled = true;
    uint8_t access = kWatchAnyAccess;  // a watchpoint's
    // What the stop at the point depends on; empty: it always stops.
    std::string condition;
    std::string hitCondition;
    std::string logMessage;
    uint64_t hits = 0;
    bool operator==(const DebugPoint&) const = default;
};

// The attribute bit of a kind of point.
uint8_t PointBit(PointKind kind);

class PointTable {
public:
    explicit PointTable(Machine& m) : m_(m) {}

    // A point of the kind at the address. Gives its id, or nothing after the
    // command's refusal box when the address cannot take it (a breakpoint
    // needs code, a watchpoint a mapped address). The same plain point set
    // again is the one already there.
    std::optional<int> Add(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                           uint8_t access = kWatchAnyAccess);
    bool Remove(int id);
    // Every point of the kind at the address.
    void RemoveAt(PointKind kind, uint16_t address);
    void Clear(PointKind kind);
    // A disabled point stays in the table but stops nothing.
    bool Enable(int id, bool on);

    const std::vector<DebugPoint>& All() const { return points_; }
    const DebugPoint* Find(int id) const;
    // An enabled point of the kind is at the address.
    bool Has(PointKind kind, uint16_t address) const;
    // Whether the watched accesses of the step that just ended (the machine's
    // watch hits) stop the run: some enabled watchpoint there asks for that
    // kind of access, or no point of the table is there at all. With the
    // machine held, on whichever thread steps.
    bool WatchStops(const Machine& m) const;
    // The Clear dialog's list: each address with an enabled point of the
    // kind once, as "%04x", ascending.
    std::vector<std::string> List(PointKind kind) const;

    // The bits were set from outside the table (a recalled snapshot keeps
    // its points as bits): the table takes them as they stand. A bit with no
    // point becomes one named by its address; an enabled point whose bit has
    // gone goes too.
    void Adopt();

private:
    // The cache bit at the address, as the enabled points there say.
    void Mark(PointKind kind, uint16_t address);

    Machine& m_;
    std::vector<DebugPoint> points_;
    int nextId_ = 1;
};
