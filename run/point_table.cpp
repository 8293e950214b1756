#include "run/point_table.h"

#include <algorithm>
#include <cstdio>

#include "run/evaluate.h"
#include "run/machine_lock.h"
#include "run/points.h"

namespace {

std::string HexAddress(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", unsigned(address));
    return text;
}

bool Plain(const DebugPoint& p) {
    return p.condition.empty() && p.hitCondition.empty() && p.logMessage.empty() && !p.temporary;
}

// The first fault of the texts, named by the setting it is in.
std::string SettingsFault(const std::string& condition, const std::string& hitCondition, const std::string& logMessage,
                          const DebugInfo* info, Expression* test, std::optional<HitCondition>* hit, LogMessage* log) {
    ExpressionError error;
    if (!condition.empty()) {
        Expression e = Expression::Compile(condition, info, &error);
        if (e.Empty()) return "condition: " + error.Text();
        if (test) *test = std::move(e);
    }
    if (!hitCondition.empty()) {
        std::optional<HitCondition> h = HitCondition::Parse(hitCondition, &error);
        if (!h) return "hit condition: " + error.Text();
        if (hit) *hit = h;
    }
    if (!logMessage.empty()) {
        LogMessage l = LogMessage::Compile(logMessage, info, &error);
        if (l.Empty()) return "log message: " + error.Text();
        if (log) *log = std::move(l);
    }
    return {};
}

}  // namespace

// The texts it was made from, to tell a text changed since.
struct PointTable::Compiled {
    std::string condition, hitCondition, logMessage;
    Expression test;
    std::optional<HitCondition> hit;
    LogMessage log;
    std::string error;  // the texts do not compile
};

std::string CheckPointSettings(const PointSettings& settings, const DebugInfo* info) {
    return SettingsFault(settings.condition, settings.hitCondition, settings.logMessage, info, nullptr, nullptr,
                         nullptr);
}

std::string PointName(const DebugPoint& point) {
    return std::string(point.kind == PointKind::Breakpoint ? (point.logMessage.empty() ? "breakpoint " : "logpoint ")
                                                           : "watchpoint ") +
           std::to_string(point.id) + " at " + point.location;
}

uint8_t PointBit(PointKind kind) { return kind == PointKind::Breakpoint ? ATTR_BREAK : ATTR_WATCH; }

std::optional<int> PointTable::Add(PointKind kind, uint16_t address, std::string location,
                                   const PointSettings& settings, const DebugInfo* info, MessageHost& boxes,
                                   std::string* refusal, uint8_t access, uint8_t length) {
    if (settings.Plain()) return Add(kind, address, std::move(location), boxes, access, length);
    if (std::string fault = CheckPointSettings(settings, info); !fault.empty()) {
        if (refusal) *refusal = std::move(fault);
        return std::nullopt;
    }
    // A point with settings of its own is never the plain one already there.
    const std::optional<int> id = Insert(kind, address, std::move(location), boxes, access, length, false);
    if (!id) return std::nullopt;
    Configure(*id, settings, info);
    return id;
}

std::string PointTable::Configure(int id, const PointSettings& settings, const DebugInfo* info) {
    CheckMachineHeld(m_, "PointTable::Configure");
    const auto at = std::find_if(points_.begin(), points_.end(), [id](const DebugPoint& p) { return p.id == id; });
    if (at == points_.end()) return "no point " + std::to_string(id);
    DebugPoint next = *at;
    next.condition = settings.condition;
    next.hitCondition = settings.hitCondition;
    next.logMessage = settings.logMessage;
    next.temporary = settings.temporary;
    std::shared_ptr<const Compiled> compiled = CompileSettings(next, info);
    if (!compiled->error.empty()) return compiled->error;
    *at = std::move(next);
    compiled_[id] = std::move(compiled);
    return {};
}

void PointTable::ResetHits() {
    for (DebugPoint& p : points_) p.hits = 0;
}

std::shared_ptr<const PointTable::Compiled> PointTable::CompileSettings(const DebugPoint& p, const DebugInfo* info) {
    auto c = std::make_shared<Compiled>();
    c->condition = p.condition;
    c->hitCondition = p.hitCondition;
    c->logMessage = p.logMessage;
    c->error = SettingsFault(p.condition, p.hitCondition, p.logMessage, info, &c->test, &c->hit, &c->log);
    return c;
}

const PointTable::Compiled& PointTable::CompiledFor(const DebugPoint& p) {
    auto at = compiled_.find(p.id);
    if (at != compiled_.end() && at->second->condition == p.condition && at->second->hitCondition == p.hitCondition &&
        at->second->logMessage == p.logMessage)
        return *at->second;
    return *(compiled_[p.id] = CompileSettings(p, names_.get()));
}

PointTable::Verdict PointTable::Reach(DebugPoint& p, const Machine& m, std::string& error) {
    if (Plain(p)) {
        ++p.hits;
        return Verdict::Stop;
    }
    const Compiled& c = CompiledFor(p);
    if (!c.error.empty()) {
        error = PointName(p) + ": condition could not be evaluated: " + c.error;
        return Verdict::Error;
    }
    if (!c.test.Empty()) {
        const Expression::Value v = c.test.Evaluate(m);
        if (!v.error.empty()) {
            error = PointName(p) + ": condition could not be evaluated: " + v.error;
            return Verdict::Error;
        }
        if (v.value == 0) return Verdict::Pass;
    }
    ++p.hits;
    if (c.hit && !c.hit->Stops(p.hits)) return Verdict::Pass;
    if (!c.log.Empty()) {
        if (logSink_) logSink_(p, c.log.Format(m));
        return Verdict::Pass;
    }
    return Verdict::Stop;
}

template <typename There>
bool PointTable::Decide(PointKind kind, const Machine& m, const There& there, bool& any) {
    any = false;
    bool stops = false;
    std::vector<int> done;  // temporary points that stopped
    for (DebugPoint& p : points_) {
        if (!p.enabled || p.kind != kind || !there(p)) continue;
        any = true;
        std::string error;
        switch (Reach(p, m, error)) {
            case Verdict::Pass: break;
            case Verdict::Error:
                if (stopError_.empty()) {
                    stopError_ = std::move(error);
                    stopPoint_ = p.id;
                }
                stops = true;
                break;
            case Verdict::Stop:
                if (stopPoint_ == 0) stopPoint_ = p.id;
                if (p.temporary) done.push_back(p.id);
                stops = true;
                break;
        }
    }
    for (int id : done) Remove(id);
    return stops;
}

ExecStatus PointTable::Judge(const Machine& m, ExecStatus status) {
    stopPoint_ = 0;
    stopError_.clear();
    if ((status & ST_WATCHPOINT) && !WatchStops(m)) status &= ~ST_WATCHPOINT;
    if (status & ST_BREAKPOINT) {
        const uint16_t address = m.StatusAddress;
        bool any = false;
        // A breakpoint bit no point explains (the call's return trap, one
        // set from outside) stops.
        if (!Decide(
                PointKind::Breakpoint, m, [address](const DebugPoint& p) { return p.address == address; }, any) &&
            any)
            status &= ~ST_BREAKPOINT;
    }
    return status;
}

void PointTable::Explain(StopReport& report) const {
    if (!(report.status & (ST_BREAKPOINT | ST_WATCHPOINT))) return;
    report.pointId = stopPoint_;
    report.pointError = stopError_;
}

std::optional<int> PointTable::Add(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                                   uint8_t access, uint8_t length) {
    return Insert(kind, address, std::move(location), boxes, access, length, true);
}

std::optional<int> PointTable::Insert(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                                      uint8_t access, uint8_t length, bool merge) {
    CheckMachineHeld(m_, "PointTable::Add");
    const uint8_t f = m_.memory.attributes[address];
    // Any attribute at all means the address is mapped: RAM, ROM or I/O.
    if (kind == PointKind::Breakpoint && !(f & ATTR_CODE)) {
        boxes.ShowMessageBox(NoCodeBox());
        return std::nullopt;
    }
    length = kind == PointKind::Watchpoint && length == 2 ? 2 : 1;
    if (kind == PointKind::Watchpoint &&
        (f == 0 || (length == 2 && m_.memory.attributes[uint16_t(address + 1)] == 0))) {
        boxes.ShowMessageBox(InvalidAddressBox());
        return std::nullopt;
    }
    for (DebugPoint& p : points_) {
        if (merge && p.kind == kind && p.address == address && Plain(p) && p.access == access && p.length == length) {
            p.enabled = true;
            MarkPoint(p);
            return p.id;
        }
    }
    DebugPoint point;
    point.id = nextId_++;
    point.kind = kind;
    point.location = location.empty() ? HexAddress(address) : std::move(location);
    point.address = address;
    point.access = kind == PointKind::Watchpoint ? access : kWatchAnyAccess;
    point.length = length;
    points_.push_back(std::move(point));
    MarkPoint(points_.back());
    return points_.back().id;
}

bool PointTable::Remove(int id) {
    CheckMachineHeld(m_, "PointTable::Remove");
    const auto at = std::find_if(points_.begin(), points_.end(), [id](const DebugPoint& p) { return p.id == id; });
    if (at == points_.end()) return false;
    const DebugPoint gone = *at;
    points_.erase(at);
    compiled_.erase(id);
    MarkPoint(gone);
    return true;
}

void PointTable::RemoveAt(PointKind kind, uint16_t address) {
    CheckMachineHeld(m_, "PointTable::RemoveAt");
    std::vector<DebugPoint> gone;
    std::erase_if(points_, [&](const DebugPoint& p) {
        if (p.kind != kind || p.address != address) return false;
        gone.push_back(p);
        return true;
    });
    for (const DebugPoint& p : gone) {
        compiled_.erase(p.id);
        MarkPoint(p);
    }
}

void PointTable::Clear(PointKind kind) {
    CheckMachineHeld(m_, "PointTable::Clear");
    std::erase_if(points_, [&](const DebugPoint& p) {
        if (p.kind == kind) compiled_.erase(p.id);
        return p.kind == kind;
    });
    const uint8_t bit = PointBit(kind);
    for (uint8_t& f : m_.memory.attributes) f &= uint8_t(~bit);
}

bool PointTable::Enable(int id, bool on) {
    CheckMachineHeld(m_, "PointTable::Enable");
    for (DebugPoint& p : points_) {
        if (p.id != id) continue;
        p.enabled = on;
        MarkPoint(p);
        return true;
    }
    return false;
}

const DebugPoint* PointTable::Find(int id) const {
    for (const DebugPoint& p : points_) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

bool PointTable::Covers(const DebugPoint& p, uint16_t address) const {
    return uint16_t(address - p.address) < p.length;
}

bool PointTable::Has(PointKind kind, uint16_t address) const {
    return std::any_of(points_.begin(), points_.end(),
                       [&](const DebugPoint& p) { return p.enabled && p.kind == kind && Covers(p, address); });
}

bool PointTable::WatchStops(const Machine& m) {
    // More hits than the machine keeps: the run stops, as it always did.
    if (m.watchHitCount >= Machine::kWatchHitsKept) return true;
    if (m.watchHitCount == 0) return true;
    // Each point is reached once however many of its bytes the step
    // touched, and only for the kind of access it asks for.
    bool any = false;
    return Decide(
               PointKind::Watchpoint, m,
               [&](const DebugPoint& p) {
                   for (int i = 0; i < m.watchHitCount; ++i) {
                       const Machine::WatchHit& hit = m.watchHits[size_t(i)];
                       const bool touched =
                           Covers(p, hit.address) || ((hit.kind & kWatchWord) && Covers(p, uint16_t(hit.address + 1)));
                       if (touched && (p.access & hit.kind)) return true;
                   }
                   return false;
               },
               any) ||
           Unexplained(m);
}

bool PointTable::Unexplained(const Machine& m) const {
    // A watched byte that no point of the table is on (its bit was set from
    // outside): it stops, as every watched byte did.
    for (int i = 0; i < m.watchHitCount; ++i) {
        const Machine::WatchHit& hit = m.watchHits[size_t(i)];
        const bool known = std::any_of(points_.begin(), points_.end(), [&](const DebugPoint& p) {
            return p.enabled && p.kind == PointKind::Watchpoint &&
                   (Covers(p, hit.address) || ((hit.kind & kWatchWord) && Covers(p, uint16_t(hit.address + 1))));
        });
        if (!known) return true;
    }
    return false;
}

std::vector<std::string> PointTable::List(PointKind kind) const {
    std::vector<uint16_t> addresses;
    for (const DebugPoint& p : points_) {
        if (p.enabled && p.kind == kind) addresses.push_back(p.address);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::vector<std::string> list;
    for (uint16_t address : addresses) list.push_back(HexAddress(address));
    return list;
}

void PointTable::Adopt() {
    CheckMachineHeld(m_, "PointTable::Adopt");
    for (const PointKind kind : {PointKind::Breakpoint, PointKind::Watchpoint}) {
        const uint8_t bit = PointBit(kind);
        std::erase_if(points_, [&](const DebugPoint& p) {
            return p.kind == kind && p.enabled && !(m_.memory.attributes[p.address] & bit);
        });
        for (uint32_t a = 0; a < kMemorySize; ++a) {
            if (!(m_.memory.attributes[a] & bit) || Has(kind, uint16_t(a))) continue;
            DebugPoint point;
            point.id = nextId_++;
            point.kind = kind;
            point.location = HexAddress(uint16_t(a));
            point.address = uint16_t(a);
            points_.push_back(std::move(point));
        }
    }
    std::erase_if(compiled_, [this](const auto& entry) { return Find(entry.first) == nullptr; });
}

void PointTable::Mark(PointKind kind, uint16_t address) {
    uint8_t& f = m_.memory.attributes[address];
    const uint8_t bit = PointBit(kind);
    f = Has(kind, address) ? uint8_t(f | bit) : uint8_t(f & ~bit);
}

void PointTable::MarkPoint(const DebugPoint& p) {
    for (int i = 0; i < p.length; ++i) Mark(p.kind, uint16_t(p.address + i));
}
