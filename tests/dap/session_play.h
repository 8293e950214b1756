// A debug adapter session driven in-process by a client that never waits
// for an answer: the race tests, the request storm and the request fuzzer
// play their requests through it, and judge what came back by one rule.
//
// Requests are written as message objects ({"command", "arguments"}), one a
// line when kept in a file. A text value "@program" anywhere in one stands
// for the path of the program the session runs, so that a request sequence
// recorded once plays on any machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Connection;
class DapSession;

namespace dap_play {

using nlohmann::json;

// One session served on its own thread over one end of a socket pair. The
// client's end is read on a second thread all the time, so the session never
// blocks on a full socket, whatever the client does.
class SessionUnderTest {
public:
    explicit SessionUnderTest(std::string program);
    ~SessionUnderTest();
    SessionUnderTest(const SessionUnderTest&) = delete;
    SessionUnderTest& operator=(const SessionUnderTest&) = delete;

    // Sends a message as it is, but with "seq" (the next number) and
    // "type": "request" added where it has none, and "@program" replaced.
    // Gives the seq it went with.
    int64_t Send(json message);
    int64_t Request(const std::string& command, json arguments = json::object());
    // Waits until a message taken from index `from` on matches, and gives its
    // index; nothing when none has come within the time, or none will since
    // the session has ended.
    std::optional<std::size_t> WaitFor(const std::function<bool(const json&)>& match, std::size_t from = 0,
                                       std::chrono::milliseconds within = std::chrono::seconds(10));
    // The response to the request sent with seq; waits for it.
    std::optional<json> ResponseTo(int64_t seq, std::chrono::milliseconds within = std::chrono::seconds(10));
    std::vector<json> Received();

    // Closes the client's side as a dropped connection does, waits for the
    // session to end, and gives everything it sent. A session that does not
    // end within seconds aborts the process: a hang is a fault as a crash is.
    std::vector<json> Finish();
    const std::vector<json>& Sent() const { return sent_; }
    // Framing or JSON faults in what the adapter wrote.
    const std::vector<std::string>& Garbled() const { return garbled_; }

private:
    void ReadAnswers();
    void End();

    std::string program_;
    int adapterEnd_ = -1;
    int clientEnd_ = -1;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<DapSession> session_;
    std::thread server_;
    std::thread reader_;
    int64_t nextSeq_ = 1;
    std::vector<json> sent_;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<json> received_;
    std::vector<std::string> garbled_;
    bool served_ = false;   // Serve has returned
    bool allRead_ = false;  // and every byte it wrote has been read
};

// What any sequence of requests must get back, judged from the messages
// sent and received: empty when all is well, else what is wrong.
// - Every message is a response or an event, numbered 1, 2, 3, ...
// - Each request is answered once, in order, with its seq and command; a
//   refusal says why. A disconnect is answered last: nothing follows it, and
//   the requests sent after it go unanswered.
// - Work posted for a program dies with it: from a terminate's response to
//   the next successful launch or restart, no stopped, initialized or
//   breakpoint event comes.
// - Each terminate is followed by a terminated event, unless the session is
//   disconnected first.
std::string CheckAnswers(const std::vector<json>& sent, const std::vector<json>& received);

// Valid requests for every command the adapter knows, as its own tests send
// them to tests/programs/dap_counter.s.
const std::vector<json>& RequestTemplates();

// Request sequences, one message object a line; lines that are no JSON
// object are passed over.
std::vector<json> ReadRequests(std::string_view text);
std::string WriteRequests(const std::vector<json>& requests);

// Changes a sequence as a careless or hurried client would: requests put
// in, dropped, repeated and reordered, arguments changed in kind and value
// from valid ones, now and then a message that is no proper request. At
// most maxRequests stay.
void MutateRequests(std::vector<json>& requests, std::mt19937& random, std::size_t maxRequests = 48);

// The whole play: a session that is initialized and launches program, the
// requests sent one after the other without waiting, a last threads request
// whose answer is awaited, then the connection closed. A disassemble of more
// than 1,024 instructions asks for 1,024. Gives CheckAnswers' verdict.
std::string PlaySession(const std::string& program, const std::vector<json>& requests);

}  // namespace dap_play
