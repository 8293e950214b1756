// One debugging session of the Debug Adapter Protocol: a client's requests
// read from a connection and answered, the program run on the same engine
// as the desktop program, and what happens meanwhile sent back as events.
//
// One thread, the session's, plays the part the user interface plays on
// the desktop: it answers every request, runs every task the engine posts
// and writes every message. A second thread only reads the connection and
// queues what it read, so a request arriving while the program runs is
// answered at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dap/connection.h"
#include "dap/dap_terminal.h"
#include "dap/inspect.h"
#include "run/debugger.h"
#include "run/engine.h"
#include "run/headless_runner.h"
#include "run/point_table.h"
#include "run/ui_task_queue.h"

class DebugInfo;

// Reads the runner's command-line arguments (the program last) into its
// options; the adapter's launch arguments are turned into those, so a
// launch takes what the runner takes and is refused in the same words.
using RunnerArgumentReader =
    std::function<bool(const std::vector<std::string>& args, RunnerOptions& options, std::string& error)>;

class DapSession final : private EngineHost {
public:
    DapSession(Connection& connection, RunnerArgumentReader readArguments);
    ~DapSession() override;
    DapSession(const DapSession&) = delete;
    DapSession& operator=(const DapSession&) = delete;

    // Serves the client until it disconnects or the connection drops.
    void Serve();
    // The name of every request the adapter answers.
    static std::vector<std::string> Commands();

private:
    struct SourceBreakpoint {
        int id = 0;
        uint32_t line = 0;        // as asked, in the client's numbering
        uint32_t placedLine = 0;  // where it was put, 0 when refused
        std::vector<uint16_t> addresses;
        std::string message;
        PointSettings settings = {};  // condition, hitCondition, logMessage
    };
    struct AddressPoint {
        int id = 0;
        uint16_t address = 0;
        bool verified = false;
        std::string message;
        // The entry itself could not be read (no address, out of range): it
        // is answered unverified and placed nowhere.
        std::string refusal;
        // Why an instruction breakpoint stands elsewhere than asked.
        std::string moved;
        uint8_t access = kWatchAnyAccess;  // a data breakpoint's accessType
        PointSettings settings = {};
        std::string name = {};  // a function breakpoint's symbol, a data breakpoint's dataId
    };
    struct LaunchSettings {
        RunnerOptions options;
        std::string symbolsFile;
        bool stopOnEntry = false;
        nlohmann::json arguments;
    };
    using Handler = nlohmann::json (DapSession::*)(const nlohmann::json& arguments);

    // EngineHost
    void ShowMessageBox(const MessageBoxText& box) override;
    void PostToUi(std::function<void()> task) override;
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
    void RunStopped(const StopReport& report) override;

    // An event a request gives rise to, sent right after its response and
    // before the next request is taken, and not at all when the request is
    // refused. Nothing a request leaves to be told waits in the queue, where
    // a terminate, a disconnect, a restart or a new launch could come before
    // it; the engine's own calls into the session die with its Shutdown.
    void AfterResponse(std::function<void()> send);
    void ReadConnection();
    void HandleMessage(const nlohmann::json& message);
    void Send(nlohmann::json message);
    void SendEvent(const std::string& event, nlohmann::json body = nlohmann::json::object());
    void Output(const std::string& category, const std::string& text);
    void FlushSci();
    void Stopped(const std::string& reason, const std::string& description, const std::string& text,
                 std::vector<int> hitIds = {});

    // Requests.
    nlohmann::json Initialize(const nlohmann::json& a);
    nlohmann::json Launch(const nlohmann::json& a);
    nlohmann::json ConfigurationDone(const nlohmann::json& a);
    nlohmann::json Disconnect(const nlohmann::json& a);
    nlohmann::json Terminate(const nlohmann::json& a);
    nlohmann::json Restart(const nlohmann::json& a);
    nlohmann::json SetBreakpoints(const nlohmann::json& a);
    nlohmann::json SetInstructionBreakpoints(const nlohmann::json& a);
    nlohmann::json DataBreakpointInfo(const nlohmann::json& a);
    nlohmann::json SetDataBreakpoints(const nlohmann::json& a);
    nlohmann::json SetFunctionBreakpoints(const nlohmann::json& a);
    nlohmann::json BreakpointLocations(const nlohmann::json& a);
    // The client's condition, hitCondition and logMessage of a breakpoint.
    static PointSettings ReadPointSettings(const nlohmann::json& asked);
    // The client's breakpoint a point of the table stands for, as the
    // protocol shows it, with its hits in the message; null for none.
    nlohmann::json ClientBreakpoint(int pointId) const;
    nlohmann::json SetExceptionBreakpoints(const nlohmann::json& a);
    nlohmann::json Continue(const nlohmann::json& a);
    nlohmann::json Next(const nlohmann::json& a);
    nlohmann::json StepIn(const nlohmann::json& a);
    nlohmann::json StepOut(const nlohmann::json& a);
    nlohmann::json StepBack(const nlohmann::json& a);
    nlohmann::json ReverseContinue(const nlohmann::json& a);
    nlohmann::json Pause(const nlohmann::json& a);
    nlohmann::json Threads(const nlohmann::json& a);
    nlohmann::json StackTrace(const nlohmann::json& a);
    nlohmann::json Scopes(const nlohmann::json& a);
    nlohmann::json Variables(const nlohmann::json& a);
    nlohmann::json SetVariable(const nlohmann::json& a);
    nlohmann::json ReadMemory(const nlohmann::json& a);
    nlohmann::json WriteMemory(const nlohmann::json& a);
    nlohmann::json Disassemble(const nlohmann::json& a);
    nlohmann::json Evaluate(const nlohmann::json& a);
    nlohmann::json Completions(const nlohmann::json& a);

    static const std::map<std::string, Handler>& Handlers();
    nlohmann::json Capabilities() const;
    LaunchSettings ReadLaunch(const nlohmann::json& a);
    // Loads the program on a fresh machine, with a new engine; throws the
    // reason when it does not load.
    void LoadProgram(const LaunchSettings& settings);
    void StartProgram();
    void EndProgram();
    Engine& RequireEngine();
    // Refused while the program runs.
    Debugger& RequireStopped(const char* what);
    void StartOperation(const char* what, bool (Debugger::*operation)());

    // Breakpoints: placed afresh in the attribute map from the lists below.
    void ResolveSourceBreakpoints(const std::string& path, std::vector<SourceBreakpoint>& points);
    void PlacePoints();
    void ResolveAfterLoad();
    void ApplyExceptionFilters();
    void ReportStop(StopReport report);
    // The stopped event after going back: where it got to, and why it stopped there.
    void ReportGoneBack(const Engine::GoneBack& gone);
    std::optional<uint16_t> VariableAddress(int64_t reference, const std::string& name) const;
    nlohmann::json SourceBreakpointJson(const std::string& path, const SourceBreakpoint& b) const;
    static nlohmann::json AddressPointJson(const AddressPoint& p);
    std::optional<uint32_t> FindFile(const std::string& path) const;
    nlohmann::json SourceJson(uint32_t file) const;
    uint16_t ReadAddressArgument(const nlohmann::json& a, const char* name) const;
    // The address argument plus the "offset" beside it, which may fall outside memory.
    int64_t ReadOffsetAddress(const nlohmann::json& a, const char* name) const;

    Connection& connection_;
    RunnerArgumentReader readArguments_;
    UiTaskQueue tasks_;
    std::mutex writeMutex_;
    bool done_ = false;
    std::vector<std::function<void()>> afterResponse_;  // the request's being answered
    int nextSeq_ = 1;

    bool initialized_ = false;
    bool linesStartAt1_ = true;
    bool columnsStartAt1_ = true;
    bool configured_ = false;
    std::optional<LaunchSettings> launch_;
    std::unique_ptr<Machine> machine_;
    std::shared_ptr<const DebugInfo> debugInfo_;
    SyncEvent syncEvent_;
    std::unique_ptr<DapTerminal> terminal_;
    std::unique_ptr<Debugger> debugger_;
    Engine* engine_ = nullptr;  // the debugger's, while there is one
    std::chrono::steady_clock::time_point nextSyncTick_;

    // Boxes the engine shows while this is set are kept here, not shown.
    std::vector<MessageBoxText>* collectBoxes_ = nullptr;
    // The boxes of the last stop: its stopped event has said them already.
    std::deque<MessageBoxText> reportedBoxes_;
    bool pauseRequested_ = false;
    // The instruction that made the last stop, when the run stands after it.
    std::optional<uint16_t> culprit_;

    int nextBreakpointId_ = 1;
    std::map<std::string, std::vector<SourceBreakpoint>> sourceBreakpoints_;
    std::vector<AddressPoint> instructionBreakpoints_;
    std::vector<AddressPoint> dataBreakpoints_;
    std::vector<AddressPoint> functionBreakpoints_;
    // The debugger's points this session placed, each with the id of the
    // client's breakpoint it stands for.
    std::map<int, int> placedPoints_;
    std::optional<std::set<std::string>> exceptionFilters_;  // as last set; the launch's protections until then
    std::vector<DataSymbol> dataSymbols_;
};

// The whole adapter over standard input and output, or, with a port, over
// one connection accepted on 127.0.0.1. Gives the exit status.
int RunDebugAdapter(std::optional<uint16_t> port, RunnerArgumentReader readArguments);
