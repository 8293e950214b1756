// The SCI of a suite case: the case's input typed from memory, what the
// program sends kept in memory. One thread drives the case, so nothing is
// shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/machine.h"

class BufferTerminal final : public SciPort {
public:
    explicit BufferTerminal(std::string input) : input_(std::move(input)) {}

    // As on the runner's terminal the bell is a pause and a beep, never a
    // character of the output, so a case sees what zentrel-run prints.
    void SciSend(uint8_t byte) override {
        if (byte != kBell) output_.push_back(char(byte));
    }
    // The next byte only once the program has taken the one before, as
    // piped input reaches it; at the end nothing more is typed.
    bool SciInputPending() override { return next_ < input_.size(); }
    uint8_t SciTakeInput() override { return next_ < input_.size() ? uint8_t(input_[next_++]) : 0; }

    const std::string& output() const { return output_; }

private:
    static constexpr uint8_t kBell = 7;
    std::string input_;
    size_t next_ = 0;
    std::string output_;
};
