// The SCI as the debug adapter offers it: what the program sends is handed
// to the client as output events, what the user types in the debug console
// waits in a queue that the program reads a byte at a time, at its own pace.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/machine.h"

class DapTerminal final : public SciPort {
public:
    // outputWaiting is called from the worker when bytes start to collect,
    // so that the session comes round to take them.
    explicit DapTerminal(std::function<void()> outputWaiting) : outputWaiting_(std::move(outputWaiting)) {}

    void SciSend(uint8_t byte) override;
    bool SciInputPending() override;
    uint8_t SciTakeInput() override;
    std::optional<uint8_t> SciPeekInput() override;
    // Going back over a read: the byte is the program's to read again.
    void SciReturnInput(uint8_t byte) override;

    // What was sent since the last call, as UTF-8: each byte is taken as a
    // Latin-1 character, so any byte reaches the client as one character.
    std::string TakeOutput();
    void Type(std::string_view bytes);
    std::size_t InputWaiting();

private:
    std::function<void()> outputWaiting_;
    std::mutex mutex_;
    std::string output_;
    std::deque<uint8_t> input_;
};

// Latin-1 bytes as UTF-8 text.
std::string Latin1ToUtf8(std::string_view bytes);
