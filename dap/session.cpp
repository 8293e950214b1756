#include "dap/session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "board/board.h"
#include "dap/base64.h"
#include "dap/message_reader.h"
#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "disasm/disassembler.h"
#include "run/call_stack.h"
#include "run/headless_host.h"
#include "run/peek.h"
#include "run/points.h"
#include "run/program_address.h"
#include "run/program_loader.h"
#include "run/settings.h"

using nlohmann::json;

namespace {

constexpr int kThreadId = 1;
// Variable references: the three scopes, the flags of the CCR, and from
// kSymbolBytes on the bytes of each data symbol.
constexpr int64_t kRegistersRef = 1;
constexpr int64_t kDataRef = 2;
constexpr int64_t kIoRef = 3;
constexpr int64_t kCcrRef = 4;
constexpr int64_t kSymbolBytes = 1000;
// How far down the file a breakpoint on a line without code is moved.
constexpr uint32_t kMaxBreakpointMove = 200;
constexpr auto kSyncTick = std::chrono::milliseconds(kSyncTickMs);

// A request refused with a message for the user.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const json& Arg(const json& a, const char* name) {
    if (!a.contains(name)) throw RequestError(std::string("missing argument '") + name + "'");
    return a.at(name);
}

std::string StringArg(const json& a, const char* name) {
    const json& value = Arg(a, name);
    if (!value.is_string()) throw RequestError(std::string("'") + name + "' must be a text");
    return value.get<std::string>();
}

int64_t IntArg(const json& a, const char* name, std::optional<int64_t> fallback = std::nullopt) {
    if (!a.contains(name) && fallback) return *fallback;
    const json& value = Arg(a, name);
    if (!value.is_number_integer()) throw RequestError(std::string("'") + name + "' must be a whole number");
    return value.get<int64_t>();
}

bool BoolArg(const json& a, const char* name, bool fallback) {
    if (!a.contains(name) || a.at(name).is_null()) return fallback;
    if (!a.at(name).is_boolean()) throw RequestError(std::string("'") + name + "' must be true or false");
    return a.at(name).get<bool>();
}

const json& ArrayArg(const json& a, const char* name) {
    static const json empty = json::array();
    if (!a.contains(name)) return empty;
    if (!a.at(name).is_array()) throw RequestError(std::string("'") + name + "' must be a list");
    return a.at(name);
}

std::string HexAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", address);
    return text;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::vector<MessageBoxText>& boxes, const char* between) {
    std::string text;
    for (const MessageBoxText& box : boxes) {
        if (!text.empty()) text += between;
        text += FormatBoxLine(box);
    }
    return text;
}

// The errors a student can choose to stop on, and the protection each sets.
struct ExceptionFilter {
    const char* id;
    const char* label;
    const char* description;
    bool ProtectionOptions::*report;
};
constexpr ExceptionFilter kExceptionFilters[] = {
    {"uninitialized-read", "Uninitialized read", "Stop when the program reads a byte that was never written",
     &ProtectionOptions::reportUninitializedRead},
    {"rom-write", "ROM write", "Stop when the program writes to ROM; unchecked, ROM keeps its byte quietly",
     &ProtectionOptions::reportRomWrite},
    {"code-fetch-from-ram", "Code fetch from RAM",
     "Stop when an instruction is fetched from a byte that holds no loaded code",
     &ProtectionOptions::reportCodeFetchFromRam},
    {"unsupported-io", "Unsupported I/O", "Stop when the program touches an I/O address the board does not have",
     &ProtectionOptions::reportUnsupportedIo},
};

// The launch arguments that are the runner's options, by the runner's
// names, and how each is written on its command line.
enum class OptionKind { Hex, Decimal, Flag };
struct LaunchOption {
    const char* name;
    OptionKind kind;
};
constexpr LaunchOption kLaunchOptions[] = {
    {"ram", OptionKind::Hex},
    {"rom", OptionKind::Hex},
    {"pc", OptionKind::Hex},
    {"sp", OptionKind::Hex},
    {"no-reset", OptionKind::Flag},
    {"cop", OptionKind::Decimal},
    {"rti", OptionKind::Decimal},
    {"sci", OptionKind::Decimal},
    {"eclock", OptionKind::Decimal},
    {"noaccess", OptionKind::Decimal},
    {"max-cycles", OptionKind::Decimal},
    {"no-report-uninit", OptionKind::Flag},
    {"no-report-code-fetch", OptionKind::Flag},
    {"no-report-io", OptionKind::Flag},
    {"no-stack-uninit", OptionKind::Flag},
};

}  // namespace

DapSession::DapSession(Connection& connection, RunnerArgumentReader readArguments)
    : connection_(connection), readArguments_(std::move(readArguments)) {}

DapSession::~DapSession() { EndProgram(); }

// ---------------------------------------------------------------------------
// The session's thread and its queue

void DapSession::PostToUi(std::function<void()> task) { tasks_.Post(std::move(task)); }

void DapSession::AfterResponse(std::function<void()> send) { afterResponse_.push_back(std::move(send)); }

void DapSession::Serve() {
    std::thread reader([this] { ReadConnection(); });
    nextSyncTick_ = std::chrono::steady_clock::now() + kSyncTick;
    while (!done_) {
        for (std::function<void()>& task : tasks_.TakeUntil(nextSyncTick_)) {
            task();
            if (done_) break;
        }
        // The real-time tick that paces a run to the E-clock rate.
        if (const auto now = std::chrono::steady_clock::now(); now >= nextSyncTick_) {
            if (engine_) engine_->SyncTick();
            nextSyncTick_ = now + kSyncTick;
        }
    }
    EndProgram();
    connection_.Interrupt();
    reader.join();
}

void DapSession::ReadConnection() {
    MessageReader reader;
    char buffer[1 << 14];
    for (;;) {
        const std::size_t got = connection_.Read(buffer, sizeof buffer);
        if (got == 0) break;
        reader.Feed(std::string_view(buffer, got));
        while (std::optional<ReadMessage> message = reader.Next()) {
            if (!message->error.empty()) {
                PostToUi([this, error = message->error] { Output("console", "Ignored " + error + "\n"); });
            } else {
                PostToUi([this, body = std::move(message->body)] { HandleMessage(body); });
            }
        }
        if (reader.Broken()) {
            // No next message can be found in what follows: the session
            // says so and ends, rather than going quiet.
            PostToUi([this] {
                Output("console", "The rest of the connection cannot be read: the session ends\n");
                SendEvent("terminated");
            });
            break;
        }
    }
    // A dropped connection ends the session as a disconnect does.
    PostToUi([this] { done_ = true; });
}

void DapSession::Send(json message) {
    std::lock_guard lock(writeMutex_);
    message["seq"] = nextSeq_++;
    if (!connection_.Write(FrameMessage(message))) done_ = true;
}

void DapSession::SendEvent(const std::string& event, json body) {
    json message = {{"type", "event"}, {"event", event}};
    if (!body.empty()) message["body"] = std::move(body);
    Send(std::move(message));
}

void DapSession::Output(const std::string& category, const std::string& text) {
    SendEvent("output", {{"category", category}, {"output", text}});
}

void DapSession::FlushSci() {
    if (!terminal_) return;
    const std::string text = terminal_->TakeOutput();
    if (!text.empty()) Output("stdout", text);
}

void DapSession::ShowMessageBox(const MessageBoxText& box) {
    if (collectBoxes_) {
        collectBoxes_->push_back(box);
        return;
    }
    if (!reportedBoxes_.empty() && reportedBoxes_.front() == box) {
        reportedBoxes_.pop_front();
        return;
    }
    Output("console", FormatBoxLine(box) + "\n");
}

const std::map<std::string, DapSession::Handler>& DapSession::Handlers() {
    static const std::map<std::string, Handler> handlers = {
        {"initialize", &DapSession::Initialize},
        {"launch", &DapSession::Launch},
        // The simulator is the adapter's own: attaching to a zentrel-dap
        // serving on a port (--port) starts the program there as a launch does.
        {"attach", &DapSession::Launch},
        {"configurationDone", &DapSession::ConfigurationDone},
        {"disconnect", &DapSession::Disconnect},
        {"terminate", &DapSession::Terminate},
        {"restart", &DapSession::Restart},
        {"setBreakpoints", &DapSession::SetBreakpoints},
        {"setInstructionBreakpoints", &DapSession::SetInstructionBreakpoints},
        {"dataBreakpointInfo", &DapSession::DataBreakpointInfo},
        {"setDataBreakpoints", &DapSession::SetDataBreakpoints},
        {"setFunctionBreakpoints", &DapSession::SetFunctionBreakpoints},
        {"breakpointLocations", &DapSession::BreakpointLocations},
        {"setExceptionBreakpoints", &DapSession::SetExceptionBreakpoints},
        {"continue", &DapSession::Continue},
        {"next", &DapSession::Next},
        {"stepIn", &DapSession::StepIn},
        {"stepOut", &DapSession::StepOut},
        {"stepBack", &DapSession::StepBack},
        {"reverseContinue", &DapSession::ReverseContinue},
        {"pause", &DapSession::Pause},
        {"threads", &DapSession::Threads},
        {"stackTrace", &DapSession::StackTrace},
        {"scopes", &DapSession::Scopes},
        {"variables", &DapSession::Variables},
        {"setVariable", &DapSession::SetVariable},
        {"readMemory", &DapSession::ReadMemory},
        {"writeMemory", &DapSession::WriteMemory},
        {"disassemble", &DapSession::Disassemble},
        {"evaluate", &DapSession::Evaluate},
        {"completions", &DapSession::Completions},
    };
    return handlers;
}

std::vector<std::string> DapSession::Commands() {
    std::vector<std::string> names;
    for (const auto& [name, handler] : Handlers()) names.push_back(name);
    return names;
}

void DapSession::HandleMessage(const json& message) {
    const json type = message.value("type", json());
    if (type != "request") return;  // the adapter asks the client nothing, so no response is awaited
    const json seq = message.value("seq", json(0));
    const json command = message.value("command", json(""));
    json response = {{"type", "response"},
                     {"request_seq", seq.is_number_integer() ? seq : json(0)},
                     {"command", command.is_string() ? command : json("")}};
    std::string error;
    afterResponse_.clear();
    try {
        if (!command.is_string()) throw RequestError("a request without a command");
        const auto handler = Handlers().find(command.get<std::string>());
        if (handler == Handlers().end()) throw RequestError("unknown request '" + command.get<std::string>() + "'");
        json arguments = message.value("arguments", json::object());
        if (arguments.is_null()) arguments = json::object();
        if (!arguments.is_object()) throw RequestError("the arguments must be an object");
        json body = (this->*handler->second)(arguments);
        response["success"] = true;
        if (!body.is_null()) response["body"] = std::move(body);
    } catch (const RequestError& e) {
        error = e.what();
    } catch (const json::exception& e) {
        error = std::string("an argument of the wrong kind: ") + e.what();
    }
    if (!error.empty()) {
        response["success"] = false;
        response["message"] = error;
    }
    Send(std::move(response));
    std::vector<std::function<void()>> events;
    events.swap(afterResponse_);
    if (error.empty()) {
        for (const std::function<void()>& send : events) send();
    }
}

// ---------------------------------------------------------------------------
// Lifecycle

json DapSession::Capabilities() const {
    json filters = json::array();
    for (const ExceptionFilter& f : kExceptionFilters) {
        filters.push_back({{"filter", f.id}, {"label", f.label}, {"description", f.description}, {"default", true}});
    }
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsSetVariable", true},
        {"supportsRestartRequest", true},
        {"supportsTerminateRequest", true},
        {"supportsDataBreakpoints", true},
        {"supportsInstructionBreakpoints", true},
        {"supportsReadMemoryRequest", true},
        {"supportsWriteMemoryRequest", true},
        {"supportsDisassembleRequest", true},
        {"supportsCompletionsRequest", true},
        {"supportsEvaluateForHovers", true},
        {"supportsStepBack", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsLogPoints", true},
        {"supportsBreakpointLocationsRequest", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsSteppingGranularity", false},
        {"exceptionBreakpointFilters", filters},
    };
}

json DapSession::Initialize(const json& a) {
    if (initialized_) throw RequestError("the session is initialized already");
    linesStartAt1_ = BoolArg(a, "linesStartAt1", true);
    columnsStartAt1_ = BoolArg(a, "columnsStartAt1", true);
    initialized_ = true;
    return Capabilities();
}

DapSession::LaunchSettings DapSession::ReadLaunch(const json& a) {
    LaunchSettings settings;
    settings.arguments = a;
    std::vector<std::string> args;
    for (const LaunchOption& option : kLaunchOptions) {
        if (!a.contains(option.name) || a.at(option.name).is_null()) continue;
        const json& value = a.at(option.name);
        const std::string flag = std::string("--") + option.name;
        if (option.kind == OptionKind::Flag) {
            if (!value.is_boolean()) throw RequestError(std::string("'") + option.name + "' must be true or false");
            if (value.get<bool>()) args.push_back(flag);
            continue;
        }
        std::string text;
        if (value.is_string()) {
            text = value.get<std::string>();
        } else if (value.is_number_unsigned()) {
            const uint64_t number = value.get<uint64_t>();
            char digits[24];
            std::snprintf(digits, sizeof digits, option.kind == OptionKind::Hex ? "%llx" : "%llu",
                          static_cast<unsigned long long>(number));
            text = digits;
        } else {
            throw RequestError(std::string("'") + option.name + "' must be a number or a text");
        }
        args.push_back(flag);
        args.push_back(text);
    }
    if (a.contains("board") && !a.at("board").is_null()) {
        const std::string board = StringArg(a, "board");
        if (!ParseBoardName(board)) {
            throw RequestError("unknown board '" + board + "': the boards are \"teaching\" and \"evb\"");
        }
        args.push_back("--board");
        args.push_back(board);
    }
    args.push_back(StringArg(a, "program"));
    std::string error;
    if (!readArguments_(args, settings.options, error)) throw RequestError(error);
    if (a.contains("symbols") && !a.at("symbols").is_null()) settings.symbolsFile = StringArg(a, "symbols");
    settings.stopOnEntry = BoolArg(a, "stopOnEntry", false);
    return settings;
}

void DapSession::LoadProgram(const LaunchSettings& settings) {
    EndProgram();
    culprit_.reset();
    const RunnerOptions& options = settings.options;
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    ApplyRunnerOptions(m, options);
    PowerOn(m, options.memory);
    std::vector<MessageBoxText> boxes;
    ProgramLoad load;
    collectBoxes_ = &boxes;
    const std::string& program = options.programs.back();
    const bool loaded = LoadProgramFile(m, *this, program, &load);
    collectBoxes_ = nullptr;
    if (!loaded) {
        throw RequestError(!load.problem.empty() ? load.problem
                                                 : "cannot load " + program + ": " + Joined(boxes, "; "));
    }
    if (load.format == ProgramFormat::SRecords && load.s19.records == 0) {
        throw RequestError(program + " holds no S-records");
    }
    // The assembler's warnings, in its file:line:col form, which the editor
    // turns into problems.
    if (load.format == ProgramFormat::Assembly && !load.assemblyMessages.empty()) {
        AfterResponse([this, text = load.assemblyMessages] { Output("stderr", text); });
    }
    std::shared_ptr<const DebugInfo> info = load.debugInfo;
    if (!settings.symbolsFile.empty()) {
        std::string problem;
        info = LoadSymbolsFile(settings.symbolsFile, problem);
        if (!info) throw RequestError("cannot read symbols from " + problem);
    } else if (!info && load.format == ProgramFormat::SRecords) {
        // S-records carry no names: the ELF file of the same name beside
        // them does, as the desktop program takes it.
        if (const std::string beside = FindElfBeside(program); !beside.empty()) {
            std::string problem;
            info = LoadSymbolsFile(beside, problem);
            AfterResponse([this, beside, problem] {
                Output("console",
                       problem.empty() ? "Names from " + beside + "\n" : "No names taken from " + problem + "\n");
            });
        }
    }
    if (const std::string error = ApplyPowerOnPc(m, options.pcAddress, info.get()); !error.empty()) {
        throw RequestError("pc: " + error);
    }
    // --no-reset keeps the power-on state, as the runner does.
    if (options.reset) ResetMachine(m);
    machine_ = std::move(machine);
    debugInfo_ = std::move(info);
    dataSymbols_ = debugInfo_ ? DataSymbols(machine_->memory, *debugInfo_) : std::vector<DataSymbol>{};
    // Told on the worker. The flush takes whatever terminal is there when it
    // runs: EndProgram has flushed the one before.
    terminal_ = std::make_unique<DapTerminal>([this] { PostToUi([this] { FlushSci(); }); });
    machine_->sci = terminal_.get();
    EngineHost& host = *this;
    debugger_ = std::make_unique<Debugger>(*machine_, host, syncEvent_);
    engine_ = &debugger_->engine();
    // Told on the worker, with the machine held: the line goes out in
    // order with the run's other events.
    debugger_->points().SetLogSink([this](const DebugPoint&, const std::string& message) {
        PostToUi([this, message] { Output("console", message + "\n"); });
    });
    debugger_->SetCycleLimit(options.maxCycles);
    // As in the desktop program, every run of the session can be gone back over.
    engine_->SetRecording(true);
    placedPoints_.clear();
    ApplyExceptionFilters();
    ResolveAfterLoad();
}

void DapSession::EndProgram() {
    if (debugger_) {
        debugger_->Shutdown();
        engine_ = nullptr;
        debugger_.reset();
    }
    if (machine_) machine_->sci = nullptr;
    FlushSci();
    terminal_.reset();
}

void DapSession::StartProgram() {
    if (!engine_) return;  // terminated: a restart brings it back
    pauseRequested_ = false;
    if (launch_->stopOnEntry) {
        AfterResponse([this] { Stopped("entry", "Stopped at the program's entry", ""); });
    } else {
        debugger_->Run();
    }
}

json DapSession::Launch(const json& a) {
    if (!initialized_) throw RequestError("initialize the session before launch");
    if (launch_) throw RequestError("a program is launched already; restart it instead");
    LaunchSettings settings = ReadLaunch(a);
    LoadProgram(settings);
    launch_ = std::move(settings);
    // Sent once the response is, so that the client sets its breakpoints
    // in a program that is there.
    AfterResponse([this] { SendEvent("initialized"); });
    return nullptr;
}

json DapSession::ConfigurationDone(const json&) {
    if (!launch_) throw RequestError("launch a program before configurationDone");
    if (configured_) throw RequestError("configurationDone was given already");
    configured_ = true;
    // Whatever the run tells comes through the queue, after this response.
    StartProgram();
    return nullptr;
}

json DapSession::Restart(const json& a) {
    if (!launch_) throw RequestError("launch a program before restart");
    LaunchSettings settings = *launch_;
    if (a.contains("arguments") && a.at("arguments").is_object()) settings = ReadLaunch(a.at("arguments"));
    LoadProgram(settings);
    launch_ = std::move(settings);
    if (configured_) StartProgram();
    return nullptr;
}

json DapSession::Terminate(const json&) {
    EndProgram();
    AfterResponse([this] { SendEvent("terminated"); });
    return nullptr;
}

json DapSession::Disconnect(const json&) {
    EndProgram();
    done_ = true;
    return nullptr;
}

Engine& DapSession::RequireEngine() {
    if (!engine_) throw RequestError("no program is loaded: launch one first");
    return *engine_;
}

Debugger& DapSession::RequireStopped(const char* what) {
    RequireEngine();
    if (debugger_->Busy())
        throw RequestError(std::string("cannot ") + what + " while the program runs: pause it first");
    return *debugger_;
}

// ---------------------------------------------------------------------------
// Running and stopping

void DapSession::StartOperation(const char* what, bool (Debugger::*operation)()) {
    Debugger& debugger = RequireStopped(what);
    pauseRequested_ = false;
    if (!(debugger.*operation)()) throw RequestError(std::string("cannot ") + what + " while the program runs");
}

json DapSession::Continue(const json&) {
    Debugger& debugger = RequireStopped("continue");
    pauseRequested_ = false;
    debugger.Run();
    return {{"allThreadsContinued", true}};
}

json DapSession::Next(const json&) {
    StartOperation("step over", &Debugger::StepOver);
    return nullptr;
}

json DapSession::StepOut(const json&) {
    StartOperation("step out", &Debugger::StepOut);
    return nullptr;
}

json DapSession::StepIn(const json&) {
    Debugger& debugger = RequireStopped("step in");
    std::vector<MessageBoxText> boxes;
    collectBoxes_ = &boxes;
    std::optional<StopReport> report = debugger.StepInto();
    collectBoxes_ = nullptr;
    if (!report) throw RequestError("cannot step in while the program runs");
    report->reachedTarget = report->status == 0;
    AfterResponse([this, report = *report] { ReportStop(report); });
    return nullptr;
}

json DapSession::StepBack(const json&) {
    const Engine::GoneBack gone = RequireStopped("step back").StepBack(1);
    AfterResponse([this, gone] { ReportGoneBack(gone); });
    return nullptr;
}

json DapSession::ReverseContinue(const json&) {
    const Engine::GoneBack gone = RequireStopped("reverse continue").ReverseRun();
    AfterResponse([this, gone] { ReportGoneBack(gone); });
    return nullptr;
}

void DapSession::ReportGoneBack(const Engine::GoneBack& gone) {
    FlushSci();
    culprit_.reset();
    uint16_t pc;
    {
        MachineGuard guard(*engine_);
        pc = engine_->machine().cpu.PC;
    }
    const std::string where = FormatWhere(pc, debugInfo_.get());
    switch (gone.stop) {
        case Engine::BackStop::Breakpoint: Stopped("breakpoint", "Back at a breakpoint " + where, ""); break;
        case Engine::BackStop::Watchpoint:
            Stopped("data breakpoint", "Back before a watched access " + where, "");
            break;
        case Engine::BackStop::Beginning:
            Stopped("step", "At the beginning of the recording " + where,
                    gone.steps == 0 ? "nothing recorded to go back over" : "");
            break;
        default: Stopped("step", "Back " + where, ""); break;
    }
}

json DapSession::Pause(const json&) {
    RequireEngine();
    if (debugger_->Busy()) {
        pauseRequested_ = true;
        debugger_->Stop();
    }
    return nullptr;
}

void DapSession::RunStopped(const StopReport& report) {
    // The boxes the engine shows next are this report's; the stopped event
    // carries them.
    const std::vector<MessageBoxText> boxes = StopReportBoxes(report);
    reportedBoxes_.assign(boxes.begin(), boxes.end());
    ReportStop(report);
}

void DapSession::ReportStop(StopReport report) {
    FlushSci();
    const DebugInfo* info = debugInfo_.get();
    {
        // An error or a watchpoint stops the run after the instruction that
        // made it: the stack trace shows that one on top.
        MachineGuard guard(*engine_);
        const uint16_t pc = engine_->machine().cpu.PC;
        culprit_.reset();
        if (MadeByInstruction(report) && report.instruction != pc) culprit_ = report.instruction;
    }
    const std::string where = FormatWhere(report.address, info);
    // An error or a watchpoint: the instruction that made it, which the run
    // stands after.
    const std::string madeBy = "in" + FormatWhere(report.instruction, info).substr(2);
    const std::string boxText = Joined(StopReportBoxes(report), "\n");
    const ExecStatus status = report.status;
    // The client's breakpoint the stop is at, with its hits so far.
    std::vector<int> ids;
    bool fromSource = false;
    if (const auto placed = placedPoints_.find(report.pointId); placed != placedPoints_.end()) {
        ids.push_back(placed->second);
        for (const auto& [path, points] : sourceBreakpoints_) {
            for (const SourceBreakpoint& b : points) fromSource |= b.id == placed->second;
        }
        if (json changed = ClientBreakpoint(report.pointId); !changed.is_null()) {
            SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", std::move(changed)}});
        }
    }
    if (!report.pointError.empty()) {
        Output("console", report.pointError + "\n");
        Stopped("breakpoint", report.pointError, report.pointError, ids);
        return;
    }
    if (status & ST_BREAKPOINT) {
        bool instruction = false;
        for (const AddressPoint& p : instructionBreakpoints_) {
            if (!ids.empty() && p.id == ids.front()) instruction = true;
        }
        Stopped(instruction && !fromSource ? "instruction breakpoint" : "breakpoint", "Breakpoint " + where, "", ids);
        return;
    }
    if (status & ST_WATCHPOINT) {
        Output("console", boxText + "\n");
        Stopped("data breakpoint", "Watchpoint " + madeBy, boxText, ids);
        return;
    }
    if (status & ST_STOP) {
        Output("console", boxText + "\n");
        Stopped("stop", "STOP instruction " + where, boxText);
        return;
    }
    if (status != 0) {
        Output("console", boxText + "\n");
        Stopped("exception", "Execution error " + madeBy, boxText);
        return;
    }
    if (report.cycleLimit) {
        const std::string limit = "Cycle limit reached after " + std::to_string(report.runClocks) + " E clocks";
        Output("console", limit + "\n");
        Stopped("pause", limit, limit);
    } else if (report.reachedTarget) {
        Stopped("step", "", "");
    } else {
        Stopped("pause", "Paused", "");
    }
    pauseRequested_ = false;
}

void DapSession::Stopped(const std::string& reason, const std::string& description, const std::string& text,
                         std::vector<int> hitIds) {
    json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
    if (!description.empty()) body["description"] = description;
    if (!text.empty()) body["text"] = text;
    if (!hitIds.empty()) body["hitBreakpointIds"] = hitIds;
    SendEvent("stopped", std::move(body));
}

// ---------------------------------------------------------------------------
// Breakpoints

std::optional<uint32_t> DapSession::FindFile(const std::string& path) const {
    if (!debugInfo_) return std::nullopt;
    const std::vector<SourceFile>& files = debugInfo_->Files();
    const auto endsWith = [](const std::string& text, const std::string& tail) {
        return !tail.empty() && (text == tail || text.ends_with("/" + tail));
    };
    for (uint32_t i = 0; i < files.size(); ++i) {
        if (path == files[i].path || path == files[i].name) return i;
    }
    for (uint32_t i = 0; i < files.size(); ++i) {
        if (endsWith(path, files[i].name)) return i;
    }
    const std::string base = BaseName(path);
    for (uint32_t i = 0; i < files.size(); ++i) {
        if (BaseName(files[i].name) == base) return i;
    }
    return std::nullopt;
}

json DapSession::SourceJson(uint32_t file) const {
    const SourceFile& f = debugInfo_->Files()[file];
    return {{"name", BaseName(f.name)}, {"path", f.found ? f.path : f.name}};
}

void DapSession::ResolveSourceBreakpoints(const std::string& path, std::vector<SourceBreakpoint>& points) {
    const std::optional<uint32_t> file = FindFile(path);
    for (SourceBreakpoint& b : points) {
        b.addresses.clear();
        b.placedLine = 0;
        b.message.clear();
        if (!debugInfo_ || !debugInfo_->HasLines()) {
            b.message = "the program has no source lines: launch its ELF file, or name it in \"symbols\"";
            continue;
        }
        if (!file) {
            b.message = BaseName(path) + " is no source file of the program";
            continue;
        }
        const SourceFile& f = debugInfo_->Files()[*file];
        const uint32_t asked = linesStartAt1_ ? b.line : b.line + 1;
        const uint32_t last = f.found && !f.lines.empty() ? uint32_t(f.lines.size()) : asked + kMaxBreakpointMove;
        for (uint32_t line = asked; line <= std::min(last, asked + kMaxBreakpointMove); ++line) {
            const std::vector<uint32_t> addresses = debugInfo_->LineAddresses(f.name, line);
            if (addresses.empty()) continue;
            for (uint32_t address : addresses) {
                if (address <= 0xFFFF) b.addresses.push_back(uint16_t(address));
            }
            b.placedLine = line;
            if (line != asked) {
                b.message = "moved from line " + std::to_string(asked) + " to line " + std::to_string(line) +
                            ", the next line with code";
            }
            break;
        }
        if (b.placedLine == 0) b.message = "no code on line " + std::to_string(asked) + " or below it";
    }
}

void DapSession::PlacePoints() {
    if (!engine_) return;
    MachineGuard guard(*engine_);
    PointTable& table = debugger_->points();
    for (const auto& [pointId, clientId] : placedPoints_) table.Remove(pointId);
    placedPoints_.clear();
    // Each client breakpoint is a point of its own, with its own settings
    // and hits, even where several share an address. Gives the refusal.
    const auto place = [&](PointKind kind, uint16_t address, int clientId, const PointSettings& settings,
                           uint8_t access, const std::string& location) {
        std::vector<MessageBoxText> boxes;
        collectBoxes_ = &boxes;
        std::string refusal;
        const std::optional<int> id =
            table.Add(kind, address, location, settings, debugInfo_.get(), *this, &refusal, access);
        collectBoxes_ = nullptr;
        if (id) {
            placedPoints_[*id] = clientId;
            return std::string();
        }
        for (const MessageBoxText& box : boxes) refusal += (refusal.empty() ? "" : "; ") + box.caption + " " + box.text;
        for (char& c : refusal) c = c == '\n' ? ' ' : c;
        return refusal;
    };
    for (auto& [path, points] : sourceBreakpoints_) {
        for (SourceBreakpoint& b : points) {
            for (uint16_t address : b.addresses) {
                const std::string refusal = place(PointKind::Breakpoint, address, b.id, b.settings, kWatchAnyAccess,
                                                  BaseName(path) + ":" + std::to_string(b.placedLine));
                if (!refusal.empty()) {
                    b.message = refusal;
                    b.placedLine = 0;
                }
            }
        }
    }
    for (auto* points : {&instructionBreakpoints_, &functionBreakpoints_, &dataBreakpoints_}) {
        const PointKind kind = points == &dataBreakpoints_ ? PointKind::Watchpoint : PointKind::Breakpoint;
        for (AddressPoint& p : *points) {
            p.message = p.refusal;
            p.verified = false;
            if (!p.refusal.empty()) continue;
            const std::string location = p.name.empty() ? HexAddress(p.address) : p.name;
            const std::string refusal = place(kind, p.address, p.id, p.settings, p.access, location);
            p.verified = refusal.empty();
            p.message = p.verified ? p.moved : refusal;
        }
    }
}

PointSettings DapSession::ReadPointSettings(const json& asked) {
    PointSettings settings;
    const auto text = [&](const char* name) { return asked.contains(name) ? StringArg(asked, name) : std::string(); };
    settings.condition = text("condition");
    settings.hitCondition = text("hitCondition");
    settings.logMessage = text("logMessage");
    return settings;
}

json DapSession::ClientBreakpoint(int pointId) const {
    const auto placed = placedPoints_.find(pointId);
    if (placed == placedPoints_.end() || !debugger_) return nullptr;
    const DebugPoint* point = debugger_->points().Find(pointId);
    if (!point) return nullptr;
    const std::string hits = "hit " + std::to_string(point->hits) + (point->hits == 1 ? " time" : " times");
    for (const auto& [path, points] : sourceBreakpoints_) {
        for (const SourceBreakpoint& b : points) {
            if (b.id != placed->second) continue;
            json out = SourceBreakpointJson(path, b);
            out["message"] = b.message.empty() ? hits : b.message + "; " + hits;
            return out;
        }
    }
    for (const auto* points : {&instructionBreakpoints_, &functionBreakpoints_, &dataBreakpoints_}) {
        for (const AddressPoint& p : *points) {
            if (p.id != placed->second) continue;
            json out = AddressPointJson(p);
            out["message"] = hits;
            return out;
        }
    }
    return nullptr;
}

void DapSession::ResolveAfterLoad() {
    for (auto& [path, points] : sourceBreakpoints_) ResolveSourceBreakpoints(path, points);
    PlacePoints();
    for (const auto& [path, points] : sourceBreakpoints_) {
        for (const SourceBreakpoint& b : points) {
            AfterResponse([this, json = SourceBreakpointJson(path, b)] {
                SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", json}});
            });
        }
    }
}

json DapSession::SourceBreakpointJson(const std::string& path, const SourceBreakpoint& b) const {
    json out = {{"id", b.id}, {"verified", b.placedLine != 0}};
    if (b.placedLine != 0) {
        out["line"] = linesStartAt1_ ? b.placedLine : b.placedLine - 1;
        out["instructionReference"] = HexAddress(b.addresses.front());
    } else {
        out["line"] = b.line;
    }
    if (!b.message.empty()) out["message"] = b.message;
    const std::optional<uint32_t> file = FindFile(path);
    out["source"] = file ? SourceJson(*file) : json{{"path", path}, {"name", BaseName(path)}};
    return out;
}

json DapSession::AddressPointJson(const AddressPoint& p) {
    json out = {{"id", p.id}, {"verified", p.verified}, {"instructionReference", HexAddress(p.address)}};
    if (!p.message.empty()) out["message"] = p.message;
    return out;
}

json DapSession::SetBreakpoints(const json& a) {
    const json& source = Arg(a, "source");
    if (!source.is_object()) throw RequestError("'source' must be an object");
    const std::string path = source.contains("path") ? StringArg(source, "path") : StringArg(source, "name");
    std::vector<SourceBreakpoint> points;
    for (const json& asked : ArrayArg(a, "breakpoints")) {
        if (!asked.is_object()) throw RequestError("each breakpoint must be an object");
        const int64_t line = IntArg(asked, "line");
        if (line < 0 || line > 0xFFFFFF) throw RequestError("line " + std::to_string(line) + " is no line of a file");
        points.push_back({nextBreakpointId_++, uint32_t(line), 0, {}, {}, ReadPointSettings(asked)});
    }
    if (!points.empty() && debugInfo_ && debugInfo_->HasLines() && !FindFile(path)) {
        throw RequestError(BaseName(path) + " is no source file of the program " +
                           (launch_ ? BaseName(launch_->options.programs.back()) : std::string()));
    }
    ResolveSourceBreakpoints(path, points);
    if (points.empty()) {
        sourceBreakpoints_.erase(path);
    } else {
        sourceBreakpoints_[path] = points;
    }
    PlacePoints();
    json out = json::array();
    for (const SourceBreakpoint& b : sourceBreakpoints_[path]) out.push_back(SourceBreakpointJson(path, b));
    if (points.empty()) sourceBreakpoints_.erase(path);
    return {{"breakpoints", out}};
}

uint16_t DapSession::ReadAddressArgument(const json& a, const char* name) const {
    const std::string text = StringArg(a, name);
    const AddressReading reading = ReadProgramAddress(text, debugInfo_.get());
    if (reading.addresses.empty()) throw RequestError(reading.error);
    return reading.addresses.front();
}

int64_t DapSession::ReadOffsetAddress(const json& a, const char* name) const {
    // Only a sum inside $0000-$ffff means a byte; an offset beyond any such
    // sum is cut to one that still lands outside, so no number overflows.
    constexpr int64_t kFar = int64_t(1) << 32;
    const int64_t offset = std::clamp<int64_t>(IntArg(a, "offset", 0), -kFar, kFar);
    return int64_t(ReadAddressArgument(a, name)) + offset;
}

json DapSession::SetInstructionBreakpoints(const json& a) {
    std::vector<AddressPoint> points;
    // An entry that cannot be placed is answered unverified with its reason;
    // the others are set all the same.
    for (const json& asked : ArrayArg(a, "breakpoints")) {
        AddressPoint point{nextBreakpointId_++, 0, false, {}, {}, {}};
        try {
            if (!asked.is_object()) throw RequestError("each breakpoint must be an object");
            point.settings = ReadPointSettings(asked);
            const int64_t address = ReadOffsetAddress(asked, "instructionReference");
            if (address < 0 || address > 0xFFFF) throw RequestError("the breakpoint lies outside $0000-$ffff");
            point.address = uint16_t(address);
            if (engine_) {
                MachineGuard guard(*engine_);
                point.address = InstructionStartAt(engine_->machine(), debugInfo_.get(), point.address);
            }
            if (point.address != address) {
                point.moved = "moved to " + HexAddress(point.address) + ", the start of the instruction that holds " +
                              HexAddress(uint32_t(address));
            }
        } catch (const RequestError& refused) {
            point.refusal = refused.what();
        }
        points.push_back(point);
    }
    instructionBreakpoints_ = points;
    PlacePoints();
    json out = json::array();
    for (const AddressPoint& p : instructionBreakpoints_) out.push_back(AddressPointJson(p));
    return {{"breakpoints", out}};
}

std::optional<uint16_t> DapSession::VariableAddress(int64_t reference, const std::string& name) const {
    if (reference == kDataRef) {
        for (const DataSymbol& s : dataSymbols_) {
            if (s.name == name) return s.address;
        }
    } else if (reference == kIoRef && machine_) {
        // The board is the launch's choice and stays with the machine, so it
        // is read without holding the machine, as dataBreakpointInfo does
        // while the program runs, and with none loaded yet.
        for (const IoRegister& r : IoRegisters(machine_->board)) {
            if (r.name == name) return r.address;
        }
    } else if (reference >= kSymbolBytes && reference < kSymbolBytes + int64_t(dataSymbols_.size())) {
        const DataSymbol& s = dataSymbols_[std::size_t(reference - kSymbolBytes)];
        if (name.size() >= 2 && name[0] == '+') {
            const unsigned long offset = std::strtoul(name.c_str() + 1, nullptr, 16);
            if (offset < s.length) return uint16_t(s.address + offset);
        }
    }
    return std::nullopt;
}

json DapSession::DataBreakpointInfo(const json& a) {
    const std::string name = StringArg(a, "name");
    const int64_t reference = IntArg(a, "variablesReference", 0);
    std::optional<uint16_t> address;
    std::string refusal;
    if (reference == kRegistersRef || reference == kCcrRef) {
        refusal = "a register cannot be watched, only memory";
    } else if (reference != 0) {
        address = VariableAddress(reference, name);
        if (!address) refusal = "no variable " + name + " here";
    } else {
        const AddressReading reading = ReadProgramAddress(name, debugInfo_.get());
        if (!reading.addresses.empty()) {
            address = reading.addresses.front();
        } else {
            refusal = reading.error;
        }
    }
    if (!address) return {{"dataId", nullptr}, {"description", refusal}};
    return {{"dataId", HexAddress(*address)},
            {"description", "reads and writes of " + name + " at " + HexAddress(*address)},
            {"accessTypes", {"read", "write", "readWrite"}},
            {"canPersist", true}};
}

json DapSession::SetDataBreakpoints(const json& a) {
    std::vector<AddressPoint> points;
    for (const json& asked : ArrayArg(a, "breakpoints")) {
        AddressPoint point{nextBreakpointId_++, 0, false, {}, {}, {}};
        try {
            if (!asked.is_object()) throw RequestError("each data breakpoint must be an object");
            point.settings = ReadPointSettings(asked);
            point.address = ReadAddressArgument(asked, "dataId");
            const std::string access = asked.contains("accessType") ? StringArg(asked, "accessType") : "readWrite";
            if (access == "read") {
                point.access = kWatchRead;
            } else if (access == "write") {
                point.access = kWatchWrite;
            } else if (access != "readWrite") {
                throw RequestError("unknown accessType '" + access + "': it is read, write or readWrite");
            }
        } catch (const RequestError& refused) {
            point.refusal = refused.what();
        }
        points.push_back(point);
    }
    dataBreakpoints_ = points;
    PlacePoints();
    json out = json::array();
    for (const AddressPoint& p : dataBreakpoints_) out.push_back(AddressPointJson(p));
    return {{"breakpoints", out}};
}

json DapSession::SetFunctionBreakpoints(const json& a) {
    std::vector<AddressPoint> points;
    for (const json& asked : ArrayArg(a, "breakpoints")) {
        AddressPoint point{nextBreakpointId_++, 0, false, {}, {}, {}};
        try {
            if (!asked.is_object()) throw RequestError("each function breakpoint must be an object");
            point.settings = ReadPointSettings(asked);
            point.name = StringArg(asked, "name");
            const std::optional<uint32_t> address =
                debugInfo_ ? debugInfo_->AddressOf(point.name) : std::optional<uint32_t>();
            if (!address || *address > 0xFFFF) {
                throw RequestError(debugInfo_ ? "the program has no symbol '" + point.name + "'"
                                              : "the program has no symbols: launch its ELF file, or name it in "
                                                "\"symbols\"");
            }
            point.address = uint16_t(*address);
        } catch (const RequestError& refused) {
            point.refusal = refused.what();
        }
        points.push_back(point);
    }
    functionBreakpoints_ = points;
    PlacePoints();
    json out = json::array();
    for (const AddressPoint& p : functionBreakpoints_) out.push_back(AddressPointJson(p));
    return {{"breakpoints", out}};
}

json DapSession::BreakpointLocations(const json& a) {
    const json& source = Arg(a, "source");
    if (!source.is_object()) throw RequestError("'source' must be an object");
    const std::string path = source.contains("path") ? StringArg(source, "path") : StringArg(source, "name");
    const int64_t first = IntArg(a, "line");
    const int64_t last = std::min<int64_t>(IntArg(a, "endLine", first), first + 100000);
    json out = json::array();
    const std::optional<uint32_t> file = FindFile(path);
    if (!file || first < 0) return {{"breakpoints", out}};
    const std::string& name = debugInfo_->Files()[*file].name;
    const int64_t shift = linesStartAt1_ ? 0 : 1;
    for (int64_t line = first; line <= last; ++line) {
        if (!debugInfo_->LineAddresses(name, uint32_t(line + shift)).empty()) out.push_back({{"line", line}});
    }
    return {{"breakpoints", out}};
}

void DapSession::ApplyExceptionFilters() {
    if (!engine_ || !exceptionFilters_) return;
    MachineGuard guard(*engine_);
    ProtectionOptions& protections = engine_->machine().protections;
    for (const ExceptionFilter& f : kExceptionFilters) protections.*f.report = exceptionFilters_->contains(f.id);
}

json DapSession::SetExceptionBreakpoints(const json& a) {
    std::set<std::string> chosen;
    for (const json& filter : ArrayArg(a, "filters")) {
        if (!filter.is_string()) throw RequestError("each filter must be a text");
        const std::string id = filter.get<std::string>();
        const bool known = std::ranges::any_of(kExceptionFilters, [&](const ExceptionFilter& f) { return id == f.id; });
        if (!known) throw RequestError("unknown exception filter '" + id + "'");
        chosen.insert(id);
    }
    exceptionFilters_ = chosen;
    ApplyExceptionFilters();
    json out = json::array();
    for (std::size_t i = 0; i < chosen.size(); ++i) out.push_back({{"verified", true}});
    return {{"breakpoints", out}};
}

// ---------------------------------------------------------------------------
// What the program looks like

json DapSession::Threads(const json&) { return {{"threads", {{{"id", kThreadId}, {"name", "M68HC11"}}}}}; }

json DapSession::StackTrace(const json& a) {
    Engine& engine = RequireEngine();
    std::vector<uint16_t> addresses;
    {
        MachineGuard guard(engine);
        const Machine& m = engine.machine();
        if (culprit_) addresses.push_back(*culprit_);
        addresses.push_back(m.cpu.PC);
        for (const StackFrame& frame : ReadCallStack(m.memory, m.cpu.SP)) addresses.push_back(frame.callAddress);
    }
    const int64_t start = std::max<int64_t>(0, IntArg(a, "startFrame", 0));
    const int64_t levels = IntArg(a, "levels", 0);
    json frames = json::array();
    for (int64_t i = start; i < int64_t(addresses.size()) && (levels <= 0 || i - start < levels); ++i) {
        const uint16_t address = addresses[std::size_t(i)];
        std::string name = SymbolText(address, debugInfo_.get());
        if (name.empty()) name = HexAddress(address);
        if (culprit_ && i == 0) name += " (the instruction that stopped the run)";
        json frame = {{"id", i + 1},
                      {"name", name},
                      {"line", 0},
                      {"column", 0},
                      {"instructionPointerReference", HexAddress(address)}};
        if (debugInfo_) {
            if (const std::optional<SourcePosition> line = debugInfo_->LineAt(address)) {
                frame["source"] = SourceJson(line->file);
                frame["line"] = linesStartAt1_ ? line->line : line->line - 1;
                frame["column"] = columnsStartAt1_ ? 1 : 0;
            }
        }
        frames.push_back(std::move(frame));
    }
    return {{"stackFrames", frames}, {"totalFrames", addresses.size()}};
}

json DapSession::Scopes(const json&) {
    RequireEngine();
    json scopes = json::array();
    scopes.push_back({{"name", "Registers"},
                      {"presentationHint", "registers"},
                      {"variablesReference", kRegistersRef},
                      {"expensive", false}});
    if (!dataSymbols_.empty()) {
        scopes.push_back({{"name", "Data"}, {"variablesReference", kDataRef}, {"expensive", false}});
    }
    scopes.push_back({{"name", "I/O registers"}, {"variablesReference", kIoRef}, {"expensive", false}});
    return {{"scopes", scopes}};
}

json DapSession::Variables(const json& a) {
    Engine& engine = RequireEngine();
    const int64_t reference = IntArg(a, "variablesReference");
    MachineGuard guard(engine);
    const Machine& m = engine.machine();
    json out = json::array();
    const auto byteVariable = [&](const std::string& name, uint16_t address, const std::string& evaluateName) {
        return json{{"name", name},
                    {"value", ByteText(m, address)},
                    {"variablesReference", 0},
                    {"memoryReference", HexAddress(address)},
                    {"evaluateName", evaluateName}};
    };
    if (reference == kRegistersRef) {
        for (const RegisterValue& r : Registers(m.cpu)) {
            json v = {{"name", r.name},
                      {"value", RegisterText(r)},
                      {"evaluateName", r.name},
                      {"variablesReference", r.name == "CCR" ? kCcrRef : 0}};
            if (r.bits == 16) v["memoryReference"] = HexAddress(r.value);
            out.push_back(std::move(v));
        }
    } else if (reference == kCcrRef) {
        for (const RegisterValue& f : CcrFlags(m.cpu)) {
            out.push_back({{"name", f.name}, {"value", RegisterText(f)}, {"variablesReference", 0}});
        }
    } else if (reference == kDataRef) {
        for (std::size_t i = 0; i < dataSymbols_.size(); ++i) {
            const DataSymbol& s = dataSymbols_[i];
            std::string value = s.length == 2 ? WordText(m, s.address) : ByteText(m, s.address);
            if (s.length > 2) {
                value.clear();
                for (uint16_t k = 0; k < std::min<uint16_t>(s.length, 8); ++k) {
                    value += (k ? " " : "") + ByteText(m, uint16_t(s.address + k)).substr(0, 3);
                }
                if (s.length > 8) value += " ...";
            }
            out.push_back({{"name", s.name},
                           {"value", value},
                           {"memoryReference", HexAddress(s.address)},
                           {"evaluateName", s.length == 2 ? s.name + ":2" : s.name},
                           {"variablesReference", s.length > 1 ? kSymbolBytes + int64_t(i) : 0}});
        }
    } else if (reference == kIoRef) {
        for (const IoRegister& r : IoRegisters(m.board)) {
            json v = byteVariable(r.name, r.address, "[" + HexAddress(r.address) + "]");
            if (r.bytes == 2) {
                v["value"] = WordText(m, r.address);
                v["evaluateName"] = "[" + HexAddress(r.address) + "]:2";
            }
            out.push_back(std::move(v));
        }
    } else if (reference >= kSymbolBytes && reference < kSymbolBytes + int64_t(dataSymbols_.size())) {
        const DataSymbol& s = dataSymbols_[std::size_t(reference - kSymbolBytes)];
        for (uint16_t k = 0; k < s.length; ++k) {
            char name[8];
            std::snprintf(name, sizeof name, "+%x", k);
            char evaluateName[96];
            std::snprintf(evaluateName, sizeof evaluateName, "[%s+%x]", s.name.c_str(), k);
            out.push_back(byteVariable(name, uint16_t(s.address + k), evaluateName));
        }
    } else {
        throw RequestError("no variables with reference " + std::to_string(reference));
    }
    return {{"variables", out}};
}

json DapSession::SetVariable(const json& a) {
    Engine& engine = RequireEngine();
    const int64_t reference = IntArg(a, "variablesReference");
    const std::string name = StringArg(a, "name");
    const std::string text = StringArg(a, "value");
    MachineGuard guard(engine);
    Machine& m = engine.machine();
    const ::Evaluation value = ::Evaluate(m, debugInfo_.get(), text);
    if (!value.error.empty()) throw RequestError(value.error);
    std::optional<uint32_t> number = value.value;
    if (!number && value.address) number = *value.address;
    if (!number) throw RequestError("'" + text + "' is no value");
    if (reference == kRegistersRef || reference == kCcrRef) {
        const std::string refusal = WriteRegister(m.cpu, name, *number, reference == kCcrRef);
        if (!refusal.empty()) throw RequestError(refusal);
        const std::vector<RegisterValue> all = reference == kCcrRef ? CcrFlags(m.cpu) : Registers(m.cpu);
        for (const RegisterValue& r : all) {
            if (r.name.size() == name.size() &&
                std::equal(r.name.begin(), r.name.end(), name.begin(),
                           [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); })) {
                return {{"value", RegisterText(r)}};
            }
        }
        return nullptr;
    }
    const std::optional<uint16_t> address = VariableAddress(reference, name);
    if (!address) throw RequestError("no variable " + name + " to set");
    bool word = false;
    if (reference == kDataRef) {
        for (const DataSymbol& s : dataSymbols_) word |= s.name == name && s.length == 2;
    }
    if (*number > (word ? 0xFFFFu : 0xFFu))
        throw RequestError(word ? "a word takes 0 to $ffff" : "a byte takes 0 to $ff");
    const auto store = [&](uint16_t at, uint8_t byte) {
        m.memory.data[at] = byte;
        m.memory.attributes[at] |= ATTR_INIT;
    };
    if (word) {
        store(*address, uint8_t(*number >> 8));
        store(uint16_t(*address + 1), uint8_t(*number));
        return {{"value", WordText(m, *address)}};
    }
    store(*address, uint8_t(*number));
    return {{"value", ByteText(m, *address)}};
}

json DapSession::ReadMemory(const json& a) {
    Engine& engine = RequireEngine();
    const int64_t start = ReadOffsetAddress(a, "memoryReference");
    const int64_t count = IntArg(a, "count");
    if (count < 0) throw RequestError("'count' must not be negative");
    if (start < 0 || start > 0xFFFF)
        return {{"address", HexAddress(uint32_t(std::max<int64_t>(start, 0)))}, {"unreadableBytes", count}};
    const int64_t readable = std::min<int64_t>(count, int64_t(kMemorySize) - start);
    std::string bytes;
    {
        MachineGuard guard(engine);
        // The protocol marks no byte inside the range as unreadable: one
        // that holds nothing gives the image's byte, as before.
        const Machine& m = engine.machine();
        const Peeker peek(m);
        for (int64_t i = 0; i < readable; ++i) {
            const uint16_t at = uint16_t(start + i);
            bytes.push_back(char(peek.Byte(at).value_or(m.memory.data[at])));
        }
    }
    json out = {{"address", HexAddress(uint32_t(start))}, {"data", EncodeBase64(bytes)}};
    if (readable < count) out["unreadableBytes"] = count - readable;
    return out;
}

json DapSession::WriteMemory(const json& a) {
    Engine& engine = RequireEngine();
    const int64_t start = ReadOffsetAddress(a, "memoryReference");
    const std::optional<std::string> bytes = DecodeBase64(StringArg(a, "data"));
    if (!bytes) throw RequestError("'data' is no base64 text");
    if (start < 0 || start > 0xFFFF) throw RequestError("the address lies outside $0000-$ffff");
    const bool partial = BoolArg(a, "allowPartial", false);
    const int64_t fits = std::min<int64_t>(int64_t(bytes->size()), int64_t(kMemorySize) - start);
    if (fits < int64_t(bytes->size()) && !partial) throw RequestError("the bytes run past $ffff");
    {
        MachineGuard guard(engine);
        Machine& m = engine.machine();
        for (int64_t i = 0; i < fits; ++i) {
            m.memory.data[std::size_t(start + i)] = uint8_t((*bytes)[std::size_t(i)]);
            m.memory.attributes[std::size_t(start + i)] |= ATTR_INIT;
        }
    }
    return {{"bytesWritten", fits}};
}

json DapSession::Disassemble(const json& a) {
    Engine& engine = RequireEngine();
    const int64_t origin = ReadOffsetAddress(a, "memoryReference");
    const int64_t instructionOffset = IntArg(a, "instructionOffset", 0);
    const int64_t count = IntArg(a, "instructionCount");
    if (count < 0 || count > 0x10000) throw RequestError("'instructionCount' must be from 0 to 65536");
    const DebugInfo* info = debugInfo_.get();
    MachineGuard guard(engine);
    const Machine& m = engine.machine();
    // A statement the line table begins is an instruction for certain; the
    // walk back prefers those, then the shortest instruction that ends where
    // the next one begins.
    const auto startsStatement = [&](uint16_t address) {
        if (!info) return false;
        const std::optional<SourcePosition> line = info->LineAt(address);
        if (!line) return false;
        const std::vector<uint32_t> starts = info->LineAddresses(info->Files()[line->file].name, line->line);
        return std::ranges::find(starts, address) != starts.end();
    };
    int64_t address = origin;
    for (int64_t k = 0; k > instructionOffset && address > 0; --k) {
        std::optional<int64_t> previous;
        for (int length = 1; length <= 5 && address - length >= 0; ++length) {
            const auto at = uint16_t(address - length);
            if (InstructionLength(m, at) != length) continue;
            if (startsStatement(at)) {
                previous = at;
                break;
            }
            if (!previous) previous = at;
        }
        address = previous.value_or(address - 1);
    }
    for (int64_t k = 0; k < instructionOffset && address <= 0xFFFF; ++k)
        address += InstructionLength(m, uint16_t(address));
    json out = json::array();
    const TargetNamer names = [info](uint16_t target) { return SymbolText(target, info); };
    for (int64_t k = 0; k < count; ++k) {
        if (address < 0 || address > 0xFFFF) {
            out.push_back({{"address", HexAddress(uint32_t(std::clamp<int64_t>(address, 0, 0xFFFF)))},
                           {"instruction", "??"},
                           {"presentationHint", "invalid"}});
            ++address;
            continue;
        }
        const auto at = uint16_t(address);
        const int length = InstructionLength(m, at);
        std::string bytes;
        for (int i = 0; i < length; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", m.memory.data[uint16_t(at + i)]);
            if (i != 0) bytes += ' ';
            bytes += hex;
        }
        std::string text = DisassembleNamed(m, at, names);
        std::replace(text.begin(), text.end(), '\t', ' ');
        json row = {{"address", HexAddress(at)}, {"instruction", text}, {"instructionBytes", bytes}};
        if (info) {
            if (const std::optional<SymbolOffset> symbol = info->SymbolAt(at); symbol && symbol->offset == 0) {
                row["symbol"] = std::string(symbol->name);
            }
            if (const std::optional<SourcePosition> line = info->LineAt(at)) {
                row["location"] = SourceJson(line->file);
                row["line"] = linesStartAt1_ ? line->line : line->line - 1;
            }
        }
        out.push_back(std::move(row));
        address += length;
    }
    return {{"instructions", out}};
}

json DapSession::Evaluate(const json& a) {
    const std::string expression = StringArg(a, "expression");
    std::string_view text = expression;
    bool typed = false;
    if (text.starts_with('>')) {
        text.remove_prefix(1);
        typed = true;
    } else if (text == "sci" || text.starts_with("sci ")) {
        text.remove_prefix(std::min<std::size_t>(text.size(), 4));
        typed = true;
    }
    RequireEngine();
    if (typed) {
        // Typed as on the terminal: the line, then Return.
        terminal_->Type(std::string(text) + "\r");
        return {{"result", ""}, {"variablesReference", 0}};
    }
    const ::Evaluation result = debugger_->Evaluate(text, debugInfo_.get());
    if (!result.error.empty()) throw RequestError(result.error);
    json out = {{"result", result.result}, {"variablesReference", 0}};
    if (result.address) out["memoryReference"] = HexAddress(*result.address);
    return out;
}

json DapSession::Completions(const json& a) {
    const std::string text = StringArg(a, "text");
    const int64_t column = IntArg(a, "column");
    const int64_t first = columnsStartAt1_ ? 1 : 0;
    const int64_t cursor = std::clamp<int64_t>(column, first, int64_t(text.size()) + first) - first;
    int64_t begin = cursor;
    const auto isNameChar = [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '.'; };
    while (begin > 0 && isNameChar(text[std::size_t(begin - 1)])) --begin;
    const std::string word = text.substr(std::size_t(begin), std::size_t(cursor - begin));
    json targets = json::array();
    if (debugInfo_) {
        for (const ProgramSymbol& s : debugInfo_->Symbols()) {
            if (!s.name.starts_with(word)) continue;
            targets.push_back({{"label", s.name},
                               {"type", s.absolute ? "constant" : "variable"},
                               {"start", begin + first},
                               {"length", cursor - begin}});
        }
    }
    return {{"targets", targets}};
}

// ---------------------------------------------------------------------------

int RunDebugAdapter(std::optional<uint16_t> port, RunnerArgumentReader readArguments) {
    // A client that goes away must end the session, not the process by a
    // signal in the middle of a write.
    signal(SIGPIPE, SIG_IGN);
    if (!port) {
        Connection connection(STDIN_FILENO, STDOUT_FILENO);
        DapSession session(connection, std::move(readArguments));
        session.Serve();
        return 0;
    }
    std::string error;
    const std::optional<int> client = AcceptOnLoopback(
        *port,
        [](uint16_t listening) {
            std::fprintf(stderr, "zentrel-dap: listening on 127.0.0.1:%u\n", unsigned(listening));
            std::fflush(stderr);
        },
        error);
    if (!client) {
        std::fprintf(stderr, "zentrel-dap: %s\n", error.c_str());
        return 1;
    }
    {
        Connection connection(*client, *client);
        DapSession session(connection, std::move(readArguments));
        session.Serve();
    }
    close(*client);
    return 0;
}
