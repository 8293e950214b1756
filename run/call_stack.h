// The call stack as a debugger reads it from an assembly program's stack:
// the bytes above SP, with each pair that looks like a return address into
// code taken as a frame. Reads the image directly, with no side effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory_image.h"

struct StackFrame {
    uint16_t slot;           // where on the stack the return address lies (its high byte)
    uint16_t returnAddress;  // the instruction after the call
    uint16_t callAddress;    // the JSR or BSR that stacked it
    bool operator==(const StackFrame&) const = default;
};

// Innermost first: the frames found in the bytes from sp + 1 up to, not past,
// top (the stack's first byte, e.g. the value the program loaded into SP;
// $FFFF when not known). A pair counts when the bytes just before the
// address it names are a JSR or BSR of exactly that length, loaded as code,
// so data that happens to look like an address inside code is passed over
// unless a call stands there. At most maxFrames frames.
std::vector<StackFrame> ReadCallStack(const MemoryImage& memory, uint16_t sp, uint16_t top = 0xFFFF,
                                      std::size_t maxFrames = 64);
