// The SCI of a suite case: the case's input typed from memory, what the
// program sends kept in memory. One thread drives the case, so nothing is
// shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/machine.h"

class BufferTerminal final : public SciPort {
public:
    explicit BufferTerminal(std::string input) : input_(std::move(input)) {}

    // Every byte, the bell included, as zentrel-run prints it; nobody hears
    // the bell, so the program does not pause for it.
    void SciSend(uint8_t byte) override { output_.push_back(char(byte)); }
    bool SciBellPauses() const override { return false; }
    // The next byte only once the program has taken the one before, as
    // piped input reaches it; at the end nothing more is typed.
    bool SciInputPending() override { return next_ < input_.size(); }
    uint8_t SciTakeInput() override { return next_ < input_.size() ? uint8_t(input_[next_++]) : 0; }
    std::optional<uint8_t> SciPeekInput() override {
        if (next_ >= input_.size()) return std::nullopt;
        return uint8_t(input_[next_]);
    }

    const std::string& output() const { return output_; }

private:
    std::string input_;
    size_t next_ = 0;
    std::string output_;
};
