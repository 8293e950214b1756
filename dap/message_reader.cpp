#include "dap/message_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// The body's length from the header block, or why there is none.
std::optional<std::size_t> ContentLength(std::string_view header, std::string& error) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a header line without a colon";
            return std::nullopt;
        }
        if (!SameLetters(Trim(line.substr(0, colon)), "Content-Length")) continue;  // Content-Type and the like
        const std::string_view value = Trim(line.substr(colon + 1));
        std::size_t number = 0;
        const auto [rest, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || failure != std::errc() || rest != value.data() + value.size()) {
            error = "Content-Length is not a number";
            return std::nullopt;
        }
        length = number;
    }
    if (!length) error = "a header without Content-Length";
    return length;
}

}  // namespace

std::optional<ReadMessage> MessageReader::Next() {
    if (broken_) return std::nullopt;
    if (skipping_ != 0) {
        const std::size_t passed = std::min(skipping_, buffer_.size());
        buffer_.erase(0, passed);
        skipping_ -= passed;
        if (skipping_ != 0) return std::nullopt;
    }
    if (!inBody_) {
        const std::size_t end = buffer_.find(kHeaderEnd);
        if (end == std::string::npos) {
            if (buffer_.size() <= kMaxHeaderBlock) return std::nullopt;
            broken_ = true;
            return ReadMessage{{}, "a header block longer than " + std::to_string(kMaxHeaderBlock) + " bytes"};
        }
        ReadMessage refused;
        const std::optional<std::size_t> length =
            ContentLength(std::string_view(buffer_).substr(0, end), refused.error);
        buffer_.erase(0, end + kHeaderEnd.size());
        if (!length) return refused;
        if (*length > kMaxMessageBody) {
            const std::string why = "a message body of " + std::to_string(*length) + " bytes, more than the " +
                                    std::to_string(kMaxMessageBody) + " taken";
            if (*length > kMaxSkippedBody) {
                broken_ = true;
                return ReadMessage{{}, why};
            }
            skipping_ = *length;
            const std::size_t passed = std::min(skipping_, buffer_.size());
            buffer_.erase(0, passed);
            skipping_ -= passed;
            return ReadMessage{{}, why + ", passed over"};
        }
        bodyLength_ = *length;
        inBody_ = true;
    }
    if (buffer_.size() < bodyLength_) return std::nullopt;
    ReadMessage message;
    message.body = nlohmann::json::parse(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(bodyLength_), nullptr,
                                         /*allow_exceptions=*/false);
    buffer_.erase(0, bodyLength_);
    inBody_ = false;
    if (message.body.is_discarded()) {
        message.body = nullptr;
        message.error = "a message body that is no JSON";
    } else if (!message.body.is_object()) {
        message.body = nullptr;
        message.error = "a message body that is no JSON object";
    }
    return message;
}

std::string FrameMessage(const nlohmann::json& message) {
    // Texts are made valid UTF-8 where they are built; a stray byte still
    // must not end the session, so it is replaced rather than thrown over.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
