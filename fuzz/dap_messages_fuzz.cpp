// The debug adapter's message reader on any bytes a client might send. The
// first input byte sets the size of the pieces the rest is fed in, as a
// connection hands out what it has. Properties: the messages and refusals
// do not depend on how the bytes were cut; every message read is a JSON
// object; framed again and read back, a message is the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dap/message_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Reading {
    std::vector<nlohmann::json> bodies;
    std::vector<std::string> errors;
    bool broken = false;
};

Reading ReadInPieces(std::string_view bytes, std::size_t piece) {
    Reading out;
    MessageReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.substr(at, piece));
        while (std::optional<ReadMessage> message = reader.Next()) {
            if (message->error.empty()) {
                out.bodies.push_back(std::move(message->body));
            } else {
                out.errors.push_back(std::move(message->error));
            }
        }
    }
    out.broken = reader.Broken();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Reading whole = ReadInPieces(bytes, bytes.size() + 1);
    const Reading cut = ReadInPieces(bytes, piece);
    Require(whole.bodies == cut.bodies && whole.errors == cut.errors && whole.broken == cut.broken,
            "the reading depends on pieces of %zu bytes", piece);
    for (const nlohmann::json& body : whole.bodies) {
        Require(body.is_object(), "a message that is no object");
        const Reading again = ReadInPieces(FrameMessage(body), 4096);
        // Texts that are no UTF-8 are replaced when framed, so only a body
        // that dumps cleanly must come back as it was.
        bool clean = true;
        try {
            (void)body.dump();
        } catch (const nlohmann::json::exception&) {
            clean = false;
        }
        Require(again.errors.empty() && again.bodies.size() == 1, "a framed message does not read back");
        if (clean) Require(again.bodies[0] == body, "a framed message reads back as another");
    }
    return 0;
}
