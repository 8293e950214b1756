// Points as one line of text, the way the runner's --break, --log and
// --watch and a suite case's break, log and watch keys write them:
//   LOC [if EXPR] [hits COND]         a breakpoint, LOC as ReadProgramAddress
//                                     reads it (FILE:LINE may give several)
//   LOC TEXT {EXPR} ...               a logpoint
//   ADDR[:LEN] [read|write|access] [if EXPR]   a watchpoint on 1 or 2 bytes
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/message_host.h"
#include "run/point_table.h"

class DebugInfo;

enum class PointTextKind { Break, Log, Watch };

struct PointTextResult {
    bool set = false;
    // Why not, when the reading refused it ("column 12: an operand
    // expected", columns counted in the whole text); empty when a box said
    // why (no code there, no such address).
    std::string error;
    bool inText = false;  // the error's column counts in the text, which a message then shows
};

PointTextResult SetPointFromText(PointTable& points, PointTextKind kind, const std::string& text, const DebugInfo* info,
                                 MessageHost& boxes);

// Every point of the three lists, breakpoints, then logpoints, then
// watchpoints, each in its order. Gives the first refusal, with the kind
// and text it was for, or nothing when all are set.
struct PointTextRefusal {
    PointTextKind kind = PointTextKind::Break;
    std::string text;
    PointTextResult result;
};
std::optional<PointTextRefusal> SetPointsFromTexts(PointTable& points, const std::vector<std::string>& breaks,
                                                   const std::vector<std::string>& logs,
                                                   const std::vector<std::string>& watches, const DebugInfo* info,
                                                   MessageHost& boxes);

// The location a point's text begins with: what can be checked before the
// program's names are known.
std::string PointTextLocation(PointTextKind kind, const std::string& text);
