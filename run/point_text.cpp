#include "run/point_text.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "run/evaluate.h"
#include "run/program_address.h"

namespace {

bool Space(char c) { return std::isspace(uint8_t(c)) != 0; }

// The word at `at` (after any spaces), and where it ends.
std::string_view WordAt(std::string_view text, size_t& at) {
    while (at < text.size() && Space(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !Space(text[at])) ++at;
    return text.substr(start, at - start);
}

// Where the keyword stands alone, at or after `from`, or npos.
size_t Keyword(std::string_view text, std::string_view keyword, size_t from) {
    for (size_t at = text.find(keyword, from); at != std::string_view::npos; at = text.find(keyword, at + 1)) {
        const bool before = at == 0 || Space(text[at - 1]);
        const size_t end = at + keyword.size();
        const bool after = end == text.size() || Space(text[end]);
        if (before && after) return at;
    }
    return std::string_view::npos;
}

std::string At(const ExpressionError& error, size_t offset) {
    ExpressionError shifted = error;
    if (shifted.column > 0) shifted.column += int(offset);
    return shifted.Text();
}

// The `if` and `hits` clauses after the location, in either order.
bool ReadClauses(std::string_view text, size_t from, bool hitsAllowed, const DebugInfo* info, PointSettings& settings,
                 std::string& error) {
    const size_t ifAt = Keyword(text, "if", from);
    const size_t hitsAt = hitsAllowed ? Keyword(text, "hits", from) : std::string_view::npos;
    size_t first = std::min(ifAt, hitsAt);
    size_t probe = from;
    const std::string_view extra = WordAt(text, probe);
    if (!extra.empty() && (first == std::string_view::npos || probe - extra.size() < first)) {
        error = "column " + std::to_string(probe - extra.size() + 1) + ": '" + std::string(extra) + "' where " +
                (hitsAllowed ? "if EXPR or hits COND" : "if EXPR") + " was expected";
        return false;
    }
    auto clause = [&](size_t at, size_t keywordLength, size_t other) {
        const size_t start = at + keywordLength;
        const size_t end = other != std::string_view::npos && other > at ? other : text.size();
        return std::pair<size_t, std::string_view>{start, text.substr(start, end - start)};
    };
    if (ifAt != std::string_view::npos) {
        const auto [start, body] = clause(ifAt, 2, hitsAt);
        ExpressionError fault;
        if (Expression::Compile(body, info, &fault).Empty()) {
            error = At(fault.column > 0 ? fault : ExpressionError{fault.message, 1}, start);
            return false;
        }
        settings.condition = std::string(body);
    }
    if (hitsAt != std::string_view::npos) {
        const auto [start, body] = clause(hitsAt, 4, ifAt);
        ExpressionError fault;
        if (!HitCondition::Parse(body, &fault)) {
            error = At(fault, start);
            return false;
        }
        settings.hitCondition = std::string(body);
    }
    return true;
}

}  // namespace

std::string PointTextLocation(PointTextKind kind, const std::string& text) {
    size_t at = 0;
    std::string location(WordAt(text, at));
    if (kind == PointTextKind::Watch) {
        const size_t colon = location.rfind(':');
        if (colon != std::string::npos) location.resize(colon);
    }
    return location;
}

PointTextResult SetPointFromText(PointTable& points, PointTextKind kind, const std::string& text, const DebugInfo* info,
                                 MessageHost& boxes) {
    PointTextResult result;
    size_t at = 0;
    const std::string location(WordAt(text, at));
    if (location.empty()) {
        result.error = "no location";
        return result;
    }
    PointSettings settings;
    if (kind == PointTextKind::Watch) {
        std::string address = location;
        uint8_t length = 1;
        const size_t colon = location.rfind(':');
        if (colon != std::string::npos) {
            const std::string len = location.substr(colon + 1);
            if (len != "1" && len != "2") {
                result.error = "column " + std::to_string(colon + 2) + ": a watchpoint covers 1 byte or 2 (a word)";
                result.inText = true;
                return result;
            }
            length = uint8_t(len[0] - '0');
            address.resize(colon);
        }
        size_t probe = at;
        const std::string_view word = WordAt(text, probe);
        uint8_t access = kWatchAnyAccess;
        if (word == "read" || word == "write" || word == "access") {
            access = word == "read" ? kWatchRead : word == "write" ? kWatchWrite : kWatchAnyAccess;
            at = probe;
        }
        if (!ReadClauses(text, at, false, info, settings, result.error)) {
            result.inText = true;
            return result;
        }
        const AddressReading reading = ReadProgramAddress(address, info);
        if (reading.addresses.empty()) {
            result.error = reading.error;
            return result;
        }
        std::string refusal;
        result.set = points
                         .Add(PointKind::Watchpoint, reading.addresses.front(), location, settings, info, boxes,
                              &refusal, access, length)
                         .has_value();
        result.error = refusal;
        return result;
    }
    if (kind == PointTextKind::Log) {
        while (at < text.size() && Space(text[at])) ++at;
        const std::string message = text.substr(at);
        if (message.empty()) {
            result.error = "a logpoint needs its message: LOC TEXT {EXPR}";
            return result;
        }
        ExpressionError fault;
        if (LogMessage::Compile(message, info, &fault).Empty()) {
            result.error = At(fault, at);
            result.inText = true;
            return result;
        }
        settings.logMessage = message;
    } else if (!ReadClauses(text, at, true, info, settings, result.error)) {
        result.inText = true;
        return result;
    }
    const AddressReading reading = ReadProgramAddress(location, info, AddressUse::Breakpoint);
    if (reading.addresses.empty()) {
        result.error = reading.error;
        return result;
    }
    for (uint16_t address : reading.addresses) {
        std::string refusal;
        if (!points.Add(PointKind::Breakpoint, address, location, settings, info, boxes, &refusal)) {
            result.error = refusal;
            return result;
        }
    }
    result.set = true;
    return result;
}

std::optional<PointTextRefusal> SetPointsFromTexts(PointTable& points, const std::vector<std::string>& breaks,
                                                   const std::vector<std::string>& logs,
                                                   const std::vector<std::string>& watches, const DebugInfo* info,
                                                   MessageHost& boxes) {
    const std::pair<PointTextKind, const std::vector<std::string>*> lists[] = {
        {PointTextKind::Break, &breaks}, {PointTextKind::Log, &logs}, {PointTextKind::Watch, &watches}};
    for (const auto& [kind, texts] : lists) {
        for (const std::string& text : *texts) {
            PointTextResult result = SetPointFromText(points, kind, text, info, boxes);
            if (!result.set) return PointTextRefusal{kind, text, std::move(result)};
        }
    }
    return std::nullopt;
}
