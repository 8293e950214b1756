// The EVB's host port as the runner connects it: the bytes of a file
// received, what is sent written to a file as it goes (flushed at each
// byte, so a program reading a FIFO sees it at once).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"

class HostFilePort final : public SciPort {
public:
    // Empty paths: nothing is received, or what is sent goes nowhere.
    // Nothing, with why in problem, when a file cannot be read or written.
    static std::optional<HostFilePort> Open(const std::string& inPath, const std::string& outPath,
                                            std::string& problem);
    HostFilePort(HostFilePort&& other) noexcept;
    HostFilePort& operator=(HostFilePort&&) = delete;
    ~HostFilePort() override;

    void SciSend(uint8_t byte) override;
    bool SciInputPending() override { return next_ < input_.size(); }
    uint8_t SciTakeInput() override { return next_ < input_.size() ? input_[next_++] : 0; }
    void SciReturnInput(uint8_t) override {
        if (next_ > 0) --next_;
    }
    bool SciBellPauses() const override { return false; }
    std::optional<uint8_t> SciPeekInput() override {
        if (next_ >= input_.size()) return std::nullopt;
        return input_[next_];
    }
    // False when a write failed.
    bool Close();

private:
    HostFilePort() = default;
    std::vector<uint8_t> input_;
    size_t next_ = 0;
    std::FILE* out_ = nullptr;
    bool failed_ = false;
};
