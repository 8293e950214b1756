// The SCI of a suite case: the case's input typed from memory, what the
// program sends kept in memory. One thread drives the case, so nothing is
// shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/machine.h"

class BufferTerminal final : public SciPort {
public:
    // Keeps at most limit bytes; the byte past them calls full, once, so
    // that the run stops right after the instruction that sent it.
    explicit BufferTerminal(std::string input, size_t limit = SIZE_MAX, std::function<void()> full = {})
        : input_(std::move(input)), limit_(limit), full_(std::move(full)) {}

    // Every byte, the bell included, as zentrel-run prints it; nobody hears
    // the bell, so the program does not pause for it.
    void SciSend(uint8_t byte) override {
        if (output_.size() < limit_) {
            output_.push_back(char(byte));
        } else if (!overflowed_) {
            overflowed_ = true;
            if (full_) full_();
        }
    }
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
    bool overflowed() const { return overflowed_; }

private:
    std::string input_;
    size_t limit_;
    std::function<void()> full_;
    bool overflowed_ = false;
    size_t next_ = 0;
    std::string output_;
};
