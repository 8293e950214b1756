// One of the machine's 32-bit counters read as 64 bits, so that a long run
// never shows a count that wrapped. Each sample adds what the counter moved
// since the last one, right across a wrap; sampled at least once every 2^32
// counts (some 20 minutes of E clocks at full speed), it is exact.
#pragma once

#include <cstdint>

class WideCounter {
public:
    explicit WideCounter(uint32_t now = 0) : total_(now), last_(now) {}
    uint64_t Sample(uint32_t now) {
        total_ += uint32_t(now - last_);
        last_ = now;
        return total_;
    }
    // The counter was set other than by counting (cleared, recalled).
    void Restart(uint32_t now) { *this = WideCounter(now); }
    // The counter went back to an earlier count (going back over a run).
    void GoBack(uint32_t now) {
        total_ -= uint32_t(last_ - now);
        last_ = now;
    }
    uint64_t total() const { return total_; }

private:
    uint64_t total_;
    uint32_t last_;
};
