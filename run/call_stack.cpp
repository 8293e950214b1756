#include "run/call_stack.h"

namespace {

bool IsCode(const MemoryImage& memory, uint16_t a) { return (memory.attributes[a] & ATTR_CODE) != 0; }

// The call that returns to `to`, if one of the call forms ends right there.
bool CallEndingAt(const MemoryImage& memory, uint16_t to, uint16_t& call) {
    const auto byte = [&](int back) { return memory.data[uint16_t(to - back)]; };
    const auto code = [&](int back) {
        for (int i = 1; i <= back; ++i) {
            if (!IsCode(memory, uint16_t(to - i))) return false;
        }
        return true;
    };
    // JSR hhll (BD), JSR ff,Y (18 AD), then the two-byte forms: BSR rr (8D),
    // JSR dd (9D), JSR ff,X (AD).
    struct Form {
        int length;
        uint8_t first;
        uint8_t second;  // 0: none
    };
    static constexpr Form kForms[] = {{3, 0xBD, 0}, {3, 0x18, 0xAD}, {2, 0x8D, 0}, {2, 0x9D, 0}, {2, 0xAD, 0}};
    for (const Form& f : kForms) {
        if (!code(f.length) || byte(f.length) != f.first) continue;
        if (f.second != 0 && byte(f.length - 1) != f.second) continue;
        call = uint16_t(to - f.length);
        return true;
    }
    return false;
}

}  // namespace

std::vector<StackFrame> ReadCallStack(const MemoryImage& memory, uint16_t sp, uint16_t top, std::size_t maxFrames) {
    std::vector<StackFrame> frames;
    // The stack grows down: SP points at the next free byte, so what was
    // pushed starts at SP + 1.
    for (uint32_t slot = uint32_t(sp) + 1; slot < top && frames.size() < maxFrames;) {
        const uint16_t hi = uint16_t(slot);
        const uint16_t lo = uint16_t(slot + 1);
        const uint8_t known = ATTR_INIT | ATTR_CODE;
        if (!(memory.attributes[hi] & known) || !(memory.attributes[lo] & known)) {
            ++slot;
            continue;
        }
        const uint16_t to = uint16_t(memory.data[hi] << 8 | memory.data[lo]);
        uint16_t call = 0;
        if (IsCode(memory, to) && CallEndingAt(memory, to, call)) {
            frames.push_back({hi, to, call});
            slot += 2;
        } else {
            ++slot;
        }
    }
    return frames;
}
