#include "run/point_table.h"

#include <algorithm>
#include <cstdio>

#include "run/machine_lock.h"
#include "run/points.h"

namespace {

std::string HexAddress(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", unsigned(address));
    return text;
}

bool Plain(const DebugPoint& p) { return p.condition.empty() && p.hitCondition.empty() && p.logMessage.empty(); }

}  // namespace

uint8_t PointBit(PointKind kind) { return kind == PointKind::Breakpoint ? ATTR_BREAK : ATTR_WATCH; }

std::optional<int> PointTable::Add(PointKind kind, uint16_t address, std::string location, MessageHost& boxes,
                                   uint8_t access) {
    CheckMachineHeld(m_, "PointTable::Add");
    const uint8_t f = m_.memory.attributes[address];
    // Any attribute at all means the address is mapped: RAM, ROM or I/O.
    if (kind == PointKind::Breakpoint && !(f & ATTR_CODE)) {
        boxes.ShowMessageBox(NoCodeBox());
        return std::nullopt;
    }
    if (kind == PointKind::Watchpoint && f == 0) {
        boxes.ShowMessageBox(InvalidAddressBox());
        return std::nullopt;
    }
    for (DebugPoint& p : points_) {
        if (p.kind == kind && p.address == address && Plain(p) && p.access == access) {
            p.enabled = true;
            Mark(kind, address);
            return p.id;
        }
    }
    DebugPoint point;
    point.id = nextId_++;
    point.kind = kind;
    point.location = location.empty() ? HexAddress(address) : std::move(location);
    point.address = address;
    point.access = kind == PointKind::Watchpoint ? access : kWatchAnyAccess;
    points_.push_back(std::move(point));
    Mark(kind, address);
    return points_.back().id;
}

bool PointTable::Remove(int id) {
    CheckMachineHeld(m_, "PointTable::Remove");
    const auto at = std::find_if(points_.begin(), points_.end(), [id](const DebugPoint& p) { return p.id == id; });
    if (at == points_.end()) return false;
    const PointKind kind = at->kind;
    const uint16_t address = at->address;
    points_.erase(at);
    Mark(kind, address);
    return true;
}

void PointTable::RemoveAt(PointKind kind, uint16_t address) {
    CheckMachineHeld(m_, "PointTable::RemoveAt");
    std::erase_if(points_, [&](const DebugPoint& p) { return p.kind == kind && p.address == address; });
    Mark(kind, address);
}

void PointTable::Clear(PointKind kind) {
    CheckMachineHeld(m_, "PointTable::Clear");
    std::erase_if(points_, [kind](const DebugPoint& p) { return p.kind == kind; });
    const uint8_t bit = PointBit(kind);
    for (uint8_t& f : m_.memory.attributes) f &= uint8_t(~bit);
}

bool PointTable::Enable(int id, bool on) {
    CheckMachineHeld(m_, "PointTable::Enable");
    for (DebugPoint& p : points_) {
        if (p.id != id) continue;
        p.enabled = on;
        Mark(p.kind, p.address);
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

bool PointTable::Has(PointKind kind, uint16_t address) const {
    return std::any_of(points_.begin(), points_.end(),
                       [&](const DebugPoint& p) { return p.enabled && p.kind == kind && p.address == address; });
}

bool PointTable::WatchStops(const Machine& m) const {
    // More hits than the machine keeps: the run stops, as it always did.
    if (m.watchHitCount >= Machine::kWatchHitsKept) return true;
    for (int i = 0; i < m.watchHitCount; ++i) {
        const Machine::WatchHit& hit = m.watchHits[size_t(i)];
        bool pointThere = false;
        for (const DebugPoint& p : points_) {
            if (!p.enabled || p.kind != PointKind::Watchpoint) continue;
            if (p.address != hit.address && !((hit.kind & kWatchWord) && p.address == uint16_t(hit.address + 1)))
                continue;
            if (p.access & hit.kind) return true;
            pointThere = true;
        }
        // A watched byte that no point of the table explains (its bit was
        // set from outside): it stops, as every watched byte did.
        if (!pointThere) return true;
    }
    return m.watchHitCount == 0;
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
}

void PointTable::Mark(PointKind kind, uint16_t address) {
    uint8_t& f = m_.memory.attributes[address];
    const uint8_t bit = PointBit(kind);
    f = Has(kind, address) ? uint8_t(f | bit) : uint8_t(f & ~bit);
}
