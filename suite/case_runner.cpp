#include "suite/case_runner.h"

#ifndef ZENTREL_NO_REGEX
#include <re2/re2.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "core/cpu.h"
#include "debuginfo/where.h"
#include "run/debugger.h"
#include "run/engine.h"
#include "run/headless_host.h"
#include "run/peek.h"
#include "run/point_table.h"
#include "run/point_text.h"
#include "run/program_address.h"
#include "run/program_loader.h"
#include "run/snapshot.h"
#include "run/stop_hint.h"
#include "run/stop_report.h"
#include "run/wide_counter.h"
#include "suite/buffer_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The boxes a case's setup shows, kept as the runner would print them.
class CaseHost final : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        if (!lines_.empty()) lines_ += "; ";
        lines_ += FormatBoxLine(box);
    }
    const std::string& lines() const { return lines_; }

private:
    std::string lines_;
};

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Holds the run to the E-clock rate as the runner's 50 ms tick does: a
// tick that is late is never made up for with a burst.
class PacedSync final : public SyncEvent {
public:
    void Wait(std::chrono::milliseconds) override {
        const Clock::time_point now = Clock::now();
        if (next_ == Clock::time_point{}) next_ = now + kTick;
        std::this_thread::sleep_until(next_);
        next_ += kTick;
        if (const Clock::time_point after = Clock::now(); next_ <= after) next_ = after + kTick;
    }

private:
    static constexpr auto kTick = std::chrono::milliseconds(kSyncTickMs);
    Clock::time_point next_{};
};

// Steps of a case between two looks at the E clock: a few million E clocks,
// far from the 2^32 at which the machine's counter wraps.
constexpr uint64_t kStepsPerLook = 1u << 20;

struct RunEnd {
    StopReport report;
    RunnerStop stop = RunnerStop::None;
    uint64_t eClocks = 0;
    uint64_t steps = 0;
    bool timedOut = false;
    bool interrupted = false;
};

// What may cut a case's run short between two looks at the clock.
struct RunBounds {
    Clock::time_point deadline;
    const std::atomic<bool>* cancel = nullptr;
    // Set by the terminal once the output is full: stops the debugger.
    std::function<void()>* stopNow = nullptr;
};

// The case's run on the calling thread, through the same debugger and in
// the same batches as zentrel-run's, with its stop rules: a run or a run to
// an address steps once without breakpoints, and a breakpoint or watchpoint
// raised by that step alone does not end it; a call honours them from its
// first step.
RunEnd RunToEnd(Machine& m, PointTable points, const RunnerOptions& options, bool call, std::optional<uint16_t> until,
                const RunBounds& bounds) {
    RunEnd end;
    HeadlessHost host;
    PacedSync sync;
    WideCounter clocks(m.cpu.EClockTicks);
    const uint64_t start = clocks.total();
    std::unique_ptr<Course> course;
    if (call) {
        course = std::make_unique<CallCourse>();
    } else if (until) {
        course = MakeRunToCourse(*until);
    } else {
        course = std::make_unique<RunCourse>();
    }
    {
        Debugger debugger(m, host, sync, std::move(points));
        debugger.SetCycleLimit(options.maxCycles);
        // The stop ends the batch after the instruction that asked for it.
        if (bounds.stopNow) {
            *bounds.stopNow = [&] {
                debugger.Stop();
                m.events.endBatch = true;
            };
        }
        std::optional<StopReport> report;
        while (!(report = debugger.Advance(*course, kStepsPerLook))) {
            clocks.Sample(m.cpu.EClockTicks);
            if (bounds.cancel && bounds.cancel->load(std::memory_order_relaxed)) {
                end.interrupted = true;
            } else if (Clock::now() >= bounds.deadline) {
                end.timedOut = true;
            } else {
                continue;
            }
            debugger.Stop();
        }
        if (bounds.stopNow) *bounds.stopNow = nullptr;
        end.report = *report;
        end.steps = debugger.engine().StepsExecuted();
    }
    end.eClocks = clocks.Sample(m.cpu.EClockTicks) - start;
    if (end.report.cycleLimit) end.stop = RunnerStop::CycleLimit;
    if (end.report.reachedTarget) end.stop = RunnerStop::Until;
    return end;
}

EndKind EndOf(const StopReport& report, RunnerStop stop, bool call) {
    if (call && CallReturned(report)) return EndKind::Return;
    if (stop == RunnerStop::Until && report.status == 0) return EndKind::Until;
    switch (RunnerExitCode(report.status, stop)) {
        case kExitStop: return EndKind::Stop;
        case kExitBreakpoint: return report.status & ST_BREAKPOINT ? EndKind::Breakpoint : EndKind::Watchpoint;
        case kExitCycleLimit: return EndKind::CycleLimit;
        default: return EndKind::Error;
    }
}

// One address of the case, read as the runner reads its options.
std::optional<uint16_t> ReadCaseAddress(const std::string& text, const DebugInfo* info, std::string& error) {
    AddressReading reading = ReadProgramAddress(text, info);
    if (reading.addresses.empty()) {
        error = reading.error;
        return std::nullopt;
    }
    return reading.addresses.front();
}

// Sets the points as the runner does: breakpoints, logpoints, watchpoints;
// FILE:LINE may set several.
std::string SetCasePoints(PointTable& points, CaseHost& host, const RunnerOptions& o, const DebugInfo* info) {
    const std::optional<PointTextRefusal> refused =
        SetPointsFromTexts(points, o.breakpoints, o.logpoints, o.watchpoints, info, host);
    if (!refused) return {};
    const char* key = refused->kind == PointTextKind::Break ? "break"
                      : refused->kind == PointTextKind::Log ? "log"
                                                            : "watch";
    return std::string(key) + " " + refused->text + ": " +
           (refused->result.error.empty() ? host.lines() : refused->result.error);
}

// Loads or recalls, resets, sets the points: as zentrel-run prepares a run.
// The EEPROM image is copied in, so no case sees what another programmed.
std::string PrepareCase(Machine& m, CaseHost& host, const SuiteCase& c, const ProgramImage* program, PointTable& points,
                        std::shared_ptr<const DebugInfo>& info) {
    const RunnerOptions& o = c.options;
    ApplyRunnerOptions(m, o);
    if (c.pins) m.pinSchedule = *c.pins;
    // Before power-on, which takes CONFIG from its cell.
    if (o.board == BoardKind::Evb) evb::PutEeprom(m, c.eeprom ? *c.eeprom : evb::ErasedEeprom());
    PowerOn(m, RunnerMemory(o));
    if (!o.recallFile.empty()) {
        if (!RecallState(m, o.recallFile, host)) return o.recallFile + ": " + host.lines();
        points.Adopt();  // the snapshot keeps its points as attribute bits
        if (c.eeprom) {
            if (m.board != BoardKind::Evb)
                return "eeprom needs an EVB snapshot, " + o.recallFile + " is of the teaching board";
            evb::PutEeprom(m, *c.eeprom);
        }
    } else {
        if (!program->readError.empty()) return program->readError;
        ProgramLoad load;
        const std::string folder = std::filesystem::path(program->path).parent_path().string();
        if (!LoadProgramBytes(m, host, program->path, program->bytes, folder, &load)) {
            std::string problem = load.problem.empty() ? host.lines() : load.problem;
            if (o.board == BoardKind::Evb && o.mode == ChipMode::Bootstrap) problem += "; " + BootstrapLimit(o.chip);
            return problem;
        }
        if (load.format == ProgramFormat::SRecords && load.s19.records == 0) {
            return program->path + " holds no S-records";
        }
        info = load.debugInfo;
        if (o.reset) ResetMachine(m);
        if (m.board == BoardKind::Evb && m.hardware.mode == ChipMode::Bootstrap) {
            if (std::string refusal = RefuseBootstrapProgram(m); !refusal.empty()) return refusal;
            EnterBootstrapProgram(m);
        }
    }
    if (c.symbols) info = c.symbols;
    return SetCasePoints(points, host, o, info.get());
}

std::string ExpectedEnd(const EndExpectation& end) {
    std::string text = EndKindName(end.kind);
    if (!end.at.empty()) text += " at " + end.at;
    return text;
}

// One line's bytes against what the case expects of them; `line` names
// the key ("stdout", "host_stdout").
void CompareOutput(const std::string& line, const std::optional<std::string>& wanted, const std::string& found,
                   CaseResult& r) {
    if (wanted && *wanted != found) {
        const std::string& expected = *wanted;
        const size_t differs = size_t(std::ranges::mismatch(expected, found).in1 - expected.begin());
        // A window around the first difference, so that a long output still
        // shows it on one screen line.
        constexpr size_t kBefore = 24;
        constexpr size_t kAfter = 40;
        const size_t from = differs > kBefore ? differs - kBefore : 0;
        auto window = [&](const std::string& text) {
            std::string shown =
                QuoteBytes(std::string_view(text).substr(std::min(from, text.size()), differs - from + kAfter));
            if (from > 0) shown = "..." + shown;
            if (text.size() > differs + kAfter) shown += "...";
            return shown;
        };
        const std::string expectedShown = window(expected);
        const std::string prefix =
            (from > 0 ? "..." : "") + QuoteBytes(std::string_view(expected).substr(from, differs - from));
        // The marker stands under the first byte that differs: the quoted
        // prefix less its closing quote.
        const std::string marker(prefix.size() - 1, ' ');
        std::string text = line + " differs at byte " + std::to_string(differs) + ":\n";
        text += "  expected: " + expectedShown + "\n";
        text += "  found:    " + window(found) + "\n";
        text += "            " + marker + "^";
        r.failures.push_back(std::move(text));
    }
}

void CheckOutput(const SuiteCase& c, CaseResult& r) {
    CompareOutput("stdout", c.output, r.output, r);
    CompareOutput("host_stdout", c.hostOutput, r.hostOutput, r);
#ifndef ZENTREL_NO_REGEX
    if (c.outputMatches && !RE2::PartialMatch(r.output, *c.outputMatches)) {
        constexpr size_t kShown = 200;
        std::string shown = QuoteBytes(std::string_view(r.output).substr(0, kShown));
        if (r.output.size() > kShown) shown += "...";
        r.failures.push_back("stdout does not match /" + c.outputPattern + "/:\n  found: " + shown);
    }
#endif
}

void CheckRegisters(const SuiteCase& c, CaseResult& r) {
    const CpuState& cpu = r.cpu;
    for (const RegisterExpectation& reg : c.regs) {
        unsigned found = 0;
        int digits = 4;
        if (reg.name == "A") {
            found = cpu.GetA(), digits = 2;
        } else if (reg.name == "B") {
            found = cpu.GetB(), digits = 2;
        } else if (reg.name == "CCR") {
            found = cpu.PackCcr(), digits = 2;
        } else if (reg.name == "D") {
            found = cpu.D;
        } else if (reg.name == "X") {
            found = cpu.X;
        } else if (reg.name == "Y") {
            found = cpu.Y;
        } else if (reg.name == "SP") {
            found = cpu.SP;
        } else {
            found = cpu.PC;
        }
        if (found != reg.value) {
            r.failures.push_back("register " + reg.name + ": expected " + Hex(reg.value, digits) + ", found " +
                                 Hex(found, digits));
        }
    }
}

void CheckMemory(const SuiteCase& c, const Machine& m, const DebugInfo* info, CaseResult& r) {
    for (const MemoryExpectation& expected : c.memory) {
        std::string error;
        const std::optional<uint16_t> address = ReadCaseAddress(expected.at, info, error);
        if (!address) {
            r.failures.push_back("memory " + expected.at + ": " + error);
            continue;
        }
        // The first few differing addresses are named; the bytes show the rest.
        constexpr size_t kNamedDifferences = 8;
        std::string wanted, found, differ;
        size_t differing = 0;
        const Peeker peek(m);
        for (size_t i = 0; i < expected.bytes.size(); ++i) {
            const uint16_t at = uint16_t(*address + i);
            const std::optional<uint8_t> known = peek.Byte(at);
            const std::string byte = known ? Hex(*known, 2) : "..";
            if (i != 0) {
                wanted += ' ';
                found += ' ';
            }
            wanted += Hex(expected.bytes[i], 2);
            found += byte;
            if (known == expected.bytes[i]) continue;
            if (++differing > kNamedDifferences) continue;
            if (!differ.empty()) differ += ' ';
            differ += Hex(at, 4);
        }
        if (differing == 0) continue;
        if (differing > kNamedDifferences) differ += " and " + std::to_string(differing - kNamedDifferences) + " more";
        std::string name = expected.at;
        if (name != Hex(*address, 4)) name += " (" + Hex(*address, 4) + ")";
        r.failures.push_back("memory at " + name + ": expected " + wanted + ", found " + found + "; differs at " +
                             differ);
    }
}

// The pins as --dump-pins prints them, worded as the registers are.
void CheckPorts(const SuiteCase& c, const Machine& m, CaseResult& r) {
    if (c.ports.empty()) return;
    if (m.board != BoardKind::Evb) {
        r.failures.push_back("ports: the teaching board has no port pins");
        return;
    }
    const std::vector<NamedPinLevel> pins = DumpedPinLevels(m);
    for (const PinsExpectation& expected : c.ports) {
        const auto found = std::ranges::find(pins, expected.name, &NamedPinLevel::name);
        if (found == pins.end()) {
            r.failures.push_back("pins " + expected.name + ": the SPI drives no shift register");
        } else if (found->level != expected.value) {
            r.failures.push_back("pins " + expected.name + ": expected " + Hex(expected.value, 2) + ", found " +
                                 Hex(found->level, 2));
        }
    }
}

EndKind DefaultEnd(const RunnerOptions& o) {
    if (!o.callAddress.empty()) return EndKind::Return;
    return o.untilAddress.empty() ? EndKind::Stop : EndKind::Until;
}

void CheckEnd(const SuiteCase& c, const StopReport& report, const DebugInfo* info, CaseResult& r) {
    const EndExpectation expected = c.ends ? *c.ends : EndExpectation{DefaultEnd(c.options), {}};
    bool matches = expected.kind == r.ended;
    if (matches && !expected.at.empty()) {
        std::string error;
        const std::optional<uint16_t> address = ReadCaseAddress(expected.at, info, error);
        if (!address) {
            r.failures.push_back("ends " + ExpectedEnd(expected) + ": " + error);
            return;
        }
        matches = *address == report.address;
    }
    if (!matches) r.failures.push_back("ended: expected " + ExpectedEnd(expected) + ", found " + EndKindName(r.ended));
}

void CheckEClocks(const SuiteCase& c, CaseResult& r) {
    const uint64_t took = r.eClocks;
    const bool low = c.eClocksMin && took < *c.eClocksMin;
    const bool high = c.eClocksMax && took > *c.eClocksMax;
    if (!low && !high) return;
    std::string wanted;
    if (c.eClocksMin && c.eClocksMax && *c.eClocksMin == *c.eClocksMax) {
        wanted = "exactly " + std::to_string(*c.eClocksMin);
    } else if (c.eClocksMin && c.eClocksMax) {
        wanted = std::to_string(*c.eClocksMin) + " to " + std::to_string(*c.eClocksMax);
    } else if (c.eClocksMin) {
        wanted = "at least " + std::to_string(*c.eClocksMin);
    } else {
        wanted = "at most " + std::to_string(*c.eClocksMax);
    }
    r.failures.push_back("E clocks: expected " + wanted + ", took " + std::to_string(took));
}

}  // namespace

const char* EndKindName(EndKind kind) {
    switch (kind) {
        case EndKind::Stop: return "stop";
        case EndKind::Breakpoint: return "breakpoint";
        case EndKind::Watchpoint: return "watchpoint";
        case EndKind::Error: return "error";
        case EndKind::CycleLimit: return "cycle limit";
        case EndKind::Return: return "return";
        case EndKind::Until: return "until";
    }
    return "error";
}

std::string QuoteBytes(std::string_view bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        switch (c) {
            case '\r': text += "\\r"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            default:
                if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7f) {
                    text.push_back(c);
                } else {
                    text += "\\x" + Hex(uint8_t(c), 2);
                }
        }
    }
    return text + "\"";
}

CaseResult MissingSubmission(const SuiteCase& c, const std::string& missing) {
    CaseResult r;
    r.name = c.name;
    r.problem = "no submission (" + missing + ")";
    GradeCase(c, r);
    return r;
}

void GradeCase(const SuiteCase& c, CaseResult& r) {
    r.maxPoints = c.points;
    r.points = 0;
    if (!r.problem.empty() || r.timedOut || r.outputLimit || r.interrupted) return;
    if (c.partPoints.empty()) {
        r.points = r.passed ? c.points : 0;
        return;
    }
    for (const auto& [check, points] : c.partPoints) {
        if (std::ranges::find(r.failedChecks, check) == r.failedChecks.end()) r.points += points;
    }
}

CaseResult RunCase(const SuiteCase& c, const ProgramImage* program, const std::atomic<bool>* cancel) {
    CaseResult r;
    r.name = c.name;
    if (program) r.program = program->name;
    const Clock::time_point start = Clock::now();
    const RunnerOptions& o = c.options;
    // The image and its attributes are 128 KiB: not for a pool thread's stack.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    CaseHost host;
    std::shared_ptr<const DebugInfo> info;
    PointTable points(m);
    points.SetLogSink([&r](const DebugPoint& point, const std::string& message) {
        r.log.push_back("log " + point.location + ": " + message);
    });
    r.problem = PrepareCase(m, host, c, program, points, info);
    std::optional<uint16_t> until;
    if (r.problem.empty() && !o.untilAddress.empty()) {
        std::string error;
        until = ReadCaseAddress(o.untilAddress, info.get(), error);
        if (!until) r.problem = "until " + o.untilAddress + ": " + error;
    }
    std::optional<CallTrap> trap;
    if (r.problem.empty() && !o.callAddress.empty()) {
        std::string error;
        if (const std::optional<uint16_t> address = ReadCaseAddress(o.callAddress, info.get(), error); !address) {
            r.problem = "call " + o.callAddress + ": " + error;
        } else if (!CallStackInRam(m)) {
            r.problem = "call needs the stack pointer in RAM (SP is " + Hex(m.cpu.SP, 4) +
                        "): set it with sp and keep it with no_reset";
        } else {
            trap = EnterCall(m, *address);
        }
    }
    if (!r.problem.empty()) {
        GradeCase(c, r);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return r;
    }

    std::function<void()> stopNow;
    BufferTerminal terminal(c.input, c.maxOutput, [&] {
        if (stopNow) stopNow();
    });
    // The host port's output is bounded as the SCI's is.
    BufferTerminal hostPort(c.hostInput, c.maxOutput, [&] {
        if (stopNow) stopNow();
    });
    m.sci = &terminal;
    m.host = &hostPort;
    const RunBounds bounds{start + std::chrono::milliseconds(c.timeoutMs), cancel, &stopNow};
    const RunEnd end = RunToEnd(m, std::move(points), o, trap.has_value(), until, bounds);
    m.sci = nullptr;
    m.host = nullptr;
    r.hostOutput = hostPort.output();
    const StopReport& report = end.report;
    if (trap) {
        m.cpu.PC = trap->savedPc;
        RemoveCallTrap(m, *trap);
    }

    r.ended = EndOf(report, end.stop, trap.has_value());
    r.output = terminal.output();
    r.cpu = m.cpu;
    r.eClocks = end.eClocks;
    r.instructions = end.steps;
    r.timedOut = end.timedOut;
    r.interrupted = end.interrupted;
    r.outputLimit = terminal.overflowed() && !r.timedOut && !r.interrupted;
    if (r.interrupted) {
        r.reportLine = "Interrupted";
        r.where = FormatWhere(m.cpu.PC, info.get());
    } else if (r.timedOut) {
        r.reportLine = "Timed out after " + std::to_string(c.timeoutMs) + " ms";
    } else if (r.outputLimit) {
        r.reportLine = "Output limit: the program sent more than " + std::to_string(c.maxOutput) + " bytes";
        r.where = FormatWhere(m.cpu.PC, info.get());
    } else if (r.ended == EndKind::CycleLimit) {
        r.reportLine = "Cycle limit reached after " + std::to_string(end.eClocks) + " E clocks";
        r.where = FormatWhere(m.cpu.PC, info.get());
    } else if (r.ended == EndKind::Return) {
        r.reportLine = "The subroutine returned";
    } else if (r.ended == EndKind::Until) {
        r.reportLine = "Reached --until";
        r.where = FormatWhere(m.cpu.PC, info.get());
    } else {
        for (const MessageBoxText& box : StopReportBoxes(report)) {
            if (!r.reportLine.empty()) r.reportLine += "; ";
            r.reportLine += FormatBoxLine(box) + DataAddressNote(report, info.get());
        }
        if (const std::string hint = StopHint(report, m, info.get()); !hint.empty()) r.reportLine += "; " + hint;
        for (const std::string& line : StopPlaceLines(report, m.cpu.PC, info.get(), !trap)) {
            if (!r.where.empty()) r.where += ", ";
            r.where += line;
        }
    }

    // A programming whose time is up has left its cells, as the runner's
    // EEPROM file would show them.
    if (m.board == BoardKind::Evb) evb::TakeEeprom(m);
    if (r.timedOut || r.interrupted || r.outputLimit) {
        // What a cut-short run left is no answer to check.
        if (r.timedOut) {
            r.failures.push_back("timed out: the case ran past its " + std::to_string(c.timeoutMs) + " ms");
        } else if (r.interrupted) {
            r.failures.push_back("interrupted");
        } else {
            constexpr size_t kShown = 64;
            r.failures.push_back("output limit: the program sent more than " + std::to_string(c.maxOutput) +
                                 " bytes; they began " + QuoteBytes(std::string_view(r.output).substr(0, kShown)) +
                                 (r.output.size() > kShown ? "..." : ""));
        }
    } else {
        const auto check = [&](std::string_view name, auto&& run) {
            const size_t before = r.failures.size();
            run();
            if (r.failures.size() != before) r.failedChecks.emplace_back(name);
        };
        check("stdout", [&] { CheckOutput(c, r); });
        check("regs", [&] { CheckRegisters(c, r); });
        check("memory", [&] { CheckMemory(c, m, info.get(), r); });
        check("ports", [&] { CheckPorts(c, m, r); });
        check("ends", [&] { CheckEnd(c, report, info.get(), r); });
        check("e_clocks", [&] { CheckEClocks(c, r); });
    }
    r.passed = r.failures.empty();
    GradeCase(c, r);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}
