// The suite reader on any text. It never touches a file, and its answer is
// whole: a refused suite has messages, each naming the file and a line of
// it; an accepted one has cases with distinct names and options inside the
// ranges zentrel-run's own options allow.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "suite/suite_reader.h"

namespace {

FUZZ_HARNESS void CheckAccepted(const Suite& suite) {
    Require(!suite.cases.empty(), "an accepted suite without cases");
    std::set<std::string> names;
    for (const SuiteCase& c : suite.cases) {
        Require(!c.name.empty() && names.insert(c.name).second, "a case name empty or used twice");
        Require(c.line >= 1, "a case without its line");
        const RunnerOptions& o = c.options;
        Require(o.copRate <= 5000000 && o.rtiRate >= 100 && o.rtiRate <= 1000000, "a timer period out of range");
        Require(o.sciRate >= 10 && o.sciRate <= 1000000 && o.eClock <= 10000, "an SCI or E-clock rate out of range");
        Require(o.protections.noAccessBytes >= 0 && o.protections.noAccessBytes <= 255, "noaccess out of range");
        Require(!(c.eClocksMin && c.eClocksMax && *c.eClocksMin > *c.eClocksMax), "e_clocks min above max");
        Require(c.outputPattern.empty() || c.outputMatches != nullptr, "a pattern that was not compiled");
        for (const MemoryExpectation& memory : c.memory) Require(!memory.bytes.empty(), "memory without bytes");
        if (c.ends && c.ends->kind == EndKind::Return) Require(!o.callAddress.empty(), "return without call");
        if (c.ends && c.ends->kind == EndKind::Until) Require(!o.untilAddress.empty(), "until without an address");
        Require(o.untilAddress.empty() || o.callAddress.empty(), "until with call");
        Require(!suite.programPatterns.empty() || !o.recallFile.empty(), "a case with neither program nor snapshot");
        Require(c.timeoutMs >= 1 && c.timeoutMs <= 24u * 3600 * 1000, "a timeout out of range");
        Require(c.maxOutput >= 1 && c.maxOutput <= (uint64_t(1) << 30), "max_output out of range");
        uint64_t parts = 0;
        for (const auto& [check, points] : c.partPoints) {
            Require(std::ranges::find(kCaseChecks, check) != kCaseChecks.end(), "points for no check");
            parts += points;
        }
        Require(c.partPoints.empty() || parts == c.points, "partial points that do not add up to the case's");
    }
}

FUZZ_HARNESS void CheckRefused(const std::vector<std::string>& errors) {
    Require(!errors.empty(), "a refused suite without a message");
    constexpr std::string_view kFile = "fuzz.toml:";
    for (const std::string& error : errors) {
        Require(error.starts_with(kFile), "a message that does not name the file: %s", error.c_str());
        const size_t digits = error.find_first_not_of("0123456789", kFile.size());
        Require(digits > kFile.size() && digits != std::string::npos && error[digits] == ':',
                "a message without a line: %s", error.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Suite suite;
    std::vector<std::string> errors;
    if (ParseSuiteText(text, "fuzz.toml", "/nonexistent", suite, errors)) {
        Require(errors.empty(), "an accepted suite with messages");
        CheckAccepted(suite);
    } else {
        CheckRefused(errors);
    }
    return 0;
}
