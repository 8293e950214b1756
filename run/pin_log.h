// The runner's pin files: the output pins' changes in the pin file's own
// format ("E-CLOCK PIN LEVEL", one a line), and every signal as a Value
// Change Dump (IEEE 1364) with the time in nanoseconds, as logic analysers
// and GTKWave read it. Both are written as the changes come from the
// recorder, through large buffers, so a long run keeps its memory flat.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "board/pin_recorder.h"

// Nanoseconds of one E clock at `kilohertz`; 0 (no pacing) stands for the
// EVB's 2 MHz E clock.
double NanosecondsPerEClock(uint32_t kilohertz);

class PinLogWriter final : public PinSink {
public:
    PinLogWriter() = default;
    ~PinLogWriter() override;
    PinLogWriter(const PinLogWriter&) = delete;
    PinLogWriter& operator=(const PinLogWriter&) = delete;

    // Creates or truncates each file; on failure gives why (strerror).
    std::optional<std::string> OpenLog(const std::string& path);
    std::optional<std::string> OpenVcd(const std::string& path, uint32_t eClockKilohertz);
    bool Wanted() const { return log_ != nullptr || vcd_ != nullptr; }

    // The VCD's header and its initial values, from where the recorder
    // started. `with595`: the 74HC595's outputs are signals too.
    void Begin(const PinRecorder& recorder, bool with595);
    void TakeEdges(std::span<const PinEdge> edges) override;
    // Writes out what is buffered and closes; false when a write failed.
    bool CloseLog();
    bool CloseVcd();

private:
    void VcdTime(uint64_t at);

    std::FILE* log_ = nullptr;
    std::FILE* vcd_ = nullptr;
    double nanoseconds_ = 500.0;
    bool with595_ = false;
    bool timeWritten_ = false;
    uint64_t lastTime_ = 0;
};
