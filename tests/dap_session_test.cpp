// The debug adapter's session driven in-process by a client that does not
// wait for answers: a run or a step followed at once by the end of the
// program, and storms of random request sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dap/session.h"
#include "tests/dap/session_play.h"

namespace {

using dap_play::json;
using dap_play::SessionUnderTest;

const std::string kCounterElf = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/dap_counter.elf";

bool IsEvent(const json& m, const char* event) {
    return m.value("type", "") == "event" && m.value("event", "") == event;
}

std::size_t IndexOfResponse(const std::vector<json>& received, int64_t seq) {
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i].value("type", "") == "response" && received[i].value("request_seq", json()) == seq) return i;
    }
    return received.size();
}

struct RaceCase {
    const char* first;
    const char* then;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.first << " then " << c.then; }

class DapRace : public testing::TestWithParam<RaceCase> {};

// Stopped at the entry and one step on, so that there is something to go
// back over; for pause the program is running when it comes. Then the two
// requests, the second sent before the first is answered.
TEST_P(DapRace, TheProgramEndsCleanlyUnderARequestStillAtWork) {
    const RaceCase& c = GetParam();
    SessionUnderTest session(kCounterElf);
    session.Request("initialize");
    session.Request("launch", {{"program", "@program"}, {"stopOnEntry", true}});
    session.Request("configurationDone");
    ASSERT_TRUE(session.WaitFor([](const json& m) { return IsEvent(m, "stopped"); }));
    const std::size_t before = session.Received().size();
    session.Request("next", {{"threadId", 1}});
    ASSERT_TRUE(session.WaitFor([](const json& m) { return IsEvent(m, "stopped"); }, before));
    if (std::string(c.first) == "pause") {
        ASSERT_TRUE(session.ResponseTo(session.Request("continue")));
    }

    const int64_t first = session.Request(c.first, {{"threadId", 1}});
    const int64_t then = session.Request(c.then);
    const std::optional<json> firstAnswer = session.ResponseTo(first);
    const std::optional<json> thenAnswer = session.ResponseTo(then);
    ASSERT_TRUE(firstAnswer && thenAnswer);
    EXPECT_EQ(firstAnswer->value("success", false), true) << firstAnswer->dump();
    EXPECT_EQ(thenAnswer->value("success", false), true) << thenAnswer->dump();

    const std::string end = c.then;
    if (end == "terminate") {
        EXPECT_TRUE(session.WaitFor([](const json& m) { return IsEvent(m, "terminated"); }));
        // Still serving, with no program.
        const std::optional<json> trace = session.ResponseTo(session.Request("stackTrace", {{"threadId", 1}}));
        ASSERT_TRUE(trace);
        EXPECT_EQ(trace->value("success", true), false);
        EXPECT_EQ(trace->value("message", ""), "no program is loaded: launch one first");
    } else if (end == "restart") {
        // The program starts again at its entry, and only its own stop is told.
        const std::size_t restarted = IndexOfResponse(session.Received(), then);
        ASSERT_TRUE(session.WaitFor([](const json& m) { return IsEvent(m, "stopped"); }, restarted));
        const std::optional<json> trace = session.ResponseTo(session.Request("stackTrace", {{"threadId", 1}}));
        ASSERT_TRUE(trace);
        EXPECT_EQ(trace->at("body").at("stackFrames").at(0).value("instructionPointerReference", ""), "0x8000");
    }
    const std::vector<json> received = session.Finish();
    EXPECT_EQ(dap_play::CheckAnswers(session.Sent(), received), "");
    EXPECT_TRUE(session.Garbled().empty());
    if (end == "restart") {
        const std::size_t restarted = IndexOfResponse(received, then);
        std::vector<json> stops;
        std::copy_if(received.begin() + std::ptrdiff_t(restarted), received.end(), std::back_inserter(stops),
                     [](const json& m) { return IsEvent(m, "stopped"); });
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0]["body"]["reason"], "entry");
    }
}

std::vector<RaceCase> RaceCases() {
    std::vector<RaceCase> cases;
    for (const char* first : {"stepBack", "reverseContinue", "continue", "next", "pause"}) {
        for (const char* then : {"terminate", "disconnect", "restart"}) cases.push_back({first, then});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pairs, DapRace, testing::ValuesIn(RaceCases()),
                         [](const testing::TestParamInfo<RaceCase>& info) {
                             return std::string(info.param.first) + "_then_" + info.param.then;
                         });

std::string HexOf(unsigned long address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04lx", address);
    return text;
}

// Numbers at the ends of their range, where an address and its offset, or
// the first frame and the count of frames, would add up beyond 64 bits.
TEST(DapSessionNumbers, ArgumentsAtTheEndsOfTheirRangeGetPlainAnswers) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    SessionUnderTest session(kCounterElf);
    session.Request("initialize");
    session.Request("launch", {{"program", "@program"}});
    session.Request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "bump"}}}}});
    session.Request("configurationDone");
    // In bump, called from the main line: two frames.
    ASSERT_TRUE(session.WaitFor([](const json& m) { return IsEvent(m, "stopped"); }));

    const auto body = [](const char* key, json value) {
        return [key, value](const json& b) { return b.value(key, json()) == value; };
    };
    struct Case {
        const char* command;
        json arguments;
        // The body as it must be, or else the refusal's message.
        std::function<bool(const json& body)> answer;
        const char* refusal = nullptr;
    };
    const Case cases[] = {
        {"readMemory", {{"memoryReference", "count"}, {"offset", kMax}, {"count", 2}}, body("unreadableBytes", 2)},
        {"readMemory", {{"memoryReference", "count"}, {"offset", kMin}, {"count", 2}}, body("unreadableBytes", 2)},
        {"writeMemory",
         {{"memoryReference", "count"}, {"offset", kMax}, {"data", "AA=="}},
         nullptr,
         "the address lies outside $0000-$ffff"},
        {"disassemble",
         {{"memoryReference", "bump"}, {"offset", kMin}, {"instructionCount", 1}},
         body("instructions", {{{"address", "0x0000"}, {"instruction", "??"}, {"presentationHint", "invalid"}}})},
        // An entry that cannot be placed is answered unverified with its
        // reason, and the others are set all the same.
        {"setInstructionBreakpoints",
         {{"breakpoints", {{{"instructionReference", "bump"}, {"offset", kMax}}, {{"instructionReference", "bump"}}}}},
         [](const json& b) {
             const json& points = b.at("breakpoints");
             return points.size() == 2 && points[0].value("verified", true) == false &&
                    points[0].value("message", "") == "the breakpoint lies outside $0000-$ffff" &&
                    points[1].value("verified", false) == true;
         }},
        // bump begins with a 3-byte LDX: a breakpoint inside it goes to its
        // first byte, with a message; one on the next instruction stays.
        {"setInstructionBreakpoints",
         {{"breakpoints",
           {{{"instructionReference", "bump"}, {"offset", 2}},
            {{"instructionReference", "bump"}},
            {{"instructionReference", "bump"}, {"offset", 3}}}}},
         [](const json& b) {
             const json& points = b.at("breakpoints");
             const auto ref = [&](int i) { return points[i].value("instructionReference", ""); };
             return points.size() == 3 && points[0].value("verified", false) == true && ref(0) == ref(1) &&
                    points[0].value("message", "") == "moved to " + ref(1) +
                                                          ", the start of the instruction that holds " +
                                                          HexOf(std::stoul(ref(1), nullptr, 16) + 2) &&
                    !points[1].contains("message") && !points[2].contains("message") && ref(2) != ref(1);
         }},
        {"stackTrace",
         {{"threadId", 1}, {"startFrame", 1}, {"levels", kMax}},
         [](const json& b) { return b.value("totalFrames", 0) == 2 && b.at("stackFrames").size() == 1; }},
        // Before the first character, every name; past the last, the names that begin "co".
        {"completions",
         {{"text", "co"}, {"column", kMin}},
         [](const json& b) { return b.at("targets").size() > 1 && b.at("targets")[0].value("length", -1) == 0; }},
        {"completions",
         {{"text", "co"}, {"column", kMax}},
         [](const json& b) { return b.at("targets").size() == 1 && b.at("targets")[0].value("label", "") == "count"; }},
    };
    for (const Case& c : cases) {
        const std::optional<json> answer = session.ResponseTo(session.Request(c.command, c.arguments));
        ASSERT_TRUE(answer) << c.command;
        const std::string asked = std::string(c.command) + " " + c.arguments.dump() + ": " + answer->dump();
        if (c.refusal) {
            EXPECT_EQ(answer->value("success", true), false) << asked;
            EXPECT_EQ(answer->value("message", ""), c.refusal) << asked;
        } else {
            ASSERT_EQ(answer->value("success", false), true) << asked;
            EXPECT_TRUE(c.answer(answer->at("body"))) << asked;
        }
    }
    EXPECT_EQ(dap_play::CheckAnswers(session.Sent(), session.Finish()), "");
}

// The I/O scope's registers are the board's: asked for before there is
// one, and while the program runs, where the machine is not to be touched.
TEST(DapSessionIoScope, AnIoRegisterIsFoundWhateverTheProgramDoes) {
    SessionUnderTest session(kCounterElf);
    const json io = {{"name", "SCSR"}, {"variablesReference", 3}};
    session.Request("initialize");
    const std::optional<json> before = session.ResponseTo(session.Request("dataBreakpointInfo", io));
    session.Request("launch", {{"program", "@program"}});
    session.Request("configurationDone");
    const std::optional<json> running = session.ResponseTo(session.Request("dataBreakpointInfo", io));
    ASSERT_TRUE(before && running);
    EXPECT_EQ(before->at("body").value("dataId", json()), nullptr) << before->dump();
    EXPECT_EQ(before->at("body").value("description", ""), "no variable SCSR here");
    EXPECT_EQ(running->at("body").value("dataId", json()), "0x102e") << running->dump();
    EXPECT_EQ(dap_play::CheckAnswers(session.Sent(), session.Finish()), "");
}

TEST(DapRequestStorm, TheTemplatesCoverEveryCommand) {
    for (const std::string& command : DapSession::Commands()) {
        EXPECT_TRUE(std::ranges::any_of(dap_play::RequestTemplates(), [&](const json& t) {
            return t.value("command", "") == command;
        })) << command;
    }
}

std::vector<std::vector<json>> SeedSequences() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ZENTREL_SOURCE_DIR) + "/fuzz/corpus/dap_requests")) {
        files.push_back(entry.path());
    }
    std::ranges::sort(files);
    std::vector<std::vector<json>> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        seeds.push_back(dap_play::ReadRequests(text.str()));
    }
    return seeds;
}

// The request fuzzer's play, a few hundred times from the recorded test
// traffic: each sequence as it is, then changed a few times over by a
// generator seeded with the session's number, so that a failure names a
// sequence that plays again.
TEST(DapRequestStorm, EverySessionOfRandomRequestsIsAnsweredSanely) {
    const std::vector<std::vector<json>> seeds = SeedSequences();
    ASSERT_FALSE(seeds.empty());
#if defined(__SANITIZE_THREAD__)
    // A request made while the program runs waits for the end of the
    // engine's batch of steps, which ThreadSanitizer makes some fifty times
    // longer; fewer sessions keep the test to seconds there.
    constexpr int kSessions = 100;
#else
    constexpr int kSessions = 300;
#endif
    for (int i = 0; i < kSessions; ++i) {
        std::mt19937 random{uint32_t(i)};
        std::vector<json> requests = seeds[std::size_t(i) % seeds.size()];
        // Each recorded sequence first as it is, then changed.
        const int rounds = i < int(seeds.size()) ? 0 : 1 + i % 6;
        for (int round = 0; round < rounds; ++round) dap_play::MutateRequests(requests, random, 32);
        const std::string verdict = dap_play::PlaySession(kCounterElf, requests);
        ASSERT_EQ(verdict, "") << "session " << i << " played:\n" << dap_play::WriteRequests(requests);
    }
}

}  // namespace
