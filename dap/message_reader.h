// The Debug Adapter Protocol's framing: each message is a header block of
// "Name: value" lines ended by an empty line, with Content-Length giving the
// size of the JSON body that follows. The reader takes bytes as they arrive,
// in pieces of any size, and hands back whole messages.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// A body larger than this is taken for a broken client rather than read
// into memory.
inline constexpr std::size_t kMaxMessageBody = 16u << 20;
inline constexpr std::size_t kMaxHeaderBlock = 8u << 10;
// A body longer than kMaxMessageBody is passed over unread, byte by byte as
// it comes, up to this length; a longer one cannot be believed.
inline constexpr std::size_t kMaxSkippedBody = std::size_t(1) << 30;

struct ReadMessage {
    // An object when the message was read; otherwise error says why it
    // was passed over.
    nlohmann::json body;
    std::string error;
};

class MessageReader {
public:
    void Feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next whole message, or nothing until more bytes are fed. A header
    // block that cannot be read, and a body that is no JSON object, give an
    // error and are passed over, so the next message reads; so is a body too
    // long to take, without being kept. A Content-Length too large to be
    // believed leaves no way to find the next message: the reader then gives
    // the error once and Broken() from then on.
    std::optional<ReadMessage> Next();
    bool Broken() const { return broken_; }

private:
    std::string buffer_;
    std::size_t bodyLength_ = 0;
    bool inBody_ = false;
    std::size_t skipping_ = 0;  // bytes of a refused body still to pass over
    bool broken_ = false;
};

// The framed bytes of one message. Texts in the JSON must be UTF-8.
std::string FrameMessage(const nlohmann::json& message);
