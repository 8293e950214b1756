// Trace lines and the text the trace window keeps of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/machine.h"

// "%04x\t%s\r\n": the program counter and the instruction found there. The
// machine must be held by the caller; the line is its only allocation.
std::string FormatTraceLine(const Machine& m);

// The trace window's text. Trimmed after each append rather than capped, so
// the window only ever shows the most recent few thousand characters and an
// append stays cheap however long a traced run goes on.
class TraceText {
public:
    static constexpr std::size_t kTrimThreshold = 8192;
    static constexpr std::size_t kTrimCount = 4097;

    // Appends at the end; once the text has reached kTrimThreshold characters
    // its first kTrimCount are dropped, wherever that cut falls. Returns
    // whether it did, so a view that mirrors the text incrementally knows when
    // to take the whole text again.
    bool AppendTraceText(std::string_view text);
    void Clear() { text_.clear(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};
