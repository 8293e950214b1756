// The debugger's breakpoints and watchpoints as records: where the user put
// them, the address that resolved to, whether they are on, and what a
// condition, a hit count or a log message needs. The attribute map's
// ATTR_BREAK and ATTR_WATCH bits are the table's cache, which the step reads
// at full speed: a bit is set exactly where an enabled point of its kind is.
// Every front end sets and clears points here, with the machine held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/exec_status.h"
#include "core/machine.h"
#include "run/message_host.h"
#include "run/stop_report.h"

class DebugInfo;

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
    uint8_t length = 1;                // a watchpoint's bytes: 1, or 2 for a word
    // What the stop at the point depends on; empty: it always stops. A
    // condition is an expression (run/evaluate.h) tested each time the
    // address is reached, or for a watchpoint once its bytes were touched,
    // after the access; a hit counts only when it holds. The hit condition
    // (HitCondition) then says which hits stop; a log message turns the
    // point into a logpoint, which prints it and lets the run go on.
    // Texts changed here directly are compiled when the point is next
    // reached, with the table's names; Configure refuses a bad one at once.
    std::string condition;
    std::string hitCondition;
    std::string logMessage;
    bool temporary = false;  // removed once it has stopped the run
    uint64_t hits = 0;
    bool operator==(const DebugPoint&) const = default;
};

// The texts of a point's settings, as a front end takes them from its user.
struct PointSettings {
    std::string condition;
    std::string hitCondition;
    std::string logMessage;
    bool temporary = false;
    bool Plain() const { return condition.empty() && hitCondition.empty() && logMessage.empty() && !temporary; }
};

// Why the point settings were refused: "condition: column 7: an operand
// expected", or empty when they compile.
std::string CheckPointSettings(const PointSettings& settings, const DebugInfo* info);

// "breakpoint 2 at loop" / "watchpoint 3 at count": a point as a message names it.
std::string PointName(const DebugPoint& point);

// The attribute bit of a kind of point.
uint8_t PointBit(PointKind kind);

// Asked by the engine, with the machine held, about the points a step
// raised: gives the status less the points that let the run go on (a
// condition that fails, a hit that does not count, a logpoint). A
// breakpoint so passed is stepped over by the run.
class PointJudge {
public:
    virtual ~PointJudge() = default;
    virtual ExecStatus Judge(const Machine& m, ExecStatus status) = 0;
    // Names in the report the point that stopped the last judged step, and
    // why when its condition could not be evaluated.
    virtual void Explain(StopReport& report) const = 0;
};

class PointTable final : public PointJudge {
public:
    explicit PointTable(Machine& m) : m_(m) {}

    // A point of the kind at the address. Gives its id, or nothing after the
    // command's refusal box when the address cannot take it (a breakpoint
    // needs code, a watchpoint a mapped address). The same plain point set
    // again is the one already there.
    std::optional<int> Add(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                           uint8_t access = kWatchAnyAccess, uint8_t length = 1);
    // A new point with its settings, which are checked first: a refusal
    // (CheckPointSettings's) leaves the table as it was and is given in
    // *refusal, with no box. info names the symbols of the expressions.
    std::optional<int> Add(PointKind kind, uint16_t address, std::string location, const PointSettings& settings,
                           const DebugInfo* info, MessageHost& boxes, std::string* refusal,
                           uint8_t access = kWatchAnyAccess, uint8_t length = 1);
    // New settings for a point; gives the refusal and keeps the old ones,
    // or empty. The hits so far stay.
    std::string Configure(int id, const PointSettings& settings, const DebugInfo* info);
    // The names a condition edited directly in a DebugPoint is compiled with.
    void SetNames(std::shared_ptr<const DebugInfo> names) { names_ = std::move(names); }
    // Every hit count back to 0, as a restart of the program has it.
    void ResetHits();
    // Where a logpoint's message goes: called with the machine held, on the
    // thread that runs, once per hit. None set: to nowhere.
    using LogSink = std::function<void(const DebugPoint& point, const std::string& message)>;
    void SetLogSink(LogSink sink) { logSink_ = std::move(sink); }

    ExecStatus Judge(const Machine& m, ExecStatus status) override;
    void Explain(StopReport& report) const override;
    bool Remove(int id);
    // Every point of the kind at the address.
    void RemoveAt(PointKind kind, uint16_t address);
    void Clear(PointKind kind);
    // A disabled point stays in the table but stops nothing.
    bool Enable(int id, bool on);

    const std::vector<DebugPoint>& All() const { return points_; }
    const DebugPoint* Find(int id) const;
    // An enabled point of the kind is at the address (covers it, for a
    // watchpoint on a word).
    bool Has(PointKind kind, uint16_t address) const;
    // The Clear dialog's list: each address with an enabled point of the
    // kind once, as "%04x", ascending.
    std::vector<std::string> List(PointKind kind) const;

    // The bits were set from outside the table (a recalled snapshot keeps
    // its points as bits): the table takes them as they stand. A bit with no
    // point becomes one named by its address; an enabled point whose bit has
    // gone goes too.
    void Adopt();

private:
    // The compiled form of a point's texts (run/point_table.cpp).
    struct Compiled;
    static std::shared_ptr<const Compiled> CompileSettings(const DebugPoint& p, const DebugInfo* info);
    const Compiled& CompiledFor(const DebugPoint& p);
    enum class Verdict { Pass, Stop, Error };
    // One reach of the point: its condition, its hit, its log message.
    Verdict Reach(DebugPoint& p, const Machine& m, std::string& error);
    // Every enabled point of the kind the test picks, reached; whether the
    // run stops, and in any whether some point was picked.
    template <typename There>
    bool Decide(PointKind kind, const Machine& m, const There& there, bool& any);
    std::optional<int> Insert(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                              uint8_t access, uint8_t length, bool merge);
    bool WatchStops(const Machine& m);
    bool Unexplained(const Machine& m) const;
    // The cache bit at the address, as the enabled points there say.
    void Mark(PointKind kind, uint16_t address);
    void MarkPoint(const DebugPoint& p);
    bool Covers(const DebugPoint& p, uint16_t address) const;

    Machine& m_;
    std::vector<DebugPoint> points_;
    int nextId_ = 1;
    std::map<int, std::shared_ptr<const Compiled>> compiled_;
    std::shared_ptr<const DebugInfo> names_;
    LogSink logSink_;
    // The last judged step's.
    int stopPoint_ = 0;
    std::string stopError_;
};
