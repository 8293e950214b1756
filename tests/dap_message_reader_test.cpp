#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dap/base64.h"
#include "dap/message_reader.h"

namespace {

// Every message the reader gives for the bytes, fed in pieces of the given size.
std::vector<ReadMessage> ReadAll(const std::string& bytes, std::size_t piece) {
    MessageReader reader;
    std::vector<ReadMessage> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(std::string_view(bytes).substr(at, piece));
        while (std::optional<ReadMessage> m = reader.Next()) out.push_back(*m);
    }
    return out;
}

TEST(DapMessageReader, ReadsFramedMessagesInPiecesOfAnySize) {
    const std::string bytes = FrameMessage({{"seq", 1}, {"text", "é"}}) +
                              "content-length: 9\r\nContent-Type: x\r\n\r\n{\"seq\":2}" + FrameMessage({{"seq", 3}});
    for (std::size_t piece : {1u, 3u, 7u, 4096u}) {
        const std::vector<ReadMessage> messages = ReadAll(bytes, piece);
        ASSERT_EQ(messages.size(), 3u) << piece;
        EXPECT_EQ(messages[0].body.at("text"), "é");
        EXPECT_EQ(messages[1].body.at("seq"), 2);
        EXPECT_EQ(messages[2].body.at("seq"), 3);
    }
}

// A bad message is passed over with its reason, and the next one reads.
TEST(DapMessageReader, PassesOverBadMessagesAndReadsTheNext) {
    const struct {
        const char* bytes;
        const char* error;
    } cases[] = {
        {"Content-Length: 5\r\n\r\n{\"a\":", "no JSON"}, {"Content-Length: 2\r\n\r\n[]", "no JSON object"},
        {"Content-Length: x\r\n\r\n", "not a number"},   {"Content-Length: 12 3\r\n\r\n", "not a number"},
        {"Nothing\r\n\r\n", "without a colon"},          {"Content-Type: json\r\n\r\n", "without Content-Length"},
    };
    for (const auto& c : cases) {
        const std::vector<ReadMessage> messages = ReadAll(c.bytes + FrameMessage({{"seq", 9}}), 5);
        ASSERT_EQ(messages.size(), 2u) << c.bytes;
        EXPECT_NE(messages[0].error.find(c.error), std::string::npos) << messages[0].error;
        EXPECT_EQ(messages[1].body.at("seq"), 9);
    }
}

// A body too long to take is passed over unkept as it comes, in pieces, and
// the message after it reads.
TEST(DapMessageReader, ABodyTooLongToTakeIsPassedOver) {
    MessageReader reader;
    const std::size_t length = kMaxMessageBody + 10;
    reader.Feed("Content-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(1000, 'x'));
    const std::optional<ReadMessage> refused = reader.Next();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->error.find("passed over"), std::string::npos);
    EXPECT_FALSE(reader.Next());
    reader.Feed(std::string(length - 1000, 'x') + FrameMessage({{"seq", 7}}));
    const std::optional<ReadMessage> next = reader.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body.at("seq"), 7);
    EXPECT_FALSE(reader.Broken());
}

TEST(DapMessageReader, AnUnbelievableLengthEndsTheReading) {
    MessageReader reader;
    reader.Feed("Content-Length: 99999999999\r\n\r\n" + FrameMessage({{"seq", 1}}));
    const std::optional<ReadMessage> message = reader.Next();
    ASSERT_TRUE(message);
    EXPECT_NE(message->error.find("more than"), std::string::npos);
    EXPECT_TRUE(reader.Broken());
    EXPECT_FALSE(reader.Next());
}

TEST(DapMessageReader, FramesInvalidUtf8WithoutThrowing) {
    const std::string framed = FrameMessage({{"output", std::string("\xff\xfe")}});
    const std::vector<ReadMessage> messages = ReadAll(framed, 64);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].body.at("output").is_string());
}

TEST(DapBase64, RoundTripsAndRefusesWhatIsNoBase64) {
    for (const std::string& bytes :
         {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\x00\xff\x10\x80", 4)}) {
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    }
    EXPECT_EQ(EncodeBase64(std::string("\x00\x01", 2)), "AAE=");
    for (const char* bad : {"!!", "A", "AA=A", "A==="}) EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

}  // namespace
