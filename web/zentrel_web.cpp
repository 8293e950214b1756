// The page's machine: one teaching board or EVB, the assembler and the
// debugger, for the Web Worker that owns them. The browser has no threads
// here, so every run, step over and step out is a course the worker drives
// in budgets of steps through Debugger::Advance, looking at its messages
// (Stop, typed input, a key) between two budgets.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "board/board.h"
#include "core/history.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "run/course.h"
#include "run/debugger.h"
#include "run/engine.h"
#include "run/evaluate.h"
#include "run/headless_host.h"
#include "run/peek.h"
#include "run/program_loader.h"
#include "run/stop_hint.h"
#include "run/stop_report.h"

using emscripten::val;

namespace {

// The history a page keeps for going back: enough for minutes of stepping
// and seconds of running, without the browser's memory growing far.
constexpr size_t kPageHistoryBytes = size_t(16) << 20;

// The page's SCI terminal: what the program sends waits here for the next
// look of the page; what the user types waits for the program.
class PageSci final : public SciPort {
public:
    void SciSend(uint8_t byte) override { output_.push_back(char(byte)); }
    bool SciInputPending() override { return !input_.empty(); }
    uint8_t SciTakeInput() override {
        if (input_.empty()) return 0;
        const uint8_t byte = input_.front();
        input_.pop_front();
        return byte;
    }
    void SciReturnInput(uint8_t byte) override { input_.push_front(byte); }
    bool SciBellPauses() const override { return false; }
    std::optional<uint8_t> SciPeekInput() override {
        if (input_.empty()) return std::nullopt;
        return input_.front();
    }

    void Type(const std::string& bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
    std::string TakeOutput() { return std::exchange(output_, {}); }
    size_t Waiting() const { return input_.size(); }
    void DropInput() { input_.clear(); }

private:
    std::string output_;
    std::deque<uint8_t> input_;
};

// Boxes become lines the page shows; there are no windows to refresh and
// nothing is posted, since nothing runs but on the worker's one thread.
class PageHost final : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { messages_.push_back(FormatBoxLine(box)); }
    void PostToUi(std::function<void()> task) override { task(); }
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}

    std::vector<std::string> TakeMessages() { return std::exchange(messages_, {}); }

private:
    std::vector<std::string> messages_;
};

val StringArray(const std::vector<std::string>& lines) {
    val out = val::array();
    for (const std::string& line : lines) out.call<void>("push", line);
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

class WebMachine {
public:
    WebMachine() : debugger_(machine_, host_, sync_) {
        machine_.sci = &sci_;
        PowerOn(machine_, memory_);
        debugger_.engine().SetRecording(true, kPageHistoryBytes);
    }
    ~WebMachine() { debugger_.Shutdown(); }
    WebMachine(const WebMachine&) = delete;
    WebMachine& operator=(const WebMachine&) = delete;

    // "teach" or "evb": powers the chosen board on; the program must be
    // assembled or loaded again.
    void SetBoard(const std::string& name) {
        if (course_) EndCourse();
        ChooseBoard(machine_, name == "evb" ? BoardKind::Evb : BoardKind::Teach);
        PowerOn(machine_, memory_);
        info_.reset();
        sci_.DropInput();
        debugger_.NewProgram();
        debugger_.engine().SetRecording(true, kPageHistoryBytes);
    }

    // Assembles the source and, when it has no errors, loads it in place of
    // the last program and resets. The messages come with their lines.
    val Assemble(const std::string& source) {
        const AsmResult result = ::Assemble(kSourceName, source);
        val out = val::object();
        val diagnostics = val::array();
        for (const AsmDiagnostic& d : result.diagnostics) {
            val item = val::object();
            item.set("line", d.line);
            item.set("column", d.column);
            item.set("severity", d.severity == AsmSeverity::Error ? "error" : "warning");
            item.set("message", d.message);
            item.set("main", d.file == kSourceName || d.file.empty());
            diagnostics.call<void>("push", item);
        }
        out.set("diagnostics", diagnostics);
        out.set("text", FormatDiagnostics(result));
        out.set("errors", result.errors);
        out.set("warnings", result.warnings);
        out.set("bytes", result.ByteCount());
        if (result.errors != 0) {
            out.set("loaded", false);
            return out;
        }
        const bool loaded = Load(kSourceName, Bytes(source));
        out.set("loaded", loaded);
        out.set("messages", StringArray(host_.TakeMessages()));
        return out;
    }

    // A file an INCLUDE line of the source names (an example's parts), put
    // beside the source; only a path inside the source's folder.
    bool AddFile(const std::string& path, const std::string& text) {
        const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
        if (path.empty() || file.is_absolute() || *file.begin() == "..") return false;
        std::error_code error;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        return bool(out);
    }

    // An S-record file's text, loaded as the desktop's Load does.
    val LoadSRecords(const std::string& text) {
        val out = val::object();
        out.set("loaded", Load("program.s19", Bytes(text)));
        out.set("messages", StringArray(host_.TakeMessages()));
        return out;
    }

    void Reset() {
        if (course_) EndCourse();
        debugger_.engine().ResetSequence();
        debugger_.NewProgram();
    }

    // The addresses where a statement of the source's line begins.
    val LineAddresses(uint32_t line) const {
        val out = val::array();
        if (info_) {
            for (uint32_t address : info_->LineAddresses(kSourceName, line)) out.call<void>("push", address);
        }
        return out;
    }

    // Sets or clears the breakpoints of a line; gives whether it has one now.
    bool SetLineBreakpoint(uint32_t line, bool on) {
        if (!info_) return false;
        bool set = false;
        MachineGuard guard(debugger_.engine());
        for (uint32_t address : info_->LineAddresses(kSourceName, line)) {
            if (!on) {
                debugger_.points().RemoveAt(PointKind::Breakpoint, uint16_t(address));
                continue;
            }
            const std::string location = std::string(kSourceName) + ":" + std::to_string(line);
            set = debugger_.points().Add(PointKind::Breakpoint, uint16_t(address), location, host_).has_value() || set;
        }
        host_.TakeMessages();
        return set;
    }

    void ClearBreakpoints() {
        MachineGuard guard(debugger_.engine());
        debugger_.points().Clear(PointKind::Breakpoint);
    }

    // A course begins: "run", "over" or "out". advance() drives it.
    void Begin(const std::string& kind) {
        if (kind == "over") {
            course_ = MakeStepOverCourse();
        } else if (kind == "out") {
            course_ = MakeStepOutCourse();
        } else {
            course_ = std::make_unique<RunCourse>();
        }
    }
    bool Running() const { return course_ != nullptr; }

    // At most budget steps of the course begun; its stop report once it
    // has ended, null while it goes on.
    val Advance(double budget) {
        if (!course_) return val::null();
        std::optional<StopReport> report = debugger_.Advance(*course_, uint64_t(budget));
        if (!report) return val::null();
        course_.reset();
        return Report(*report);
    }

    // Stop: the course ends after the step it is at.
    val Stop() {
        if (!course_) return val::null();
        return Report(EndCourse());
    }

    val StepInto() {
        std::optional<StopReport> report = debugger_.StepInto();
        host_.TakeMessages();
        if (!report) return val::null();
        return Report(*report);
    }

    val StepBack(bool all) {
        const Engine::GoneBack gone = all ? debugger_.ReverseRun() : debugger_.StepBack(1);
        val out = val::object();
        out.set("steps", double(gone.steps));
        const char* why = "count";
        switch (gone.stop) {
            case Engine::BackStop::Count: why = "count"; break;
            case Engine::BackStop::Beginning: why = "beginning"; break;
            case Engine::BackStop::Breakpoint: why = "breakpoint"; break;
            case Engine::BackStop::Watchpoint: why = "watchpoint"; break;
            case Engine::BackStop::Running: why = "running"; break;
        }
        out.set("stop", why);
        out.set("address", gone.address);
        host_.TakeMessages();
        return out;
    }

    // The registers, the flags, the clocks and where the program stands.
    val State() {
        MachineGuard guard(debugger_.engine());
        const CpuState& c = machine_.cpu;
        val out = val::object();
        out.set("A", c.GetA());
        out.set("B", c.GetB());
        out.set("X", c.X);
        out.set("Y", c.Y);
        out.set("SP", c.SP);
        out.set("PC", c.PC);
        val flags = val::object();
        flags.set("S", c.flagS);
        flags.set("X", c.flagX);
        flags.set("H", c.flagH);
        flags.set("I", c.flagI);
        flags.set("N", c.flagN);
        flags.set("Z", c.flagZ);
        flags.set("V", c.flagV);
        flags.set("C", c.flagC);
        out.set("flags", flags);
        out.set("eClocks", double(debugger_.engine().EClocks().eClocks));
        out.set("stepsBack", double(debugger_.engine().StepsBack()));
        out.set("board", machine_.board == BoardKind::Evb ? "evb" : "teach");
        std::optional<SourcePosition> line;
        if (info_) line = info_->LineAt(c.PC);
        out.set("line", line ? val(line->line) : val::null());
        out.set("waiting", double(sci_.Waiting()));
        return out;
    }

    // A register or a flag as the register view edits it: "A", "B", "X",
    // "Y", "SP", "PC", or a flag's letter after "flag".
    bool SetRegister(const std::string& name, uint32_t value) {
        MachineGuard guard(debugger_.engine());
        CpuState& c = machine_.cpu;
        const uint16_t v = uint16_t(value);
        if (name == "A") {
            c.SetA(uint8_t(v));
        } else if (name == "B") {
            c.SetB(uint8_t(v));
        } else if (name == "X") {
            c.X = v;
        } else if (name == "Y") {
            c.Y = v;
        } else if (name == "SP") {
            c.SP = v;
        } else if (name == "PC") {
            c.PC = v;
        } else if (name.size() == 5 && name.starts_with("flag")) {
            bool* flag = nullptr;
            switch (name[4]) {
                case 'S': flag = &c.flagS; break;
                case 'X': flag = &c.flagX; break;
                case 'H': flag = &c.flagH; break;
                case 'I': flag = &c.flagI; break;
                case 'N': flag = &c.flagN; break;
                case 'Z': flag = &c.flagZ; break;
                case 'V': flag = &c.flagV; break;
                case 'C': flag = &c.flagC; break;
                default: return false;
            }
            *flag = v != 0;
        } else {
            return false;
        }
        return true;
    }

    // count bytes from start as a memory view shows them: a number, or null
    // for a byte that holds nothing yet. Read without disturbing anything.
    val Memory(uint32_t start, uint32_t count) {
        MachineGuard guard(debugger_.engine());
        const Peeker peek(machine_);
        val out = val::array();
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<uint8_t> byte = peek.Byte(uint16_t(start + i));
            out.call<void>("push", byte ? val(*byte) : val::null());
        }
        return out;
    }

    // The teaching board's panel, ten lines of twenty characters.
    std::string Lcd() {
        MachineGuard guard(debugger_.engine());
        return LcdText(machine_, "\n");
    }

    // A key of the keypad goes down (its code) or comes up (0), with the
    // IRQ the keypad raises either way.
    void Key(uint32_t code) {
        machine_.io.keyCode.store(uint16_t(code));
        machine_.io.irqPending.store(true);
    }

    // Whether the keypad's keys reach the program through IRQ, as the
    // desktop's Setup, Hardware, Keypad wires it; off, a key only latches
    // its code at $1100-$1101 for a program that polls.
    void SetKeypadIrq(bool on) { machine_.hardware.INTsource = on; }

    // The EVB's ports as their pins stand, and its A/D inputs.
    val Ports() {
        MachineGuard guard(debugger_.engine());
        const PortLevels levels = BoardPortLevels(machine_);
        val out = val::object();
        out.set("A", levels.a);
        out.set("B", levels.b);
        out.set("C", levels.c);
        out.set("D", levels.d);
        out.set("E", levels.e);
        val adc = val::array();
        for (uint8_t input : machine_.hardware.adcInputs) adc.call<void>("push", input);
        out.set("adc", adc);
        return out;
    }

    void SetAnalog(int channel, uint32_t value) {
        if (channel < 0 || channel > 7) return;
        MachineGuard guard(debugger_.engine());
        machine_.hardware.adcInputs[channel] = uint8_t(value);
        if (machine_.board == BoardKind::Evb) SetAnalogInput(machine_, channel, uint8_t(value));
    }

    void Type(const std::string& bytes) { sci_.Type(bytes); }
    std::string TakeOutput() { return sci_.TakeOutput(); }

    // Off for the benchmark page, which measures the machine alone.
    void SetRecording(bool on) { debugger_.engine().SetRecording(on, kPageHistoryBytes); }

    // Steps executed by the last course, for the benchmark page.
    double StepsExecuted() { return double(debugger_.engine().StepsExecuted()); }

private:
    static constexpr const char* kSourceName = "program.asm";

    bool Load(const std::string& name, const std::vector<uint8_t>& bytes) {
        if (course_) EndCourse();
        ProgramLoad load;
        const bool loaded = LoadProgramBytes(machine_, host_, name, bytes, "", &load, LoadMode::Replace);
        if (!load.problem.empty()) host_.ShowMessageBox({load.problem, "", BoxIcon::Error});
        if (!loaded) return false;
        info_ = load.debugInfo;
        debugger_.engine().ResetSequence();
        debugger_.NewProgram();
        {
            // The breakpoints of the last program go with it: the page sets
            // its gutter's again.
            MachineGuard guard(debugger_.engine());
            debugger_.points().Clear(PointKind::Breakpoint);
            debugger_.points().Clear(PointKind::Watchpoint);
        }
        return true;
    }

    // Stops the course going on and ends it as a Stop does, so the engine's
    // counts and the recording close where it stood.
    StopReport EndCourse() {
        debugger_.Stop();
        std::optional<StopReport> report;
        while (!(report = debugger_.Advance(*course_, 1))) {
        }
        course_.reset();
        return *report;
    }

    val Report(const StopReport& report) {
        MachineGuard guard(debugger_.engine());
        val out = val::object();
        out.set("status", report.status);
        out.set("reachedTarget", report.reachedTarget);
        out.set("address", report.address);
        std::vector<std::string> boxes;
        for (const MessageBoxText& box : StopReportBoxes(report)) boxes.push_back(FormatBoxLine(box));
        out.set("boxes", StringArray(boxes));
        out.set("where", StringArray(StopPlaceLines(report, machine_.cpu.PC, info_.get())));
        out.set("hint", StopHint(report, machine_, info_.get()));
        out.set("note", DataAddressNote(report, info_.get()));
        out.set("steps", double(debugger_.engine().StepsExecuted()));
        return out;
    }

    Machine machine_;
    PageSci sci_;
    PageHost host_;
    SyncEvent sync_;
    MemoryConfig memory_;
    Debugger debugger_;
    std::unique_ptr<Course> course_;
    std::shared_ptr<const DebugInfo> info_;
};

EMSCRIPTEN_BINDINGS(zentrel) {
    emscripten::class_<WebMachine>("Machine")
        .constructor<>()
        .function("setBoard", &WebMachine::SetBoard)
        .function("assemble", &WebMachine::Assemble)
        .function("addFile", &WebMachine::AddFile)
        .function("loadSRecords", &WebMachine::LoadSRecords)
        .function("reset", &WebMachine::Reset)
        .function("lineAddresses", &WebMachine::LineAddresses)
        .function("setLineBreakpoint", &WebMachine::SetLineBreakpoint)
        .function("clearBreakpoints", &WebMachine::ClearBreakpoints)
        .function("begin", &WebMachine::Begin)
        .function("running", &WebMachine::Running)
        .function("advance", &WebMachine::Advance)
        .function("stop", &WebMachine::Stop)
        .function("stepInto", &WebMachine::StepInto)
        .function("stepBack", &WebMachine::StepBack)
        .function("state", &WebMachine::State)
        .function("setRegister", &WebMachine::SetRegister)
        .function("memory", &WebMachine::Memory)
        .function("lcd", &WebMachine::Lcd)
        .function("key", &WebMachine::Key)
        .function("setKeypadIrq", &WebMachine::SetKeypadIrq)
        .function("ports", &WebMachine::Ports)
        .function("setAnalog", &WebMachine::SetAnalog)
        .function("type", &WebMachine::Type)
        .function("takeOutput", &WebMachine::TakeOutput)
        .function("setRecording", &WebMachine::SetRecording)
        .function("stepsExecuted", &WebMachine::StepsExecuted);
}
