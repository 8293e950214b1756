#include "tests/dap/session_play.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "cli/dap_options.h"
#include "dap/connection.h"
#include "dap/message_reader.h"
#include "dap/session.h"

namespace dap_play {

namespace {

constexpr auto kSessionEndLimit = std::chrono::seconds(20);
constexpr std::string_view kProgramMark = "@program";
constexpr int64_t kMaxDisassembly = 1024;

void ReplaceProgram(json& value, const std::string& program) {
    if (value.is_string() && value.get_ref<const std::string&>() == kProgramMark) {
        value = program;
    } else if (value.is_structured()) {
        for (json& item : value) ReplaceProgram(item, program);
    }
}

}  // namespace

SessionUnderTest::SessionUnderTest(std::string program) : program_(std::move(program)) {
    // A write to a client that has gone must come back as an error, as the
    // adapter's own main arranges.
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    adapterEnd_ = ends[0];
    clientEnd_ = ends[1];
    connection_ = std::make_unique<Connection>(adapterEnd_, adapterEnd_);
    session_ = std::make_unique<DapSession>(*connection_, ReadLaunchArguments);
    server_ = std::thread([this] {
        session_->Serve();
        // The client's reader sees the end of the stream.
        shutdown(adapterEnd_, SHUT_WR);
        std::lock_guard lock(mutex_);
        served_ = true;
        arrived_.notify_all();
    });
    reader_ = std::thread([this] { ReadAnswers(); });
}

SessionUnderTest::~SessionUnderTest() { End(); }

void SessionUnderTest::ReadAnswers() {
    MessageReader reader;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = read(clientEnd_, buffer, sizeof buffer);
        if (got <= 0) break;
        reader.Feed(std::string_view(buffer, std::size_t(got)));
        std::lock_guard lock(mutex_);
        while (std::optional<ReadMessage> message = reader.Next()) {
            if (message->error.empty()) {
                received_.push_back(std::move(message->body));
            } else {
                garbled_.push_back(std::move(message->error));
            }
        }
        arrived_.notify_all();
    }
    std::lock_guard lock(mutex_);
    allRead_ = true;
    arrived_.notify_all();
}

int64_t SessionUnderTest::Send(json message) {
    const int64_t seq = nextSeq_++;
    if (message.is_object()) {
        if (!message.contains("seq")) message["seq"] = seq;
        if (!message.contains("type")) message["type"] = "request";
    }
    ReplaceProgram(message, program_);
    const std::string bytes = FrameMessage(message);
    sent_.push_back(std::move(message));
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t put = write(clientEnd_, rest.data(), rest.size());
        if (put <= 0) break;  // the session has ended: what it did not read stays unanswered
        rest.remove_prefix(std::size_t(put));
    }
    return seq;
}

int64_t SessionUnderTest::Request(const std::string& command, json arguments) {
    return Send({{"command", command}, {"arguments", std::move(arguments)}});
}

std::optional<std::size_t> SessionUnderTest::WaitFor(const std::function<bool(const json&)>& match, std::size_t from,
                                                     std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    arrived_.wait_for(lock, within, [&] {
        for (std::size_t i = from; i < received_.size(); ++i) {
            if (match(received_[i])) {
                found = i;
                return true;
            }
        }
        from = received_.size();
        return allRead_;
    });
    return found;
}

std::optional<json> SessionUnderTest::ResponseTo(int64_t seq, std::chrono::milliseconds within) {
    const std::optional<std::size_t> at = WaitFor(
        [seq](const json& m) { return m.value("type", "") == "response" && m.value("request_seq", json()) == seq; }, 0,
        within);
    if (!at) return std::nullopt;
    std::lock_guard lock(mutex_);
    return received_[*at];
}

std::vector<json> SessionUnderTest::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<json> SessionUnderTest::Finish() {
    End();
    return Received();
}

void SessionUnderTest::End() {
    if (!finished_) {
        finished_ = true;
        shutdown(clientEnd_, SHUT_WR);
        {
            std::unique_lock lock(mutex_);
            if (!arrived_.wait_for(lock, kSessionEndLimit, [this] { return served_; })) {
                std::fprintf(stderr, "the session did not end within %lld s of its client going away\n",
                             static_cast<long long>(kSessionEndLimit.count()));
                std::abort();
            }
        }
        server_.join();
        reader_.join();
        session_.reset();
        connection_.reset();
        close(adapterEnd_);
        close(clientEnd_);
    }
}

std::string CheckAnswers(const std::vector<json>& sent, const std::vector<json>& received) {
    std::vector<const json*> requests;
    for (const json& m : sent) {
        if (m.is_object() && m.value("type", json()) == "request") requests.push_back(&m);
    }
    std::size_t answered = 0;
    bool disconnected = false;
    bool programEnded = false;  // since a terminate, and no launch or restart after it
    int terminates = 0;
    int terminatedEvents = 0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        const json& m = received[i];
        const std::string at = "message " + std::to_string(i + 1) + " " + m.dump() + ": ";
        if (!m.is_object()) return at + "no object";
        if (m.value("seq", json()) != json(i + 1)) return at + "out of sequence";
        if (disconnected) return at + "sent after the disconnect was answered";
        const json type = m.value("type", json());
        if (type == "response") {
            if (answered == requests.size()) return at + "a response to no request";
            const json& request = *requests[answered++];
            const json seq = request.value("seq", json(0));
            const json command = request.value("command", json(""));
            if (m.value("request_seq", json()) != (seq.is_number_integer() ? seq : json(0)))
                return at + "answers another request than " + request.dump();
            if (m.value("command", json()) != (command.is_string() ? command : json("")))
                return at + "names another command than " + request.dump();
            const json success = m.value("success", json());
            if (!success.is_boolean()) return at + "says neither success nor failure";
            if (!success.get<bool>()) {
                const json message = m.value("message", json());
                if (!message.is_string() || message.get_ref<const std::string&>().empty())
                    return at + "a refusal that does not say why";
            }
            if (success == true && command == "disconnect") disconnected = true;
            if (success == true && command == "terminate") {
                programEnded = true;
                ++terminates;
            }
            if (success == true && (command == "launch" || command == "restart")) programEnded = false;
        } else if (type == "event") {
            const json event = m.value("event", json());
            if (!event.is_string()) return at + "an event without a name";
            if (programEnded && (event == "stopped" || event == "initialized" || event == "breakpoint"))
                return at + "comes from a program that was terminated";
            if (event == "terminated") ++terminatedEvents;
            if (event == "stopped") {
                const json body = m.value("body", json());
                if (!body.is_object() || !body.value("reason", json()).is_string() ||
                    body.value("threadId", json()) != 1)
                    return at + "a stopped event without its reason and thread";
            }
        } else {
            return at + "neither a response nor an event";
        }
    }
    if (!disconnected && answered != requests.size())
        return std::to_string(requests.size() - answered) + " requests were not answered";
    if (disconnected ? terminatedEvents > terminates : terminatedEvents != terminates) {
        return std::to_string(terminates) + " terminate requests gave " + std::to_string(terminatedEvents) +
               " terminated events";
    }
    return {};
}

// ---------------------------------------------------------------------------
// The requests

const std::vector<json>& RequestTemplates() {
    // The lines of tests/programs/dap_counter.s that its markers name: the
    // call of bump, the line after it, the wait loop, bump's first line and
    // the blank line before bump's store.
    const json source = {{"path", "dap_counter.s"}};
    const auto lines = [&](std::initializer_list<int> numbers) {
        json points = json::array();
        for (int n : numbers) points.push_back({{"line", n}});
        return json{{"source", source}, {"breakpoints", points}};
    };
    const auto request = [](const char* command, json arguments = json::object()) {
        return json{{"command", command}, {"arguments", std::move(arguments)}};
    };
    const json thread = {{"threadId", 1}};
    static const std::vector<json> templates = {
        request("initialize", {{"adapterID", "zentrel"}, {"linesStartAt1", true}, {"columnsStartAt1", true}}),
        request("initialize", {{"linesStartAt1", false}, {"columnsStartAt1", false}}),
        request("launch", {{"program", "@program"}}),
        request("launch", {{"program", "@program"}, {"stopOnEntry", true}, {"board", "teaching"}}),
        request("configurationDone"),
        request("disconnect"),
        request("disconnect", {{"terminateDebuggee", true}}),
        request("terminate"),
        request("terminate", {{"restart", false}}),
        request("restart"),
        request("restart", {{"arguments", {{"program", "@program"}, {"stopOnEntry", true}}}}),
        request("restart", {{"arguments", {{"program", "@program"}, {"board", "evb"}, {"cop", 3}, {"rti", "2"}}}}),
        request("restart", {{"arguments", {{"program", "@program"}, {"symbols", "@program"}, {"pc", "bump"}}}}),
        request("restart", {{"arguments", {{"program", "@program"}, {"eclock", 2000}, {"noaccess", 4}}}}),
        request("restart", {{"arguments", {{"program", "@program"}, {"max-cycles", 5000}}}}),
        request("setBreakpoints", lines({19})),
        request("setBreakpoints", lines({20, 37})),
        request("setBreakpoints", lines({39, 26})),
        request("setBreakpoints", lines({})),
        request("setBreakpoints", {{"source", {{"name", "dap_counter.s"}}}, {"breakpoints", {{{"line", 33}}}}}),
        request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "bump"}}}}}),
        request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "0x8000"}, {"offset", 3}}}}}),
        request("setInstructionBreakpoints", {{"breakpoints", json::array()}}),
        request("dataBreakpointInfo", {{"name", "count"}}),
        request("dataBreakpointInfo", {{"name", "count"}, {"variablesReference", 2}}),
        request("dataBreakpointInfo", {{"name", "SCSR"}, {"variablesReference", 3}}),
        request("dataBreakpointInfo", {{"name", "A"}, {"variablesReference", 1}}),
        request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0x2000"}}}}}),
        request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "count"}}, {{"dataId", "never"}}}}}),
        request("setDataBreakpoints", {{"breakpoints", json::array()}}),
        request("setDataBreakpoints",
                {{"breakpoints", {{{"dataId", "count"}, {"accessType", "write"}, {"condition", "[count] >"}}}}}),
        request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "bump"}, {"hitCondition", "% 2"}}}}}),
        request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "nosuchname"}}, {{"name", 7}}}}}),
        request("breakpointLocations", {{"source", {{"path", "dap_counter.s"}}}, {"line", 1}, {"endLine", 40}}),
        request("breakpointLocations", {{"source", {{"path", "nosuch.s"}}}, {"line", 1}}),
        request("attach", {{"program", "@program"}}),
        request("setExceptionBreakpoints", {{"filters", {"uninitialized-read"}}}),
        request("setExceptionBreakpoints", {{"filters", json::array()}}),
        request("setExceptionBreakpoints",
                {{"filters", {"uninitialized-read", "rom-write", "code-fetch-from-ram", "unsupported-io"}}}),
        request("continue", thread),
        request("next", thread),
        request("stepIn", thread),
        request("stepOut", thread),
        request("stepBack", thread),
        request("reverseContinue", thread),
        request("pause", thread),
        request("threads"),
        request("stackTrace", thread),
        request("stackTrace", {{"threadId", 1}, {"startFrame", 1}, {"levels", 1}}),
        request("scopes", {{"frameId", 1}}),
        request("variables", {{"variablesReference", 1}}),
        request("variables", {{"variablesReference", 2}}),
        request("variables", {{"variablesReference", 3}}),
        request("variables", {{"variablesReference", 4}}),
        request("variables", {{"variablesReference", 1000}}),
        request("setVariable", {{"variablesReference", 1}, {"name", "A"}, {"value", "$42"}}),
        request("setVariable", {{"variablesReference", 4}, {"name", "C"}, {"value", "1"}}),
        request("setVariable", {{"variablesReference", 2}, {"name", "count"}, {"value", "$1234"}}),
        request("setVariable", {{"variablesReference", 3}, {"name", "SCDR"}, {"value", "5"}}),
        request("setVariable", {{"variablesReference", 1000}, {"name", "+1"}, {"value", "7"}}),
        request("readMemory", {{"memoryReference", "count"}, {"count", 2}}),
        request("readMemory", {{"memoryReference", "0xfff0"}, {"offset", 8}, {"count", 32}}),
        request("writeMemory", {{"memoryReference", "0x2000"}, {"data", "AAE="}}),
        request("writeMemory", {{"memoryReference", "count"}, {"offset", 1}, {"data", "Kg=="}, {"allowPartial", true}}),
        request("disassemble", {{"memoryReference", "0x8010"}, {"instructionOffset", -1}, {"instructionCount", 3}}),
        request("disassemble", {{"memoryReference", "bump"}, {"instructionCount", 8}}),
        request("evaluate", {{"expression", "count:2"}, {"context", "repl"}}),
        request("evaluate", {{"expression", "[x+1fff]"}, {"context", "watch"}}),
        request("evaluate", {{"expression", "never"}, {"context", "hover"}}),
        request("evaluate", {{"expression", ">q"}, {"context", "repl"}}),
        request("evaluate", {{"expression", "sci hello"}, {"context", "repl"}}),
        request("completions", {{"text", "co"}, {"column", 3}}),
        request("completions", {{"text", "x + b"}, {"column", 6}}),
    };
    return templates;
}

std::vector<json> ReadRequests(std::string_view text) {
    std::vector<json> requests;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        json message = json::parse(line, nullptr, false);
        if (message.is_object()) requests.push_back(std::move(message));
    }
    return requests;
}

std::string WriteRequests(const std::vector<json>& requests) {
    std::string text;
    for (const json& r : requests) {
        text += r.dump(-1, ' ', false, json::error_handler_t::replace);
        text += '\n';
    }
    return text;
}

namespace {

std::size_t Below(std::mt19937& random, std::size_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

template <typename T>
const T& AnyOf(std::mt19937& random, const std::vector<T>& items) {
    return items[Below(random, items.size())];
}

// Values a handler must take or refuse cleanly, wherever they turn up.
const std::vector<json>& OddValues() {
    static const std::vector<json> values = {
        0,
        1,
        -1,
        2,
        255,
        256,
        0xFFFF,
        0x10000,
        std::numeric_limits<int32_t>::max(),
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<uint64_t>::max(),
        0.5,
        -1e300,
        true,
        false,
        nullptr,
        "",
        "0",
        "x",
        "$ffff",
        "0x10000",
        "-1",
        "count",
        "count:2",
        "bump+2",
        "[sp+1]",
        "@program",
        "dap_counter.s",
        "/no/such/file.elf",
        "evb",
        "PC",
        "CCR",
        ">",
        "sci ",
        "\xc3\xa9t\xc3\xa9",
        std::string(300, '7'),
        json::array(),
        json::array({1, "x"}),
        json::object(),
        json{{"line", 1}},
    };
    return values;
}

// Every key the templates use, nested ones too.
const std::vector<std::string>& KeyNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> found;
        const std::function<void(const json&)> walk = [&](const json& value) {
            if (value.is_object()) {
                for (const auto& [key, item] : value.items()) {
                    found.insert(key);
                    walk(item);
                }
            } else if (value.is_array()) {
                for (const json& item : value) walk(item);
            }
        };
        for (const json& t : RequestTemplates()) walk(t);
        return std::vector<std::string>(found.begin(), found.end());
    }();
    return names;
}

void CollectNodes(json& value, std::vector<json*>& nodes) {
    nodes.push_back(&value);
    if (value.is_structured()) {
        for (json& item : value) CollectNodes(item, nodes);
    }
}

void MutateValue(json& value, std::mt19937& random) {
    switch (Below(random, 4)) {
        case 0: value = AnyOf(random, OddValues()); return;
        case 1:
            if (value.is_number_integer()) {
                // A neighbour, wrapping round at the ends of the range.
                value = int64_t(uint64_t(value.get<int64_t>()) + uint64_t(Below(random, 5)) - 2);
                return;
            }
            if (value.is_string()) {
                std::string text = value.get<std::string>();
                if (!text.empty() && Below(random, 2) == 0) {
                    text.erase(Below(random, text.size()), 1);
                } else {
                    text.insert(Below(random, text.size() + 1), 1, "x0$:[]+>9"[Below(random, 9)]);
                }
                value = text;
                return;
            }
            break;
        case 2:
            if (value.is_object() && !value.empty()) {
                auto it = value.begin();
                std::advance(it, std::ptrdiff_t(Below(random, value.size())));
                value.erase(it);
                return;
            }
            if (value.is_array() && !value.empty()) {
                const std::size_t at = Below(random, value.size());
                if (Below(random, 2) == 0) {
                    value.erase(at);
                } else {
                    value.push_back(value[at]);
                }
                return;
            }
            break;
        default:
            if (value.is_object()) {
                value[AnyOf(random, KeyNames())] = AnyOf(random, OddValues());
                return;
            }
            if (value.is_array()) {
                value.push_back(AnyOf(random, OddValues()));
                return;
            }
            break;
    }
    value = AnyOf(random, OddValues());
}

// A message that is no proper request: the handlers' common checks.
void MakeImproper(json& message, std::mt19937& random) {
    switch (Below(random, 5)) {
        case 0: message.erase("arguments"); break;
        case 1: message["arguments"] = AnyOf(random, OddValues()); break;
        case 2: message["type"] = Below(random, 2) ? json("event") : json(7); break;
        case 3: message["command"] = Below(random, 2) ? json("bogus") : json(nullptr); break;
        default: message["seq"] = AnyOf(random, OddValues()); break;
    }
}

}  // namespace

void MutateRequests(std::vector<json>& requests, std::mt19937& random, std::size_t maxRequests) {
    const std::size_t rounds = 1 + Below(random, 4);
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::size_t at = Below(random, requests.size());
        switch (requests.empty() ? 0 : Below(random, 10)) {
            case 0:
            case 1:
                requests.insert(requests.begin() + std::ptrdiff_t(Below(random, requests.size() + 1)),
                                AnyOf(random, RequestTemplates()));
                break;
            case 2: requests.erase(requests.begin() + std::ptrdiff_t(at)); break;
            case 3: requests.insert(requests.begin() + std::ptrdiff_t(at), requests[at]); break;
            case 4: std::swap(requests[at], requests[Below(random, requests.size())]); break;
            case 5: {
                // Valid arguments of the same command, or of another.
                std::vector<const json*> same;
                for (const json& t : RequestTemplates()) {
                    if (t.value("command", json()) == requests[at].value("command", json())) same.push_back(&t);
                }
                requests[at] =
                    same.empty() || Below(random, 4) == 0 ? AnyOf(random, RequestTemplates()) : *AnyOf(random, same);
                break;
            }
            case 6: MakeImproper(requests[at], random); break;
            default: {
                json& arguments = requests[at]["arguments"];
                std::vector<json*> nodes;
                CollectNodes(arguments, nodes);
                MutateValue(*AnyOf(random, nodes), random);
                break;
            }
        }
    }
    if (requests.size() > maxRequests) requests.resize(maxRequests);
}

std::string PlaySession(const std::string& program, const std::vector<json>& requests) {
    SessionUnderTest session(program);
    session.Request("initialize", {{"adapterID", "zentrel"}});
    session.Request("launch", {{"program", "@program"}, {"stopOnEntry", true}});
    for (json r : requests) {
        // 65,536 rows of disassembly take a fifth of a second, but seconds
        // under the sanitizers; a count the adapter takes is kept to what a
        // client shows, one it refuses stays as it is.
        if (r.is_object() && r.value("command", json()) == "disassemble" && r.contains("arguments") &&
            r["arguments"].is_object()) {
            json& count = r["arguments"]["instructionCount"];
            if (count.is_number_integer() && count.get<int64_t>() > kMaxDisassembly && count.get<int64_t>() <= 0x10000)
                count = kMaxDisassembly;
        }
        session.Send(std::move(r));
    }
    // Its answer comes after every event the requests before it queued, so
    // the connection closes on none of them.
    session.ResponseTo(session.Request("threads"));
    const std::vector<json> received = session.Finish();
    if (!session.Garbled().empty()) return "the adapter wrote a message that does not read: " + session.Garbled()[0];
    return CheckAnswers(session.Sent(), received);
}

}  // namespace dap_play
