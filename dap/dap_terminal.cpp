#include "dap/dap_terminal.h"

void DapTerminal::SciSend(uint8_t byte) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = output_.empty();
        output_.push_back(char(byte));
    }
    if (first && outputWaiting_) outputWaiting_();
}

bool DapTerminal::SciInputPending() {
    std::lock_guard lock(mutex_);
    return !input_.empty();
}

uint8_t DapTerminal::SciTakeInput() {
    std::lock_guard lock(mutex_);
    if (input_.empty()) return 0;
    const uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

void DapTerminal::SciReturnInput(uint8_t byte) {
    std::lock_guard lock(mutex_);
    input_.push_front(byte);
}

std::optional<uint8_t> DapTerminal::SciPeekInput() {
    std::lock_guard lock(mutex_);
    if (input_.empty()) return std::nullopt;
    return input_.front();
}

std::string DapTerminal::TakeOutput() {
    std::string bytes;
    {
        std::lock_guard lock(mutex_);
        bytes.swap(output_);
    }
    return Latin1ToUtf8(bytes);
}

void DapTerminal::Type(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::size_t DapTerminal::InputWaiting() {
    std::lock_guard lock(mutex_);
    return input_.size();
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(char(0xC0 | byte >> 6));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}
