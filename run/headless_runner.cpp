#include "run/headless_runner.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/board.h"
#include "debuginfo/where.h"
#include "run/debugger.h"
#include "run/eeprom_file.h"
#include "run/engine.h"
#include "run/host_port.h"
#include "run/memory_dump.h"
#include "run/pin_file.h"
#include "run/pin_log.h"
#include "run/point_text.h"
#include "run/points.h"
#include "run/program_address.h"
#include "run/program_loader.h"
#include "run/runner_trace.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "run/stdio_terminal.h"
#include "run/stop_hint.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the user-interface thread looks at the machine: the E-clock
// total for the statistics, and Ctrl+C. The cycle limit is the worker's own.
constexpr auto kCheckInterval = 20ms;

// The 50 ms real-time tick that paces a run to the E-clock rate. Like a
// window timer it never delivers a burst to make up for a late tick.
class SyncTicker {
public:
    explicit SyncTicker(Engine& engine) : engine_(engine), thread_([this] { Tick(); }) {}

    ~SyncTicker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    static constexpr auto kTick = std::chrono::milliseconds(kSyncTickMs);

    void Tick() {
        std::unique_lock lock(mutex_);
        Clock::time_point next = Clock::now() + kTick;
        while (!stopped_.wait_until(lock, next, [this] { return stop_; })) {
            engine_.SyncTick();
            next += kTick;
            if (const Clock::time_point now = Clock::now(); next <= now) next = now + kTick;
        }
    }

    Engine& engine_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts at once and uses everything above
};

// EClockTicks is 32 bits wide and wraps after a few minutes of simulated
// time; sampled far more often than that, its steps add up to the total.

void PrintStats(const RunOutcome& outcome, const RunnerTrace* trace) {
    const double seconds = outcome.seconds > 0 ? outcome.seconds : 0.0;
    const double clocksPerSecond = seconds > 0 ? double(outcome.eClocks) / seconds : 0.0;
    const double instructionsPerSecond = seconds > 0 ? double(outcome.instructions) / seconds : 0.0;
    std::fprintf(stderr,
                 "Instructions: %llu, E clocks: %llu, host seconds: %.3f, million instructions per second: %.1f, "
                 "million E clocks per second: %.1f\n",
                 static_cast<unsigned long long>(outcome.instructions),
                 static_cast<unsigned long long>(outcome.eClocks), seconds, instructionsPerSecond / 1e6,
                 clocksPerSecond / 1e6);
    if (trace) {
        const double lines = outcome.seconds > 0 ? double(trace->lines()) / outcome.seconds : 0.0;
        std::fprintf(stderr, "Trace lines: %llu, lines per second: %.0f\n",
                     static_cast<unsigned long long>(trace->lines()), lines);
    }
}

// The pins, and the EEPROM bytes the run changed (CONFIG's cell by its
// register address), against the contents the run started with.
void PrintPins(Machine& m, const evb::EepromImage& eepromAtStart) {
    // The ports on one line, the shift register's outputs on their own.
    const std::vector<NamedPinLevel> pins = DumpedPinLevels(m);
    for (size_t i = 0; i < pins.size(); ++i) {
        const char* after = i + 1 == pins.size() || pins[i + 1].name == "595" ? "\n" : " ";
        std::fprintf(stderr, "%.*s=%02x%s", int(pins[i].name.size()), pins[i].name.data(), unsigned(pins[i].level),
                     after);
    }
    const evb::EepromImage now = evb::TakeEeprom(m);
    std::string changed;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == eepromAtStart[i]) continue;
        const unsigned address = i < evb::kEepromSize ? evb::kEepromBase + i : evb::kConfigAddress;
        char text[16];
        std::snprintf(text, sizeof text, " %04x=%02x", address, unsigned(now[i]));
        changed += text;
    }
    std::fprintf(stderr, "EEPROM%s\n", changed.empty() ? " unchanged" : changed.c_str());
}

// An option of the EVB's given for the teaching board: named on the command
// line, or the board a recalled snapshot brings.
void SayNeedsEvb(const RunnerOptions& options, const char* option) {
    if (options.recallFile.empty()) {
        std::fprintf(stderr, "zentrel-run: %s needs --board evb\n", option);
    } else {
        std::fprintf(stderr, "zentrel-run: %s needs an EVB snapshot, %s is of the teaching board\n", option,
                     options.recallFile.c_str());
    }
}

}  // namespace

std::vector<NamedPinLevel> DumpedPinLevels(const Machine& m) {
    const PortLevels p = BoardPortLevels(m);
    std::vector<NamedPinLevel> pins = {{kDumpedPinNames[0], p.a},
                                       {kDumpedPinNames[1], p.b},
                                       {kDumpedPinNames[2], p.c},
                                       {kDumpedPinNames[3], p.d},
                                       {kDumpedPinNames[4], p.e}};
    if (m.evb.spiDevice == SpiDevice::ShiftRegister595)
        pins.push_back({kDumpedPinNames[5], SpiShiftRegisterOutputs(m)});
    return pins;
}

void ApplyRunnerOptions(Machine& m, const RunnerOptions& options) {
    m.hardware.COPrate = options.copRate;
    m.hardware.SCIrate = options.sciRate;
    m.hardware.RTIrate = options.rtiRate;
    m.hardware.EClock.store(options.eClock, std::memory_order_relaxed);
    m.hardware.board = options.board;
    for (const AdcInput& input : options.adcInputs) m.hardware.adcInputs[input.channel] = input.value;
    m.hardware.spiDevice = options.spiDevice;
    m.hardware.chip = options.chip;
    m.hardware.mode = options.mode;
    m.protections = options.protections;
    if (RunnerMemory(options).boardMap && !options.noAccessGiven) m.protections.noAccessBytes = 0;
}

MemoryConfig RunnerMemory(const RunnerOptions& options) {
    MemoryConfig config = options.memory;
    config.boardMap = options.board == BoardKind::Evb && options.boardMemoryMap;
    return WithEvbDefaults(config);
}

std::string BootstrapLimit(ChipVariant chip) {
    const uint16_t last = InternalRamLast(chip);
    char text[160];
    std::snprintf(text, sizeof text,
                  "bootstrap mode takes a program in internal RAM alone, $0000-$%04x (%u bytes on the %s)",
                  unsigned(last), unsigned(last) + 1, chip == ChipVariant::E9 ? "E9" : "A8");
    return text;
}

std::string RefuseBootstrapProgram(const Machine& m) {
    for (uint32_t a = uint32_t(InternalRamLast(m.hardware.chip)) + 1; a < kMemorySize; ++a) {
        if (!m.loadedBytes.test(a)) continue;
        char text[48];
        std::snprintf(text, sizeof text, "; this one has a byte at $%04x", unsigned(a));
        return BootstrapLimit(m.hardware.chip) + text;
    }
    return {};
}

std::string FormatRegisters(const CpuState& cpu, uint64_t eClock) {
    char text[kRegistersTextSize];
    return std::string(text, WriteRegisters(cpu, eClock, text));
}

std::optional<uint16_t> ReadAddressOption(const char* option, const std::string& text, const DebugInfo* info) {
    const AddressReading reading = ReadProgramAddress(text, info);
    if (reading.addresses.empty()) {
        std::fprintf(stderr, "zentrel-run: %s: %s\n", option, reading.error.c_str());
        return std::nullopt;
    }
    return reading.addresses.front();
}

bool ApplyRunnerPoints(PointTable& points, MessageHost& host, const RunnerOptions& options, const DebugInfo* info) {
    if (const std::optional<PointTextRefusal> refused =
            SetPointsFromTexts(points, options.breakpoints, options.logpoints, options.watchpoints, info, host)) {
        const PointTextResult& result = refused->result;
        if (!result.error.empty()) {
            const char* option = refused->kind == PointTextKind::Break ? "--break"
                                 : refused->kind == PointTextKind::Log ? "--log"
                                                                       : "--watch";
            const std::string in = result.inText ? refused->text + ": " : std::string();
            std::fprintf(stderr, "zentrel-run: %s: %s%s\n", option, in.c_str(), result.error.c_str());
        }
        return false;
    }
    points.SetLogSink([](const DebugPoint& point, const std::string& message) {
        std::fprintf(stderr, "log %s: %s\n", point.location.c_str(), message.c_str());
    });
    return true;
}

std::string ApplyPowerOnPc(Machine& m, const std::string& text, const DebugInfo* info) {
    if (text.empty()) return {};
    const AddressReading reading = ReadProgramAddress(text, info);
    if (reading.addresses.empty()) return reading.error;
    const uint16_t pc = reading.addresses.front();
    const auto& data = m.memory.data;
    m.cpu.PC = pc != 0 ? pc : uint16_t(data[kVectorReset] << 8 | data[kVectorReset + 1]);
    return {};
}

int RunnerExitCode(ExecStatus status, RunnerStop stop) {
    if (status & ST_STOP) return kExitStop;
    if (status & (ST_BREAKPOINT | ST_WATCHPOINT)) return kExitBreakpoint;
    if (status != 0) return kExitExecutionError;
    switch (stop) {
        case RunnerStop::CycleLimit: return kExitCycleLimit;
        case RunnerStop::Interrupt: return kExitInterrupted;
        case RunnerStop::Until: return kExitBreakpoint;
        case RunnerStop::None: break;
    }
    return kExitStop;
}

namespace {

// A program refused for want of ROM: the blocks it needs, and the --rom
// mask that gives them.
void SayNeededRom(const std::string& path, uint16_t blocksWithoutRom, const MemoryConfig& memory) {
    if (blocksWithoutRom == 0) return;
    const uint16_t romMask = uint16_t(memory.romMask | (blocksWithoutRom & ~(1u << 1)));
    std::string option;
    if (romMask != memory.romMask) {
        char text[96];
        std::snprintf(text, sizeof text, ": --rom %04x gives it (and --ram the RAM it needs)", unsigned(romMask));
        option = text;
    }
    std::fprintf(stderr, "zentrel-run: %s needs %s%s\n", path.c_str(), NeededRomText(blocksWithoutRom).c_str(),
                 option.c_str());
}

// A program that does not fit the EVB's map: where the map has room.
std::string EvbMapAdvice(const std::string& path, const RunnerOptions& options) {
    std::string text = path + " has bytes where the EVB's memory map has no memory; it has";
    const char* separator = " ";
    for (const MapRegion& region : EvbMemoryMap(options.chip, options.mode, 0x0F)) {
        if (!(region.attributes & ATTR_ROM)) continue;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s $%04x-$%04x", separator, region.what, unsigned(region.first),
                      unsigned(region.last));
        text += part;
        separator = ", ";
    }
    return text + " (--ram and --rom give block masks instead)";
}

class HeldBoxes final : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { held.push_back(box); }
    std::vector<MessageBoxText> held;
};

bool LoadPrograms(Machine& m, MessageHost& host, const RunnerOptions& options, PreparedRun& prepared) {
    LoadMode mode = LoadMode::Replace;
    for (const std::string& path : options.programs) {
        ProgramLoad load;
        // An assembly's messages keep their lines and carets on standard
        // error, rather than a box's one line.
        HeldBoxes boxes;
        const bool loaded = LoadProgramFile(m, boxes, path, &load, mode);
        if (load.format == ProgramFormat::Assembly) std::fputs(load.assemblyMessages.c_str(), stderr);
        if (load.assemblyErrors == 0) {
            for (const MessageBoxText& box : boxes.held) host.ShowMessageBox(box);
        }
        if (!loaded) {
            if (!RunnerMemory(options).boardMap) {
                SayNeededRom(path, load.blocksWithoutRom, options.memory);
            } else if (options.mode == ChipMode::Bootstrap) {
                std::fprintf(stderr, "zentrel-run: %s: %s\n", path.c_str(), BootstrapLimit(options.chip).c_str());
            } else if (load.blocksWithoutRom != 0) {
                std::fprintf(stderr, "zentrel-run: %s\n", EvbMapAdvice(path, options).c_str());
            }
            return false;
        }
        if (load.format == ProgramFormat::SRecords && load.s19.records == 0) {
            std::fprintf(stderr, "zentrel-run: %s holds no S-records\n", path.c_str());
            return false;
        }
        if (load.debugInfo) prepared.names = load.debugInfo;
        mode = LoadMode::Additional;
    }
    return true;
}

bool TakeSymbolsFile(const RunnerOptions& options, PreparedRun& prepared) {
    if (options.symbolsFile.empty()) return true;
    std::string problem;
    std::shared_ptr<const DebugInfo> info = LoadSymbolsFile(options.symbolsFile, problem);
    if (!info) {
        std::fprintf(stderr, "zentrel-run: --symbols %s\n", problem.c_str());
        return false;
    }
    prepared.names = std::move(info);
    return true;
}

bool ApplyPcOption(Machine& m, const RunnerOptions& options, const DebugInfo* info) {
    const std::string error = ApplyPowerOnPc(m, options.pcAddress, info);
    if (!error.empty()) std::fprintf(stderr, "zentrel-run: --pc: %s\n", error.c_str());
    return error.empty();
}

bool ReadRunAddresses(const RunnerOptions& options, PreparedRun& prepared) {
    const DebugInfo* info = prepared.names.get();
    if (!options.callAddress.empty()) {
        prepared.call = ReadAddressOption("--call", options.callAddress, info);
        if (!prepared.call) return false;
    }
    if (!options.untilAddress.empty()) {
        prepared.until = ReadAddressOption("--until", options.untilAddress, info);
        if (!prepared.until) return false;
    }
    for (const DumpRequest& dump : options.dumps) {
        const std::optional<uint16_t> address = ReadAddressOption("--dump", dump.address, info);
        if (!address) return false;
        prepared.dumps.push_back({*address, dump.length});
    }
    return true;
}

}  // namespace

bool PrepareMachine(Machine& m, MessageHost& host, const RunnerOptions& options, PointTable& points,
                    PreparedRun* prepared) {
    PreparedRun local;
    PreparedRun& out = prepared ? *prepared : local;
    out = PreparedRun{};
    ApplyRunnerOptions(m, options);
    if (!options.pinsFile.empty() && options.board != BoardKind::Evb && options.recallFile.empty()) {
        SayNeedsEvb(options, "--pins");
        return false;
    }
    if (!options.pinsFile.empty()) {
        std::string error;
        std::optional<PinSchedule> pins = ReadPinFile(options.pinsFile, error);
        if (!pins) {
            std::fprintf(stderr, "zentrel-run: --pins %s: %s\n", options.pinsFile.c_str(), error.c_str());
            return false;
        }
        m.pinSchedule = std::move(*pins);
    }
    std::optional<evb::EepromImage> eeprom;
    if (!options.eepromFile.empty()) {
        if (options.board != BoardKind::Evb && options.recallFile.empty()) {
            SayNeedsEvb(options, "--eeprom");
            return false;
        }
        std::string error;
        eeprom = ReadEepromFile(options.eepromFile, error);
        if (!eeprom) {
            std::fprintf(stderr, "zentrel-run: --eeprom %s: %s\n", options.eepromFile.c_str(), error.c_str());
            return false;
        }
    } else if (options.board == BoardKind::Evb) {
        eeprom = evb::ErasedEeprom();
    }
    // Before power-on, which takes CONFIG from the cell.
    if (eeprom) evb::PutEeprom(m, *eeprom);
    PowerOn(m, RunnerMemory(options));
    if (!options.recallFile.empty()) {
        std::string problem;
        if (!RecallState(m, options.recallFile, host, {}, &problem)) {
            std::fprintf(stderr, "zentrel-run: --recall %s\n", problem.c_str());
            return false;
        }
        points.Adopt();  // the snapshot keeps its points as attribute bits
        if (!options.eepromFile.empty()) {
            if (m.board != BoardKind::Evb) {
                SayNeedsEvb(options, "--eeprom");
                return false;
            }
            // The EEPROM outlives the snapshot: the file's contents stand.
            evb::PutEeprom(m, *eeprom);
        }
        if (!options.pinsFile.empty() && m.board != BoardKind::Evb) {
            SayNeedsEvb(options, "--pins");
            return false;
        }
        if (!TakeSymbolsFile(options, out)) return false;
    } else {
        if (!LoadPrograms(m, host, options, out) || !TakeSymbolsFile(options, out)) return false;
        if (!ApplyPcOption(m, options, out.names.get())) return false;
        // --no-reset keeps the power-on state, as a program named on the
        // desktop program's command line.
        if (options.reset) ResetMachine(m);
        if (m.board == BoardKind::Evb && m.hardware.mode == ChipMode::Bootstrap) {
            if (const std::string refusal = RefuseBootstrapProgram(m); !refusal.empty()) {
                std::fprintf(stderr, "zentrel-run: %s\n", refusal.c_str());
                return false;
            }
            EnterBootstrapProgram(m);
        }
    }
    return ReadRunAddresses(options, out) && ApplyRunnerPoints(points, host, options, out.names.get());
}

RunOutcome RunOnEngine(Machine& m, HeadlessHost& host, const RunnerOptions& options, const PreparedRun& prepared,
                       PointTable points, const InterruptSet& interrupt, StepTracer* tracer) {
    RunOutcome out;
    WideCounter clocks(m.cpu.EClockTicks);
    const uint64_t startClock = clocks.total();
    SyncEvent syncEvent;
    // A program waiting for piped input gives up once Ctrl+C is given, even
    // before the main thread has collected it, and once the run is stopped.
    const std::atomic<bool>* stopping = nullptr;
    StdioTerminal terminal([&host] { host.PostToUi([] {}); },
                           [&] { return InterruptPending(interrupt) || (stopping != nullptr && *stopping); });
    m.sci = &terminal;
    host.SetBeforeBox([&terminal] { terminal.Flush(); });
    const Clock::time_point start = Clock::now();
    {
        Debugger debugger(m, host, syncEvent, std::move(points));
        Engine& engine = debugger.engine();
        stopping = &engine.control().stopRequested;
        std::optional<SyncTicker> ticker;
        if (options.eClock != 0) ticker.emplace(engine);
        engine.SetStepTracer(tracer);
        debugger.SetCycleLimit(options.maxCycles);
        if (options.back != 0 || options.historyBytes != 0) {
            engine.SetRecording(true, options.historyBytes != 0 ? size_t(options.historyBytes) : kDefaultHistoryBytes);
        }
        if (prepared.call) {
            out.callRefused = debugger.Call(*prepared.call) == Engine::CallStart::StackOutOfRam;
        } else if (prepared.until) {
            debugger.RunTo(*prepared.until);
        } else {
            debugger.Run();
        }
        Clock::time_point nextCheck = Clock::now() + kCheckInterval;
        while (debugger.Busy()) {
            host.Pump(kCheckInterval);
            terminal.Flush();
            if (Clock::now() < nextCheck) continue;
            nextCheck = Clock::now() + kCheckInterval;
            MachineGuard guard(engine);
            clocks.Sample(m.cpu.EClockTicks);
            if (out.stop == RunnerStop::None && TakeInterrupt(interrupt)) {
                out.stop = RunnerStop::Interrupt;
                engine.Stop();
            }
        }
        {
            // The pin files and the EEPROM end where the run did, not after --back.
            MachineGuard guard(engine);
            FinishPinRecording(m);
            if (m.board == BoardKind::Evb) out.eeprom = evb::TakeEeprom(m);
        }
        if (options.back != 0) {
            {
                MachineGuard guard(engine);
                clocks.Sample(m.cpu.EClockTicks);
            }
            out.steppedBack = debugger.StepBack(options.back).steps;
            MachineGuard guard(engine);
            clocks.GoBack(m.cpu.EClockTicks);
        }
        debugger.Shutdown();
        out.instructions = engine.StepsExecuted();
        stopping = nullptr;
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.sci = nullptr;
    terminal.Flush();
    host.SetBeforeBox(nullptr);
    clocks.Sample(m.cpu.EClockTicks);
    out.eClocks = clocks.total() - startClock;
    out.eClock = clocks.total();
    out.report = host.LastStop();
    if (out.stop == RunnerStop::None) {
        if (out.report.cycleLimit) out.stop = RunnerStop::CycleLimit;
        if (out.report.reachedTarget) out.stop = RunnerStop::Until;
    }
    return out;
}

namespace {

// --pins-log and --vcd: on the EVB only, each file created before the run.
bool OpenPinFiles(const Machine& m, const RunnerOptions& options, PinLogWriter& writer) {
    const std::pair<const char*, const std::string*> files[] = {{"--pins-log", &options.pinsLogFile},
                                                                {"--vcd", &options.vcdFile}};
    for (const auto& [option, path] : files) {
        if (path->empty()) continue;
        if (m.board != BoardKind::Evb) {
            SayNeedsEvb(options, option);
            return false;
        }
        const std::optional<std::string> problem =
            path == &options.vcdFile ? writer.OpenVcd(*path, options.eClock) : writer.OpenLog(*path);
        if (problem) {
            std::fprintf(stderr, "zentrel-run: cannot write %s: %s\n", path->c_str(), problem->c_str());
            return false;
        }
    }
    return true;
}

bool ClosePinFiles(const RunnerOptions& options, PinLogWriter& writer) {
    bool written = true;
    if (!writer.CloseLog()) {
        std::fprintf(stderr, "zentrel-run: cannot write %s\n", options.pinsLogFile.c_str());
        written = false;
    }
    if (!writer.CloseVcd()) {
        std::fprintf(stderr, "zentrel-run: cannot write %s\n", options.vcdFile.c_str());
        written = false;
    }
    return written;
}

void ListSymbols(const RunnerOptions& options, const DebugInfo* info) {
    if (info == nullptr || info->Symbols().empty()) {
        const std::string& from = !options.symbolsFile.empty() ? options.symbolsFile : options.programs.back();
        std::fprintf(stderr, "zentrel-run: %s has no symbols\n", from.c_str());
        return;
    }
    for (const ProgramSymbol& symbol : info->Symbols())
        std::printf("%04x %s\n", unsigned(symbol.address), symbol.name.c_str());
}

}  // namespace

int RunHeadless(const RunnerOptions& options) {
    const InterruptSet interrupt = BlockInterrupt();
    // The image and its attributes are 128 KiB: not for the stack.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    HeadlessHost host;
    PreparedRun prepared;
    PointTable points(m);
    if (!PrepareMachine(m, host, options, points, &prepared)) return kExitUsage;
    const DebugInfo* names = prepared.names.get();
    if (options.listSymbols) {
        ListSymbols(options, names);
        return kExitStop;
    }
    if (options.traceSource && (names == nullptr || !names->HasLines())) {
        std::fprintf(stderr,
                     "zentrel-run: --trace-source needs the program's line table: assemble with --gdwarf-2, or give "
                     "--symbols FILE.elf\n");
        return kExitUsage;
    }
    // Refused before the run, as the pin files are: the teaching board has
    // no port pins to print.
    if (options.dumpPins && m.board != BoardKind::Evb) {
        SayNeedsEvb(options, "--dump-pins");
        return kExitUsage;
    }
    std::string hostProblem;
    std::optional<HostFilePort> hostPort = HostFilePort::Open(options.hostInFile, options.hostOutFile, hostProblem);
    if (!hostPort) {
        std::fprintf(stderr, "zentrel-run: %s\n", hostProblem.c_str());
        return kExitUsage;
    }
    m.host = &*hostPort;
    PinLogWriter pinLog;
    std::optional<PinRecorder> pinRecorder;
    if (!OpenPinFiles(m, options, pinLog)) return kExitUsage;
    if (pinLog.Wanted()) {
        pinRecorder.emplace(PinRecorder::kDefaultCapacity, &pinLog);
        AttachPinRecorder(m, &*pinRecorder);
        pinLog.Begin(*pinRecorder, m.evb.spiDevice == SpiDevice::ShiftRegister595);
    }
    std::optional<RunnerTrace> trace;
    if (!options.traceFile.empty()) {
        trace.emplace(RunnerTraceOptions{options.traceRegisters, options.traceSource ? names : nullptr});
        if (const std::optional<std::string> problem = trace->Open(options.traceFile)) {
            std::fprintf(stderr, "zentrel-run: cannot write %s: %s\n", options.traceFile.c_str(), problem->c_str());
            return kExitUsage;
        }
    }

    host.SetNames(names);
    const evb::EepromImage eepromAtStart = m.board == BoardKind::Evb ? evb::TakeEeprom(m) : evb::EepromImage{};
    const RunOutcome outcome =
        RunOnEngine(m, host, options, prepared, std::move(points), interrupt, trace ? &*trace : nullptr);
    const bool pinFilesWritten = ClosePinFiles(options, pinLog);
    if (outcome.callRefused) {
        std::fprintf(stderr,
                     "zentrel-run: --call needs the stack pointer in RAM (SP is %04x): set it with --sp and keep it "
                     "with --no-reset\n",
                     unsigned(m.cpu.SP));
        return kExitUsage;
    }

    const bool call = prepared.call.has_value();
    int exitCode =
        call && CallReturned(outcome.report) ? kExitStop : RunnerExitCode(outcome.report.status, outcome.stop);
    const auto eClocks = static_cast<unsigned long long>(outcome.eClocks);
    if (exitCode == kExitCycleLimit) std::fprintf(stderr, "Cycle limit reached after %llu E clocks\n", eClocks);
    if (exitCode == kExitInterrupted) std::fprintf(stderr, "Interrupted after %llu E clocks\n", eClocks);
    if (outcome.stop == RunnerStop::Until && exitCode == kExitBreakpoint) std::fputs("Reached --until\n", stderr);
    if (const std::string hint = StopHint(outcome.report, m, names); !hint.empty())
        std::fprintf(stderr, "%s\n", hint.c_str());
    // Where the program stopped, after every report but the normal ends.
    // A call gives back the PC it found: only what made the stop says where.
    if (exitCode != kExitStop) {
        for (const std::string& line : StopPlaceLines(outcome.report, m.cpu.PC, names, !call))
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (options.back != 0) {
        const auto back = static_cast<unsigned long long>(outcome.steppedBack);
        if (outcome.steppedBack < options.back) {
            std::fprintf(stderr, "zentrel-run: the recording holds %llu steps, fewer than the %llu asked for\n", back,
                         static_cast<unsigned long long>(options.back));
        }
        std::fprintf(stderr, "back %llu step%s, %s\n", back, back == 1 ? "" : "s",
                     FormatWhere(m.cpu.PC, names).c_str());
    }
    if (options.regs || exitCode == kExitInterrupted)
        std::fprintf(stderr, "%s\n", FormatRegisters(m.cpu, outcome.eClock).c_str());
    for (const PreparedRun::Dump& dump : prepared.dumps) {
        std::fputs(BuildDumpText(m, dump.address, dump.length, "\n").c_str(), stderr);
    }
    if (options.dumpPins) PrintPins(m, eepromAtStart);
    if (!pinFilesWritten) exitCode = kExitUsage;
    m.host = nullptr;
    if (!hostPort->Close()) {
        std::fprintf(stderr, "zentrel-run: cannot write %s\n", options.hostOutFile.c_str());
        exitCode = kExitUsage;
    }
    if (trace && !trace->Close()) {
        std::fprintf(stderr, "zentrel-run: cannot write %s\n", options.traceFile.c_str());
        exitCode = kExitUsage;
    }
    std::string saveProblem;
    if (!options.saveFile.empty() && !SaveState(m, options.saveFile, host, {}, {}, &saveProblem)) {
        std::fprintf(stderr, "zentrel-run: --save %s\n", saveProblem.c_str());
        exitCode = kExitUsage;
    }
    std::string eepromError;
    if (!options.eepromFile.empty() &&
        !WriteEepromFile(options.eepromFile, outcome.eeprom ? *outcome.eeprom : evb::TakeEeprom(m), eepromError)) {
        std::fprintf(stderr, "zentrel-run: --eeprom %s: %s\n", options.eepromFile.c_str(), eepromError.c_str());
        exitCode = kExitUsage;
    }
    if (options.stats) PrintStats(outcome, trace ? &*trace : nullptr);
    return exitCode;
}
