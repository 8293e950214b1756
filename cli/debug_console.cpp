/*
 * Runs a gdb-like command session over the simulated machine. Lines come from a command file, from
 * piped input or from the terminal; Execute() looks each one up in the Commands() table and calls
 * the method named there. The running commands build a Course, which Drive() advances in slices,
 * passing on serial output, typed keys and Ctrl+C in between, and the report it ends with is put
 * into words by ShowStop(). Machine state and the point table are reached through WithMachine(),
 * which holds the machine. A command gives up by throwing CommandError, which Execute() prints
 * before the session goes on.
 */
#include "cli/debug_console.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "cli/line_editor.h"
#include "dap/dap_terminal.h"
#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "disasm/disassembler.h"
#include "run/call_stack.h"
#include "run/debugger.h"
#include "run/evaluate.h"
#include "run/headless_host.h"
#include "run/headless_runner.h"
#include "run/peek.h"
#include "run/program_address.h"
#include "run/program_loader.h"
#include "run/settings.h"
#include "run/snapshot.h"
#include "run/stop_hint.h"
#include "run/ui_task_queue.h"

namespace {

// Also written in front of each line echoed from a file or a pipe, so that the output reads like a
// typed session.
constexpr const char* kPrompt = "(zentrel) ";
// Steps a course takes between two looks at Ctrl+C, the keys typed for
// the SCI and the program's output: well under a millisecond's work.
constexpr uint64_t kStepBudget = 1 << 15;
// The program's SCI output starts each of its lines with this, so that it
// stands apart from the debugger's own.
constexpr std::string_view kSciMark = "| ";
constexpr int kListLines = 10;
// Counts the innermost frame too: FrameAddresses() puts the PC first and asks the stack for at
// most 63 more.
constexpr int kMostFrames = 64;

// A command that cannot be done: its message is printed and the session
// goes on.
struct CommandError {
    // May be empty: the command then fails without a line of its own, because the reason has been
    // shown already.
    std::string message;
};

// Being noreturn lets functions such as Number() end in a failure with no return after it.
// Execute() catches what is thrown; ShowDisplays() and Completions() catch it earlier, where one
// bad expression or an ambiguous name must not end the rest of their work.
[[noreturn]] void Fail(std::string message) { throw CommandError{std::move(message)}; }

// A message of the layers below as a sentence of the console's.
[[noreturn]] void FailWith(std::string message) {
    // "no such name" becomes "No such name."; an empty message stays empty. The cast to uint8_t
    // keeps bytes above 0x7f from reaching toupper() as negative numbers, which it does not
    // accept.
    if (!message.empty()) message[0] = char(std::toupper(uint8_t(message[0])));
    if (!message.empty() && message.back() != '.') message += '.';
    Fail(std::move(message));
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(uint8_t(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(uint8_t(text.back()))) text.remove_suffix(1);
    // A view into the caller's text, as are the results of SplitWord() and Words(): none of them
    // may outlive the string it was cut from.
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    return lower;
}

// The first word and the rest, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    // Trimmed first, so that an empty first word can only mean that nothing is left; Words() ends
    // on that. "  delete  1 2 " gives "delete" and "1 2".
    text = Trim(text);
    const size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), Trim(text.substr(end))};
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (;;) {
        const auto [word, rest] = SplitWord(text);
        if (word.empty()) return words;
        words.push_back(word);
        text = rest;
    }
}

// "a, b, c" one item at a time.
void AppendListed(std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
}

std::string Hex(unsigned value, int digits = 0) {
    char text[16];
    // A width of 0 pads nothing: Hex(10) is $a, Hex(10, 4) is $000a. The longest text, the dollar
    // sign and eight digits, fits the buffer.
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

std::string Hex4(unsigned value) {
    char text[8];
    // Without the $ sign, for addresses in listings. The mask keeps the text at four digits
    // whatever comes in.
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// Counts, point numbers and frame numbers are decimal, as gdb's are; only
// expressions and addresses take the debugger's hexadecimal.
uint64_t ReadCount(std::string_view text, const char* what, uint64_t min = 0, uint64_t max = UINT64_MAX) {
    // WHAT names the argument in the messages. Empty text, a sign, a letter or a number out of
    // range all end the command through Fail().
    text = Trim(text);
    uint64_t value = 0;
    if (text.empty()) Fail(std::string("Argument required (") + what + ").");
    for (const char c : text) {
        // Tested before the multiplication, so that value * 10 + 9 cannot overflow: the largest
        // number read is 18446744073709551609, and one more digit on a larger value is refused,
        // not wrapped.
        if (!std::isdigit(uint8_t(c)) || value > (UINT64_MAX - 9) / 10)
            Fail(std::string("Invalid ") + what + " \"" + std::string(text) + "\": a decimal number is expected.");
        value = value * 10 + uint64_t(c - '0');
    }
    // The callers set the range: a least count of 1 is what refuses "step 0".
    if (value < min || value > max)
        Fail(std::string("Invalid ") + what + " " + std::to_string(value) + ": from " + std::to_string(min) + " to " +
             std::to_string(max) + ".");
    return value;
}

// TEXT of the input command: \r, \n, \t, \\ and \xNN; quotes around the
// whole are dropped.
std::string Unescape(std::string_view text) {
    // The quotes go before the escapes are read, so an escaped quote inside the text is kept.
    // "A\x0d" in quotes gives the two bytes $41 and $0d. A single quote character alone is left as
    // text.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(text[i]);
            continue;
        }
        // Steps onto the letter after the backslash; without the test a text that ends in a
        // backslash would be read past its end.
        if (++i == text.size()) Fail("A \\ at the end of the text: write \\\\ for a backslash.");
        switch (text[i]) {
            case 'r': bytes.push_back('\r'); break;
            case 'n': bytes.push_back('\n'); break;
            case 't': bytes.push_back('\t'); break;
            case '\\': bytes.push_back('\\'); break;
            case '"': bytes.push_back('"'); break;
            case 'x': {
                // Gives -1 past the end of the text as well as for a character that is no digit,
                // so \x4 at the end is refused and not read as one digit.
                const auto digit = [&](size_t at) {
                    return at < text.size() && std::isxdigit(uint8_t(text[at]))
                               ? std::stoi(std::string(1, text[at]), nullptr, 16)
                               : -1;
                };
                const int high = digit(i + 1);
                const int low = digit(i + 2);
                if (high < 0 || low < 0) Fail("\\x takes two hexadecimal digits, as in \\x0d.");
                bytes.push_back(char(high * 16 + low));
                // i stands on the x here. The two digits are skipped, and the loop's own ++i then
                // moves past the last of them.
                i += 2;
                break;
            }
            default: Fail(std::string("Unknown escape \\") + text[i] + ": \\r, \\n, \\t, \\\\ and \\xNN are known.");
        }
    }
    return bytes;
}

std::string CharText(unsigned value) {
    const uint8_t c = uint8_t(value);
    // Looks at the low eight bits alone. $20 to $7e are shown as themselves, the three usual
    // control characters by their escapes and the rest as \xNN.
    if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    switch (c) {
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\t': return "'\\t'";
        default: {
            char text[8];
            std::snprintf(text, sizeof text, "'\\x%02x'", unsigned(c));
            return text;
        }
    }
}

std::string BinaryText(unsigned value, int digits) {
    std::string text = "%";
    // From the highest bit asked for down to bit 0: BinaryText(5, 4) gives %0101.
    for (int bit = digits - 1; bit >= 0; --bit) text.push_back((value >> bit) & 1 ? '1' : '0');
    return text;
}

// A number as print/FMT and x/FMT show it: x hexadecimal, d signed, u
// unsigned, c a character, t binary; bits 8 or 16.
std::string FormatNumber(uint32_t value, char format, int bits) {
    // Cutting to the width first keeps bits above it out of every format. A width other than 8 or
    // 16 is taken as 32.
    const uint32_t mask = bits == 8 ? 0xFFu : bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    value &= mask;
    switch (format) {
        case 'x': return Hex(value);
        case 'd': {
            // The width decides the sign: $ff is -1 in 8 bits but 255 in 16, and $8000 is -32768
            // in 16.
            const int32_t signedValue = bits == 8 ? int8_t(value) : bits == 16 ? int16_t(value) : int32_t(value);
            return std::to_string(signedValue);
        }
        case 'u': return std::to_string(value);
        case 'c': return std::to_string(value & 0xFF) + " " + CharText(value);
        case 't': {
            // Leading zeros are left out, but at least one digit stays. For 5 the count goes from
            // 1 to 3, where 5 >> 3 is 0, which gives %101; 0 gives %0.
            int digits = 1;
            while (digits < bits && (value >> digits) != 0) ++digits;
            return BinaryText(value, digits);
        }
        default: return Hex(value);
    }
}

// The engine's boxes as lines for the console: a refused breakpoint, a
// file that could not be loaded. Work the engine posts runs at the prompt.
class ConsoleHost final : public EngineHost {
public:
    void SetSay(std::function<void(const std::string&)> say) { say_ = std::move(say); }
    void ShowMessageBox(const MessageBoxText& box) override {
        // There is no console yet while PrepareMachine() runs, and the console's destructor clears
        // say_ again, so boxes at either end go to standard error.
        if (say_) {
            say_(FormatBoxLine(box));
        } else {
            std::fprintf(stderr, "%s\n", FormatBoxLine(box).c_str());
        }
    }
    void PostToUi(std::function<void()> task) override { tasks_.Post(std::move(task)); }
    // The console has no windows to refresh and no trace view, and Drive() advances the course
    // itself, so these calls have nothing to do.
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
    void Pump() {
        // Runs the tasks on the caller's thread. Execute() pumps before and after a command, so
        // that work a command posts is taken up before the next line is read.
        for (const auto& task : tasks_.TakeUntil(std::chrono::steady_clock::now())) task();
    }

private:
    std::function<void(const std::string&)> say_;
    UiTaskQueue tasks_;
};

// What completion offers after a command.
enum class Completion { None, Command, Location, Expression, Info, Set, File };

class DebugConsole;

struct Invocation {
    std::string name;    // the command's own name
    std::string format;  // after a '/': p/x, x/4xb
    std::string args;
    // Gives the default when nothing was typed, otherwise a decimal number from 1 up. The whole of
    // args must be the number: "step 2 x" is refused.
    uint64_t Count(uint64_t none = 1) const { return args.empty() ? none : ReadCount(args, "count", 1); }
};

struct Command {
    const char* name;
    // Matched in full only, by FindCommand(); shortening applies to the names.
    std::vector<const char*> aliases;
    Completion completion;
    const char* usage;
    const char* help;
    // Several rows may share one method, which then tells them apart by Invocation::name, as
    // Step() does for step and next.
    void (DebugConsole::*run)(const Invocation&);
};

// Declared ahead of the table itself: FindCommand() needs it here, while its rows need the
// complete DebugConsole class.
const std::vector<Command>& Commands();

struct Subcommand {
    const char* name;
    const char* help;
};
// Info() compares the name found here as text, so a new entry needs a branch there as well.
const std::vector<Subcommand> kInfoCommands = {
    {"breakpoints", "the breakpoints, watchpoints and dprintfs, with their conditions and hits"},
    {"watchpoints", "the watchpoints alone"},
    {"registers", "the registers with the CCR's flags, or those named: info registers A X"},
    {"display", "the expressions shown at every stop"},
    {"frame", "the selected frame: its place, return address and caller"},
    {"symbol", "the name of an address: info symbol ADDR"},
    {"line", "where the code of a line starts and ends: info line LOC"},
};
// Set() has a branch for each of these names; an entry added here without one would be accepted
// and do nothing.
const std::vector<Subcommand> kSetCommands = {
    {"var",
     "set var EXPR = VALUE: a register, a flag (CCR.C), or the byte at an address ([ADDR], *ADDR, "
     "SYMBOL; :2 after it for the word)"},
    {"board", "set board teach|evb: the board the next reset brings up"},
    {"max-cycles", "set max-cycles N: the E clocks every later run may spend (decimal, 0 for no limit)"},
    {"sci", "set sci tty on|off: while the program runs, the keys typed go to its SCI"},
};

// An exact name, or the one name that begins with the word, as gdb takes
// "cont" for continue; nothing when none does.
template <typename T>
const T* FindByPrefix(const std::vector<T>& list, std::string_view word, const char* kind) {
    // An exact name wins at once, even when longer names begin with it: "reverse-step" is not
    // ambiguous with "reverse-stepi". Otherwise a single match is taken and several are an error:
    // "con" fails and names continue and condition, "cont" is continue. The pointer returned leads
    // into the list, which must outlive it.
    std::vector<const T*> found;
    for (const T& item : list) {
        const std::string_view name = item.name;
        if (name == word) return &item;
        if (name.starts_with(word)) found.push_back(&item);
    }
    if (found.size() > 1) {
        std::string candidates;
        for (const T* item : found) AppendListed(candidates, item->name);
        Fail(std::string("Ambiguous ") + kind + " \"" + std::string(word) + "\": " + candidates + ".");
    }
    return found.empty() ? nullptr : found.front();
}

const Command* FindCommand(std::string_view word) {
    // Names and aliases are tried in full over the whole table before any shortening. So "s" is
    // step, though set, save and stepi begin with it too.
    for (const Command& command : Commands()) {
        if (command.name == word) return &command;
        for (const char* alias : command.aliases) {
            if (alias == word) return &command;
        }
    }
    return FindByPrefix(Commands(), word, "command");
}

class DebugConsole {
public:
    // Takes over a machine that is already loaded. The machine and the host are held by reference
    // and must outlive the session, while the names and points are moved in.
    DebugConsole(Machine& m, ConsoleHost& host, const RunnerOptions& options, const DebugConsoleOptions& console,
                 PreparedRun prepared, PointTable points, const sigset_t& interrupt)
        : m_(m),
          host_(host),
          options_(options),
          console_(console),
          names_(std::move(prepared.names)),
          interrupt_(interrupt),
          terminal_([] {}),
          debugger_(m, host, syncEvent_, std::move(points)),
          engine_(debugger_.engine()) {
        // From here the program's serial output collects in terminal_, where FlushSci() fetches
        // it, and keys given to Type() go the other way.
        m_.sci = &terminal_;
        host_.SetSay([this](const std::string& line) { Say(line); });
        // A dprintf's line, on the thread that drives the course: in order
        // with the program's output and the debugger's own lines.
        {
            // The sink is set in the point table, which is touched with the machine held, as
            // elsewhere in this class.
            MachineGuard guard(engine_);
            debugger_.points().SetLogSink([this](const DebugPoint&, const std::string& message) {
                FlushSci();
                Say(message);
            });
        }
        debugger_.SetCycleLimit(options.maxCycles);
        // Recording is on from the start, so that the reverse commands can go back over the first
        // run as well. A history size of 0 stands for kDefaultHistoryBytes.
        engine_.SetRecording(true, options.historyBytes != 0 ? size_t(options.historyBytes) : kDefaultHistoryBytes);
        programFile_ = options.programs.empty() ? options.recallFile : options.programs.back();
    }

    ~DebugConsole() {
        // Undone in this order because both the host and the machine outlive the session: the host
        // must stop calling into this object, the debugger is shut down while the serial terminal
        // still exists, and only then does the machine let go of it.
        host_.SetSay({});
        debugger_.Shutdown();
        m_.sci = nullptr;
    }

    int Run();

    // The commands.
    void Running(const Invocation& call);
    void Continue(const Invocation& call);
    void Step(const Invocation& call);
    void StepInstruction(const Invocation& call);
    void Finish(const Invocation& call);
    void Until(const Invocation& call);
    void Advance(const Invocation& call);
    void ReverseInstruction(const Invocation& call);
    void ReverseLine(const Invocation& call);
    void ReverseContinue(const Invocation& call);
    void Reset(const Invocation& call);
    void Break(const Invocation& call);
    void Watch(const Invocation& call);
    void Dprintf(const Invocation& call);
    void Delete(const Invocation& call);
    void Enable(const Invocation& call);
    void Condition(const Invocation& call);
    void Ignore(const Invocation& call);
    void Print(const Invocation& call);
    void Examine(const Invocation& call);
    void Display(const Invocation& call);
    void Undisplay(const Invocation& call);
    void Info(const Invocation& call);
    void Backtrace(const Invocation& call);
    void Frame(const Invocation& call);
    void List(const Invocation& call);
    void Disassemble(const Invocation& call);
    void Set(const Invocation& call);
    void Load(const Invocation& call);
    void Save(const Invocation& call);
    void Input(const Invocation& call);
    void Help(const Invocation& call);
    void Quit(const Invocation& call);

    std::vector<std::string> Completions(std::string_view line, std::string_view word) const;

private:
    // Output: the program's SCI bytes as they come, each of its lines marked;
    // the debugger's lines always on a line of their own.
    void Write(std::string_view text);
    void Say(const std::string& line) { Write(line + "\n"); }
    void FlushSci();

    // Reading commands.
    bool Execute(std::string_view line);  // false: the session ends
    bool RunCommands(std::istream& in, bool stopAtError);
    bool Interactive();
    bool Confirm(const std::string& question);

    // The machine, held for f.
    template <typename F>
    auto WithMachine(F f) {
        // The guard lasts until f returns, and the plain auto return type hands the result out by
        // value. A pointer into the point table must therefore be used up inside f, as ShowStop()
        // does when it copies a point's location.
        MachineGuard guard(engine_);
        return f(engine_.machine());
    }

    // Running.
    std::optional<StopReport> Drive(Course& course);
    // Drives the course and says where it stopped; false when the stop was
    // anything but the course getting where it was going.
    bool Go(Course& course, bool quiet = false);
    // The course driven, and the exit status it leaves; nothing shown.
    std::optional<StopReport> Forward(Course& course);
    void ShowStop(const StopReport& report);
    void ShowGoneBack(const Engine::GoneBack& gone);
    void ShowPlace(uint16_t address, const std::string& before = {});
    void ShowDisplays();
    void RepeatLine(bool over, uint64_t count);
    void RequireLoaded() const;
    void Started() {
        // Called as a run begins. A frame chosen earlier belonged to the old stack, so the
        // innermost one is selected again.
        started_ = true;
        frame_ = 0;
    }

    // Reading what was typed.
    Evaluation Evaluate(std::string_view text);
    uint32_t Number(std::string_view text);
    std::vector<uint16_t> Locations(std::string_view text);
    uint16_t Location(std::string_view text);
    std::string SourceLine(uint16_t address) const;
    std::string Where(uint16_t address) const { return FormatWhere(address, names_.get()); }
    std::string FrameLine(int level, uint16_t address) const;
    std::vector<uint16_t> FrameAddresses();
    std::vector<int> PointIds(std::string_view args);
    std::optional<int> PointAt(PointKind kind, uint16_t address, bool word);
    std::string InstructionLine(const Machine& m, uint16_t address) const;

    void SetPoint(PointKind kind, const std::string& location, uint16_t address, uint8_t access,
                  const PointSettings& settings, const char* noun, uint8_t length = 1);
    void ShowPointTable(bool watchpointsOnly);
    void ShowRegisters(std::string_view names);
    void ShowFrame();
    void ListAround(uint32_t file, int first);
    void Assign(std::string_view text);

    Machine& m_;
    ConsoleHost& host_;
    RunnerOptions options_;
    DebugConsoleOptions console_;
    // Null when the program has no names or lines. Load() replaces the whole object, so a raw
    // pointer taken from it serves only within one command.
    std::shared_ptr<const DebugInfo> names_;
    sigset_t interrupt_;
    // Stays -1 when there is no signal descriptor.
    int interruptFd_ = -1;
    DapTerminal terminal_;
    // The order of declaration matters here, since members are built in it: debugger_ is given
    // syncEvent_, and engine_ is bound to what debugger_ returns.
    SyncEvent syncEvent_;
    Debugger debugger_;
    Engine& engine_;
    // Exists only once Interactive() has begun; Confirm() takes its absence as nobody being there
    // to ask.
    std::unique_ptr<LineEditor> editor_;
    std::string programFile_;

    bool terminalInput_ = false;  // standard input is a terminal
    bool sciTty_ = false;
    // False while the program's last output broke off in the middle of a line.
    bool sciAtLineStart_ = true;
    bool started_ = false;  // a run is under way: the program has left its reset
    bool quit_ = false;
    // What the last run left behind. Run() returns it in batch mode only.
    int exitStatus_ = kExitStop;
    int frame_ = 0;
    // Kept beside the point table, so that ShowStop() can still name a temporary breakpoint that
    // is no longer in it.
    std::map<int, uint16_t> temporary_;  // the temporary breakpoints and their addresses
    struct Shown {
        int id;
        std::string expression;
        std::string format;
    };
    std::vector<Shown> displays_;
    // Only counts up, so a number freed by undisplay is not given to another expression.
    int nextDisplay_ = 1;
    // x with no address goes on where the last one ended, in its format.
    uint16_t nextExamine_ = 0;
    char examineFormat_ = 'x';
    int examineBits_ = 8;
    // list with no argument goes on below the last.
    std::optional<std::pair<uint32_t, int>> nextList_;
    std::string lastLine_;
};

// ---------------------------------------------------------------------------
// Output

void DebugConsole::Write(std::string_view text) {
    // Program output that broke off in mid-line is ended first, so the debugger's text does not
    // run on behind it. The next program output then gets a fresh mark, even if it carries on the
    // same line.
    if (!sciAtLineStart_) {
        std::fputc('\n', stdout);
        sciAtLineStart_ = true;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void DebugConsole::FlushSci() {
    // Takes what has collected since the last call. "Hi" and a newline followed by "yo" is shown
    // as two marked lines, the second left open; if more of that line comes with the next call, it
    // is added without a second mark, because sciAtLineStart_ lasts between calls.
    const std::string bytes = terminal_.TakeOutput();
    if (bytes.empty()) return;
    std::string text;
    for (const char c : bytes) {
        if (sciAtLineStart_) text += kSciMark;
        text.push_back(c);
        sciAtLineStart_ = c == '\n';
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Reading the commands

bool DebugConsole::Execute(std::string_view text) {
    // Runs one line. The result is true for a command carried out and for a blank or # line, false
    // for a command that failed. The end of the session is told by quit_, not by this result.
    text = Trim(text);
    if (text.empty() || text.front() == '#') return true;
    try {
        // The slash ends the word too: "x/4xb $100" gives the word x, the format 4xb and the
        // arguments $100. In "load /tmp/a" the blank comes first, so the slash stays in the
        // argument.
        const size_t end = text.find_first_of(" \t/");
        std::string_view word = text.substr(0, end);
        std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
        Invocation call;
        if (rest.starts_with('/')) {
            const size_t formatEnd = rest.find_first_of(" \t");
            call.format = std::string(
                rest.substr(1, formatEnd == std::string_view::npos ? std::string_view::npos : formatEnd - 1));
            rest = formatEnd == std::string_view::npos ? std::string_view() : rest.substr(formatEnd);
        }
        call.args = std::string(Trim(rest));
        const Command* command = FindCommand(word);
        if (command == nullptr) Fail("Undefined command: \"" + std::string(word) + "\". Try \"help\".");
        // The name from the table, not the word typed. The methods compare it with full names, so
        // "n" reaches Step() as next.
        call.name = command->name;
        const bool takesFormat = call.name == "print" || call.name == "x" || call.name == "display";
        // Refused here for the other commands, so that their methods need not look at call.format.
        if (!call.format.empty() && !takesFormat) Fail("\"" + call.name + "\" takes no /FORMAT.");
        host_.Pump();
        (this->*command->run)(call);
        host_.Pump();
        return true;
    } catch (const CommandError& error) {
        if (!error.message.empty()) Say(error.message);
    } catch (const std::exception& error) {
        // Exceptions of the standard library end the command in the same way, and not the session.
        Say(std::string("The command failed: ") + error.what());
    }
    return false;
}

bool DebugConsole::RunCommands(std::istream& in, bool stopAtError) {
    std::string line;
    while (!quit_ && std::getline(in, line)) {
        // Files with CR LF line ends leave the CR on the line, where it would become part of the
        // last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Write(std::string(kPrompt) + line + "\n");
        // With stopAtError the commands after a failed one are not run, as they may count on what
        // it should have set up.
        if (!Execute(line) && stopAtError) return false;
    }
    return true;
}

bool DebugConsole::Confirm(const std::string& question) {
    // With a file, a pipe or no editor the answer is yes, so a script never waits for one.
    if (!terminalInput_ || editor_ == nullptr) return true;
    for (;;) {
        std::string answer;
        const LineEditor::Read read = editor_->ReadLine(question + "(y or n) ", answer, false);
        // The end of input counts as yes, since no further answer can come; Ctrl+C counts as no
        // and keeps the session.
        if (read != LineEditor::Read::Line) {
            Write("\n");
            return read == LineEditor::Read::End;
        }
        const std::string a = Lower(Trim(answer));
        if (a == "y" || a == "yes") return true;
        if (a == "n" || a == "no") return false;
        Say("Please answer y or n.");
    }
}

bool DebugConsole::Interactive() {
    // The editor asks Completions() for its candidates and is given the signal descriptor; a
    // Ctrl+C at the prompt comes back as Read::Interrupted and drops the line, not the session.
    editor_ = std::make_unique<LineEditor>(
        LineEditor::DefaultHistoryFile(),
        [this](std::string_view line, std::string_view word) { return Completions(line, word); }, interruptFd_);
    while (!quit_) {
        std::string line;
        const LineEditor::Read read = editor_->ReadLine(kPrompt, line);
        if (read == LineEditor::Read::Interrupted) {
            Write("\nQuit\n");
            continue;
        }
        if (read == LineEditor::Read::End) {
            Write("quit\n");
            // Without a run under way nothing is asked. After a no, the prompt simply comes back.
            if (!started_ || Confirm("A debugging session is active.\nQuit anyway? ")) return true;
            continue;
        }
        // An empty line repeats the last command, as gdb's does: n, n, n.
        if (Trim(line).empty()) line = lastLine_;
        // Stored again after a repeat, so a series of empty lines keeps repeating. Before the
        // first command it is empty, and Execute() does nothing with an empty line.
        lastLine_ = line;
        Execute(line);
    }
    return true;
}

int DebugConsole::Run() {
    terminalInput_ = isatty(STDIN_FILENO) == 1;
    // signalfd() delivers a signal only while it is blocked, hence the set that BlockInterrupt()
    // returned. If SIGINT is not in that set, the descriptor stays -1.
    if (sigismember(&interrupt_, SIGINT) == 1) interruptFd_ = signalfd(-1, &interrupt_, SFD_CLOEXEC);
    uint16_t pc = WithMachine([](Machine& m) { return m.cpu.PC; });
    // Shown before any command is read, so the session opens with the place where the program
    // stands.
    ShowPlace(pc);
    if (!console_.commandFile.empty()) {
        std::ifstream file(console_.commandFile);
        if (!file) {
            Say(console_.commandFile + ": cannot be read.");
            // Only a batch run reports this in its status, and a run started later from piped
            // input overwrites it.
            if (console_.batch) exitStatus_ = kExitUsage;
        } else {
            // A failing command ends the file but not the session: what follows from the pipe or
            // the terminal is still read.
            RunCommands(file, true);
        }
    }
    // --batch ends after the command file and whatever is piped in; only a
    // terminal is not waited on.
    if (!quit_ && !terminalInput_) {
        // Here an error does not stop the reading, unlike in the command file.
        RunCommands(std::cin, false);
    } else if (!quit_ && !console_.batch) {
        Interactive();
    }
    if (interruptFd_ >= 0) close(interruptFd_);
    // The outcome of the last run matters to a script alone; a session without --batch ends with
    // kExitStop whatever the program did.
    return console_.batch ? exitStatus_ : kExitStop;
}

// ---------------------------------------------------------------------------
// Running

// Keys typed while the program runs go to its SCI: the terminal without
// its line editing for that time, Ctrl+C still a signal.
class RawTerminal {
public:
    explicit RawTerminal(bool on) {
        // Leaves on_ false when raw mode was not asked for or standard input is no terminal; the
        // destructor then restores nothing.
        if (!on || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        // Without ICANON keys arrive one by one instead of by the line, and without ECHO the
        // terminal does not show them itself. ISIG is left alone, which is why Ctrl+C still raises
        // its signal.
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        // With ICRNL off the Enter key reaches the program as CR and is not turned into LF.
        raw.c_iflag &= tcflag_t(~ICRNL);
        // Zero for both makes read() return at once when no key is waiting; otherwise Drive()
        // would stand still in it.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        on_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (on_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    // A copy would restore the terminal a second time, possibly in the middle of a later run.
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    bool on() const { return on_; }

private:
    termios saved_{};
    bool on_ = false;
};

// Runs a course to its end and gives its report. No value means that Ctrl+C ended it: the place
// has then been shown and the exit status set, so callers just return.
std::optional<StopReport> DebugConsole::Drive(Course& course) {
    while (TakeInterrupt(interrupt_)) {
        // A Ctrl+C given before the run is no reason to stop it.
    }
    RawTerminal raw(sciTty_ && terminalInput_);
    bool interrupted = false;
    for (;;) {
        // Gives no report while the course has further to go, so each turn of the loop is one
        // slice of at most kStepBudget steps, with the output, Ctrl+C and the keys seen to in
        // between.
        std::optional<StopReport> report = debugger_.Advance(course, kStepBudget);
        // Done before the report is looked at, so that the program's last bytes come out above the
        // lines about the stop.
        FlushSci();
        if (report) {
            // Ctrl+C is named as the cause only when the report has no other. If a breakpoint, an
            // error, the target or the cycle limit came in the same slice, the report is returned
            // and shown as such.
            if (interrupted && report->status == 0 && !report->reachedTarget && !report->cycleLimit) {
                exitStatus_ = kExitInterrupted;
                Write("\n");
                ShowPlace(WithMachine([](Machine& m) { return m.cpu.PC; }), "Stopped ");
                ShowDisplays();
                return std::nullopt;
            }
            return report;
        }
        if (!interrupted && TakeInterrupt(interrupt_)) {
            // Stop() is asked for once; the loop then goes on until the course gives its report.
            interrupted = true;
            debugger_.Stop();
        }
        if (raw.on()) {
            char keys[256];
            // Only reached in raw mode, where no waiting key gives 0 and nothing is passed on.
            const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
            if (got > 0) terminal_.Type(std::string_view(keys, size_t(got)));
        }
    }
}

std::optional<StopReport> DebugConsole::Forward(Course& course) {
    // Checked before started_ is set, so a run that is refused does not count as begun.
    RequireLoaded();
    Started();
    const std::optional<StopReport> report = Drive(course);
    // After Ctrl+C there is no report, and the status Drive() set is kept.
    if (report)
        exitStatus_ = RunnerExitCode(report->status, report->cycleLimit ? RunnerStop::CycleLimit : RunnerStop::None);
    return report;
}

bool DebugConsole::Go(Course& course, bool quiet) {
    const std::optional<StopReport> report = Forward(course);
    if (!report) return false;
    // The cycle limit counts as not arriving, even if the target was reached together with it.
    const bool reached = report->status == 0 && report->reachedTarget && !report->cycleLimit;
    // The middle steps of a repeated command pass in silence; a stop for any other reason is shown
    // even when quiet.
    if (reached && quiet) return true;
    ShowStop(*report);
    return reached;
}

void DebugConsole::RequireLoaded() const {
    if (debugger_.State() == DebuggerState::Gone) Fail("The program is not being run.");
}

std::optional<int> DebugConsole::PointAt(PointKind kind, uint16_t address, bool word) {
    // The first enabled point of that kind in the table's order wins. No value means that none
    // matches, and the callers then name the stop without a number.
    return WithMachine([&](Machine&) -> std::optional<int> {
        for (const DebugPoint& p : debugger_.points().All()) {
            if (!p.enabled || p.kind != kind) continue;
            // A watchpoint on a word covers both its bytes; a word access
            // touches the byte after the one it names.
            const bool covered = uint16_t(address - p.address) < std::max<uint16_t>(p.length, 1);
            // The subtraction wraps in 16 bits. For a word watched at $0100, $0101 gives 1, which
            // is below 2 and covered, while $00ff gives $ffff and is not. A word access at $00ff
            // still matches through its second byte.
            if (covered || (word && p.address == uint16_t(address + 1))) return p.id;
        }
        return std::nullopt;
    });
}

void DebugConsole::ShowStop(const StopReport& report) {
    const DebugInfo* names = names_.get();
    const uint16_t pc = WithMachine([](Machine& m) { return m.cpu.PC; });
    // A new stop means a new stack, so the innermost frame is selected.
    frame_ = 0;
    const ExecStatus status = report.status;
    if (!report.pointError.empty()) Say(report.pointError);
    // A status may hold several bits. The breakpoint is tested first, then the watchpoint, and
    // what remains is shown as an error; the cycle limit is looked at only with no status at all.
    if (status & ST_BREAKPOINT) {
        // A pointId of 0 means that the report names no point, so one is looked up by address.
        std::optional<int> id = report.pointId != 0 ? std::optional<int>(report.pointId)
                                                    : PointAt(PointKind::Breakpoint, report.address, false);
        // A temporary point goes once it has stopped the run; the debugger
        // may have taken it out of its table already.
        std::optional<int> temporary;
        for (const auto& [tid, address] : temporary_) {
            // With an ordinary and a temporary breakpoint at one address, the temporary one goes
            // only when it is the one that stopped the run, or when no number is known.
            if (address == report.address && (!id || *id == tid)) temporary = tid;
        }
        if (temporary) {
            temporary_.erase(*temporary);
            WithMachine([&](Machine&) { return debugger_.points().Remove(*temporary); });
            ShowPlace(pc, "Temporary breakpoint " + std::to_string(*temporary) + ", ");
        } else {
            ShowPlace(pc, id ? "Breakpoint " + std::to_string(*id) + ", " : "Breakpoint, ");
        }
    } else if (status & ST_WATCHPOINT) {
        const std::optional<int> id = report.pointId != 0 ? std::optional<int>(report.pointId)
                                                          : PointAt(PointKind::Watchpoint, report.address, true);
        std::string what = Hex4(report.address);
        if (id) {
            WithMachine([&](Machine&) {
                // Copied while the machine is held, since p points into the table. Without a known
                // point the bare address is shown.
                if (const DebugPoint* p = debugger_.points().Find(*id)) what = p->location;
                return 0;
            });
        }
        Say((id ? "Watchpoint " + std::to_string(*id) : std::string("Watchpoint")) + ": " + what);
        // Both values get the same width: four digits as soon as one of them is above $ff, so
        // $00ff and $0100 line up.
        const int digits = report.watchOld > 0xFF || report.watchNew > 0xFF ? 4 : 2;
        Say("Old value = " + Hex(report.watchOld, digits));
        Say("New value = " + Hex(report.watchNew, digits));
        for (const std::string& line : StopPlaceLines(report, pc, names)) Say(line);
        if (const std::string source = SourceLine(pc); !source.empty()) Say(source);
    } else if (status != 0) {
        const std::string note = DataAddressNote(report, names);
        // The note on the data address is added to each of the boxes, and the hint and the place
        // follow as lines of their own.
        for (const MessageBoxText& box : StopReportBoxes(report)) Say(FormatBoxLine(box) + note);
        const std::string hint = WithMachine([&](Machine& m) { return StopHint(report, m, names); });
        if (!hint.empty()) Say(hint);
        for (const std::string& line : StopPlaceLines(report, pc, names)) Say(line);
        if (const std::string source = SourceLine(pc); !source.empty()) Say(source);
    } else if (report.cycleLimit) {
        Say("Cycle limit reached after " + std::to_string(report.runClocks) + " E clocks");
        ShowPlace(pc);
    } else {
        ShowPlace(pc);
    }
    ShowDisplays();
}

void DebugConsole::ShowPlace(uint16_t address, const std::string& before) {
    // BEFORE goes in front of the place on the same line, as in "Breakpoint 2, "; the source line
    // follows only when there is one.
    Say(before + Where(address));
    if (const std::string source = SourceLine(address); !source.empty()) Say(source);
}

void DebugConsole::ShowDisplays() {
    for (const Shown& shown : displays_) {
        std::string text;
        // Each expression is caught on its own: one that cannot be worked out shows its error in
        // angle brackets and the others still appear.
        try {
            const Evaluation e = Evaluate(shown.expression);
            if (!e.error.empty()) {
                text = "<" + e.error + ">";
            } else if (!shown.format.empty() && (e.value || e.address)) {
                // Always formatted as 16 bits, unlike print, which goes by the size of the value:
                // /d shows $ff as 255 here and $ffff as -1.
                text = FormatNumber(e.value ? *e.value : *e.address, shown.format.back(), 16);
            } else {
                text = e.result;
            }
        } catch (const CommandError& error) {
            text = "<" + error.message + ">";
        }
        const std::string format = shown.format.empty() ? "" : "/" + shown.format + " ";
        Say(std::to_string(shown.id) + ": " + format + shown.expression + " = " + text);
    }
}

void DebugConsole::Running(const Invocation& call) {
    if (call.name == "run") {
        // run always begins with a reset, also in the middle of a session, and sets the hit counts
        // to zero so that hit conditions count from the start again. reset and kill leave the
        // counts alone.
        engine_.ResetSequence();
        WithMachine([&](Machine&) {
            debugger_.points().ResetHits();
            return 0;
        });
        RunCourse course;
        Go(course);
        return;
    }
    // kill and reset: back to where the program starts, nothing run.
    engine_.ResetSequence();
    // With no run under way, quit no longer asks.
    started_ = false;
    frame_ = 0;
    if (call.name == "kill") Say("Killed: the board is reset, the program stands at its start.");
    ShowPlace(WithMachine([](Machine& m) { return m.cpu.PC; }));
}

void DebugConsole::Continue(const Invocation& call) {
    // c N: the breakpoint the run stops at lets N-1 more passes by.
    uint64_t left = call.Count();
    // Each turn is a full run with a new course. Any stop whose status is ST_BREAKPOINT alone uses
    // up one of the count, whichever breakpoint it is: "c 3" passes two and shows the third. A
    // watchpoint, an error or the cycle limit is shown at once and drops the rest.
    for (;;) {
        RunCourse course;
        const std::optional<StopReport> report = Forward(course);
        if (!report) return;
        if (--left != 0 && report->status == ST_BREAKPOINT) continue;
        ShowStop(*report);
        return;
    }
}

void DebugConsole::RepeatLine(bool over, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        // Shared by step, next and until. Each line gets a course of its own; with names_ null,
        // the course has no lines to go by.
        const std::unique_ptr<Course> course = MakeLineCourse(names_.get(), over);
        // Only the last step is shown. If Go() gives false, something else stopped the program and
        // the rest is dropped: "next 5" that meets a breakpoint in its second line does not run
        // the other three.
        if (!Go(*course, i + 1 < count)) return;
    }
}

void DebugConsole::Step(const Invocation& call) { RepeatLine(call.name == "next", call.Count()); }

void DebugConsole::StepInstruction(const Invocation& call) {
    const uint64_t count = call.Count();
    for (uint64_t i = 0; i < count; ++i) {
        // nexti runs a called subroutine through, stepi goes into it. A new course is made for
        // each instruction, and a stop on the way drops the rest as in RepeatLine().
        const std::unique_ptr<Course> course = call.name == "nexti" ? MakeStepOverCourse() : MakeInstructionCourse();
        if (!Go(*course, i + 1 < count)) return;
    }
}

void DebugConsole::Finish(const Invocation&) {
    const std::vector<uint16_t> frames = FrameAddresses();
    // A second frame is the caller to return to; with the innermost frame alone there is none.
    if (frames.size() < 2) Fail("\"finish\" not meaningful in the outermost frame.");
    Say("Run till exit from " + FrameLine(0, frames[0]));
    std::unique_ptr<Course> course = MakeStepOutCourse();
    Go(*course);
}

void DebugConsole::Until(const Invocation& call) {
    // Without a location this is "next" for one line; with one it is the same as advance.
    if (call.args.empty()) {
        RepeatLine(true, 1);
        return;
    }
    Advance(call);
}

void DebugConsole::Advance(const Invocation& call) {
    if (call.args.empty()) Fail("Argument required (a location).");
    // Only the first address of the location is used, even where a source line has code in several
    // places.
    std::unique_ptr<Course> course = MakeRunToCourse(Location(call.args));
    Go(*course);
}

// Tells where a reverse command came to rest, as ShowStop() does for the forward ones. The exit
// status is left alone.
void DebugConsole::ShowGoneBack(const Engine::GoneBack& gone) {
    const uint16_t pc = WithMachine([](Machine& m) { return m.cpu.PC; });
    frame_ = 0;
    switch (gone.stop) {
        case Engine::BackStop::Breakpoint: {
            // The point is found by its address alone, so the first enabled breakpoint there gives
            // the number.
            const std::optional<int> id = PointAt(PointKind::Breakpoint, gone.address, false);
            ShowPlace(pc, id ? "Breakpoint " + std::to_string(*id) + ", " : "Breakpoint, ");
            break;
        }
        case Engine::BackStop::Watchpoint: {
            const std::optional<int> id = PointAt(PointKind::Watchpoint, gone.address, true);
            std::string what = Hex4(gone.address);
            if (id) {
                WithMachine([&](Machine&) {
                    if (const DebugPoint* p = debugger_.points().Find(*id)) what = p->location;
                    return 0;
                });
            }
            // Says that the access belongs to the instruction at this place; no old and new values
            // are shown as they are after a forward stop.
            Say((id ? "Watchpoint " + std::to_string(*id) : std::string("Watchpoint")) + ": " + what +
                ", touched by the instruction here");
            ShowPlace(pc);
            break;
        }
        case Engine::BackStop::Beginning:
            Say("No more reverse-execution history.");
            ShowPlace(pc);
            break;
        case Engine::BackStop::Count:
        case Engine::BackStop::Running: ShowPlace(pc); break;
    }
    ShowDisplays();
}

void DebugConsole::ReverseInstruction(const Invocation& call) {
    RequireLoaded();
    // The whole count goes down in one call, so only the final place is shown.
    ShowGoneBack(debugger_.StepBack(call.Count()));
}

void DebugConsole::ReverseLine(const Invocation& call) {
    RequireLoaded();
    const bool over = call.name == "reverse-next";
    const uint64_t count = call.Count();
    Engine::GoneBack total;
    // A stop for any reason other than the count, such as the beginning of the recording, ends the
    // repetition as well.
    for (uint64_t i = 0; i < count && total.stop == Engine::BackStop::Count; ++i) {
        // The line and the stack pointer at the start are what each step back is measured against.
        // They are taken anew for each line of the count.
        const auto [from, sp0] = WithMachine([&](Machine& m) {
            std::optional<SourcePosition> line;
            if (names_ != nullptr) line = names_->LineAt(m.cpu.PC);
            return std::pair{line, m.cpu.SP};
        });
        for (;;) {
            // Goes back one instruction at a time until the line changes. The program then stands
            // on the last instruction run before this line, not on the first one of the line
            // before.
            const Engine::GoneBack gone = debugger_.StepBack(1);
            total.steps += gone.steps;
            total.stop = gone.stop;
            if (gone.stop != Engine::BackStop::Count) break;
            const bool left = WithMachine([&](Machine& m) {
                // The stack grows downwards, so a lower SP means going back through a subroutine
                // the line called. reverse-next goes on until SP is back at its level;
                // reverse-step may stop inside.
                if (over && m.cpu.SP < sp0) return false;  // inside a call made from the line
                // Where the start has no source line, one instruction back is enough.
                if (!from) return true;
                const std::optional<SourcePosition> now = names_->LineAt(m.cpu.PC);
                // Code without a line counts as having left the line, and so does the same line
                // number in another file.
                return !now || now->file != from->file || now->line != from->line;
            });
            if (left || TakeInterrupt(interrupt_)) break;
        }
    }
    ShowGoneBack(total);
}

void DebugConsole::ReverseContinue(const Invocation&) {
    RequireLoaded();
    ShowGoneBack(debugger_.ReverseRun());
}

// ---------------------------------------------------------------------------
// Reading what was typed

Evaluation DebugConsole::Evaluate(std::string_view text) { return debugger_.Evaluate(Trim(text), names_.get()); }

uint32_t DebugConsole::Number(std::string_view text) {
    text = Trim(text);
    if (text.empty()) Fail("Argument required (an expression).");
    const Evaluation e = Evaluate(text);
    if (!e.error.empty()) FailWith(e.error);
    // The value comes before the address, so an expression that has both stands for its value.
    if (e.value) return *e.value;
    if (e.address) return *e.address;
    Fail("\"" + std::string(text) + "\" has no number as its value.");
}

std::vector<uint16_t> DebugConsole::Locations(std::string_view text) {
    text = Trim(text);
    // The star is dropped, so "*$c000" and "$c000" mean the same place.
    if (text.starts_with('*')) text = Trim(text.substr(1));  // gdb's b *ADDR
    // No text means here: the address the PC holds.
    if (text.empty()) return {WithMachine([](Machine& m) { return m.cpu.PC; })};
    const AddressReading reading = ReadProgramAddress(text, names_.get(), AddressUse::Breakpoint);
    // A location read as a program address comes first and may give several addresses. The list
    // returned is never empty, which Location() relies on when it takes the first.
    if (!reading.addresses.empty()) return reading.addresses;
    // Any expression that gives a number: $pc+2, loop+0d4.
    const Evaluation e = Evaluate(text);
    if (e.error.empty() && (e.value || e.address)) return {uint16_t(e.value ? *e.value : *e.address)};
    // When both readings fail, the message of the address reader is preferred.
    FailWith(reading.error.empty() ? e.error : reading.error);
}

uint16_t DebugConsole::Location(std::string_view text) { return Locations(text).front(); }

std::string DebugConsole::SourceLine(uint16_t address) const {
    if (names_ == nullptr) return {};
    const std::optional<SourcePosition> position = names_->LineAt(address);
    if (!position) return {};
    const SourceFile& file = names_->Files()[position->file];
    if (!file.found || position->line == 0 || position->line > file.lines.size()) return {};
    return std::to_string(position->line) + "\t" + file.lines[position->line - 1];
}

std::vector<uint16_t> DebugConsole::FrameAddresses() {
    return WithMachine([](Machine& m) {
        std::vector<uint16_t> frames = {m.cpu.PC};
        // The stack lives in RAM: where RAM ends above SP, so does the stack.
        uint32_t top = m.cpu.SP;
        while (top < 0xFFFF && (m.memory.attributes[top + 1] & ATTR_RAM)) ++top;
        // SP stands at the end of its RAM, or no RAM follows it: there is no stack to read, and
        // the PC is the only frame.
        if (top == m.cpu.SP) return frames;
        // The frames after the first hold the addresses of the calls, not the return addresses, so
        // a frame's source line is the one that made the call.
        for (const StackFrame& frame : ReadCallStack(m.memory, m.cpu.SP, uint16_t(top), kMostFrames - 1))
            frames.push_back(frame.callAddress);
        return frames;
    });
}

std::string DebugConsole::FrameLine(int level, uint16_t address) const {
    // Cuts the first three characters of FormatWhere()'s text, so a change in how that text begins
    // must be followed here and in the other places that cut it.
    return "#" + std::to_string(level) + "  " + Where(address).substr(3);
}

std::string DebugConsole::InstructionLine(const Machine& m, uint16_t address) const {
    const DebugInfo* names = names_.get();
    const TargetNamer namer = [names](uint16_t target) { return SymbolText(target, names); };
    const std::string symbol = SymbolText(address, names);
    std::string text = DisassembleNamed(m, address, namer);
    while (!text.empty() && std::isspace(uint8_t(text.back()))) text.pop_back();
    // The arrow marks the PC itself, not the place of the selected frame.
    return std::string(address == m.cpu.PC ? "=> " : "   ") + Hex4(address) +
           (symbol.empty() ? "" : " <" + symbol + ">") + ":\t" + text;
}

std::vector<int> DebugConsole::PointIds(std::string_view args) {
    if (Trim(args).empty()) Fail("Argument required (a breakpoint number).");
    std::vector<int> ids;
    for (const std::string_view word : Words(args)) {
        const int id = int(ReadCount(word, "breakpoint number", 1, 1u << 30));
        // Each number is checked before the list is returned, so a command that is given one
        // unknown number changes none of its points.
        const bool known = WithMachine([&](Machine&) { return debugger_.points().Find(id) != nullptr; });
        if (!known) Fail("No breakpoint number " + std::to_string(id) + ".");
        ids.push_back(id);
    }
    return ids;
}

// ---------------------------------------------------------------------------
// Points

void DebugConsole::SetPoint(PointKind kind, const std::string& location, uint16_t address, uint8_t access,
                            const PointSettings& settings, const char* noun, uint8_t length) {
    std::string refusal;
    const std::optional<int> id = WithMachine([&](Machine&) {
        // The table may refuse in two ways: with a text in refusal, which is printed here, or with
        // a box through the host and no number, for which the empty failure below adds nothing.
        return debugger_.points().Add(kind, address, location, settings, names_.get(), host_, &refusal, access, length);
    });
    if (!refusal.empty()) FailWith(refusal);
    if (!id) Fail({});  // the table's box said why
    // Noted by number and address, so that ShowStop() can recognise it later.
    if (settings.temporary) temporary_[*id] = address;
    const std::string what = kind == PointKind::Watchpoint ? location + " (" + Hex4(address) + ")" : Where(address);
    Say(std::string(noun) + " " + std::to_string(*id) + (kind == PointKind::Watchpoint ? ": " : " ") + what);
}

// A point's settings as they stand, for a command that changes one of them.
PointSettings SettingsOf(const DebugPoint& p) { return {p.condition, p.hitCondition, p.logMessage, p.temporary}; }

// "LOC if EXPR": the location and the condition.
std::pair<std::string, std::string> SplitCondition(std::string_view args) {
    args = Trim(args);
    // Catches an "if" with nothing behind it, which the search for " if " below would take as part
    // of the location.
    if (args == "if" || args.ends_with(" if")) Fail("Argument required (the condition after \"if\").");
    // Splits at the first " if ". In "loop if $A == 3" it is found at 4, so the condition starts
    // at 8; "if $A == 3" has no location, and its condition starts at 3.
    const size_t at = args.starts_with("if ") ? 0 : args.find(" if ");
    if (at == std::string_view::npos) return {std::string(args), {}};
    const std::string condition(Trim(args.substr(at + (at == 0 ? 3 : 4))));
    if (condition.empty()) Fail("Argument required (the condition after \"if\").");
    return {std::string(Trim(args.substr(0, at))), condition};
}

void DebugConsole::Break(const Invocation& call) {
    const auto [location, condition] = SplitCondition(call.args);
    const bool temporary = call.name == "tbreak";
    // A location with several addresses gets a point, and a number, for each. Without a location
    // the address of the PC serves as the text shown later.
    for (const uint16_t address : Locations(location)) {
        SetPoint(PointKind::Breakpoint, location.empty() ? Hex4(address) : location, address, kWatchAnyAccess,
                 PointSettings{condition, {}, {}, temporary}, temporary ? "Temporary breakpoint" : "Breakpoint");
    }
}

void DebugConsole::Watch(const Invocation& call) {
    const auto [location, condition] = SplitCondition(call.args);
    if (location.empty()) Fail("Argument required (an expression or an address to watch).");
    // The prefix and the ":2" are cut from this view only; location keeps the text as typed for
    // the messages and the table.
    std::string_view text = location;
    if (text.starts_with('*')) text = Trim(text.substr(1));
    // ADDR:2 watches the word there.
    uint8_t length = 1;
    if (text.ends_with(":2")) {
        length = 2;
        text = Trim(text.substr(0, text.size() - 2));
    }
    uint16_t address;
    // Read as a program address first and as a general expression only if that gives nothing. Only
    // the first address is watched.
    const AddressReading reading = ReadProgramAddress(text, names_.get());
    if (!reading.addresses.empty()) {
        address = reading.addresses.front();
    } else {
        const Evaluation e = Evaluate(text);
        if (!e.error.empty()) FailWith(e.error);
        if (!e.address && !e.value) Fail("\"" + location + "\" names no address to watch.");
        // The address comes before the value here, the other way round from Number(): what counts
        // is the place the expression names, not what it holds.
        address = uint16_t(e.address ? *e.address : *e.value);
    }
    // rwatch stops on reads, awatch on either access and plain watch on writes.
    const uint8_t access = call.name == "rwatch" ? kWatchRead : call.name == "awatch" ? kWatchAnyAccess : kWatchWrite;
    const char* noun = call.name == "rwatch"   ? "Read watchpoint"
                       : call.name == "awatch" ? "Access watchpoint"
                                               : "Watchpoint";
    SetPoint(PointKind::Watchpoint, location, address, access, PointSettings{condition, {}, {}, false}, noun, length);
}

void DebugConsole::Dprintf(const Invocation& call) {
    // The first comma divides the two parts, so the text may hold further commas but the location
    // may not.
    const size_t comma = call.args.find(',');
    if (comma == std::string::npos) Fail("Format string required: dprintf LOC,\"TEXT {EXPR}\".");
    const std::string location(Trim(std::string_view(call.args).substr(0, comma)));
    std::string_view format = Trim(std::string_view(call.args).substr(comma + 1));
    if (format.size() < 2 || format.front() != '"' || format.back() != '"')
        Fail("Bad format string: put the text in double quotes, its expressions in {}.");
    format = format.substr(1, format.size() - 2);
    if (format.empty()) Fail("Bad format string: it is empty.");
    for (const uint16_t address : Locations(location))
        SetPoint(PointKind::Breakpoint, location, address, kWatchAnyAccess,
                 PointSettings{{}, {}, std::string(format), false}, "Dprintf");
}

void DebugConsole::Delete(const Invocation& call) {
    if (call.args.empty()) {
        // Without numbers every point goes, breakpoints and watchpoints alike, and no question is
        // asked.
        WithMachine([&](Machine&) {
            debugger_.points().Clear(PointKind::Breakpoint);
            debugger_.points().Clear(PointKind::Watchpoint);
            return 0;
        });
        temporary_.clear();
        return;
    }
    // PointIds() has checked the whole list by now, so an unknown number deletes nothing. The note
    // in temporary_ must go with the point, or a later stop at that address could be taken for it.
    for (const int id : PointIds(call.args)) {
        WithMachine([&](Machine&) { return debugger_.points().Remove(id); });
        temporary_.erase(id);
    }
}

void DebugConsole::Enable(const Invocation& call) {
    const bool on = call.name == "enable";
    std::vector<int> ids;
    if (call.args.empty()) {
        // The numbers are gathered first and the points changed afterwards, so the table is not
        // altered while it is being walked.
        WithMachine([&](Machine&) {
            for (const DebugPoint& p : debugger_.points().All()) ids.push_back(p.id);
            return 0;
        });
    } else {
        ids = PointIds(call.args);
    }
    for (const int id : ids) WithMachine([&](Machine&) { return debugger_.points().Enable(id, on); });
}

void DebugConsole::Condition(const Invocation& call) {
    // The first word is the number and the rest, blanks included, the condition. An empty rest
    // removes the condition.
    const auto [number, condition] = SplitWord(call.args);
    const int id = PointIds(number).at(0);
    const std::string refusal = WithMachine([&](Machine&) {
        PointTable& points = debugger_.points();
        // PointIds() has made sure that the point exists, so the result of Find() can be used
        // directly.
        PointSettings settings = SettingsOf(*points.Find(id));
        settings.condition = std::string(condition);
        return points.Configure(id, settings, names_.get());
    });
    if (!refusal.empty()) FailWith(refusal);
    if (condition.empty()) Say("Breakpoint " + std::to_string(id) + " now unconditional.");
}

void DebugConsole::Ignore(const Invocation& call) {
    const auto [number, countText] = SplitWord(call.args);
    const int id = PointIds(number).at(0);
    const uint64_t count = ReadCount(countText, "count");
    const std::string refusal = WithMachine([&](Machine&) {
        PointTable& points = debugger_.points();
        // The hit condition counts every pass: those so far, the ones to
        // let by, then every one after.
        const DebugPoint& point = *points.Find(id);
        PointSettings settings = SettingsOf(point);
        // After 2 hits, "ignore 1 3" sets ">= 6": passes 3, 4 and 5 go by and the sixth stops. A
        // count of 0 removes the hit condition, and with it one set earlier.
        settings.hitCondition = count == 0 ? std::string() : ">= " + std::to_string(point.hits + count + 1);
        return points.Configure(id, settings, names_.get());
    });
    if (!refusal.empty()) FailWith(refusal);
    if (count == 0) {
        Say("Will stop next time breakpoint " + std::to_string(id) + " is reached.");
    } else {
        Say("Will ignore next " + std::to_string(count) + " crossing" + (count == 1 ? "" : "s") + " of breakpoint " +
            std::to_string(id) + ".");
    }
}

void DebugConsole::ShowPointTable(bool watchpointsOnly) {
    // Works on a copy, so the machine is not held while the table is printed.
    std::vector<DebugPoint> points = WithMachine([&](Machine&) { return debugger_.points().All(); });
    if (watchpointsOnly) std::erase_if(points, [](const DebugPoint& p) { return p.kind != PointKind::Watchpoint; });
    if (points.empty()) {
        Say(watchpointsOnly ? "No watchpoints." : "No breakpoints or watchpoints.");
        return;
    }
    Say("Num  Type             Disp Enb Address  What");
    for (const DebugPoint& p : points) {
        std::string type;
        std::string what;
        if (p.kind == PointKind::Watchpoint) {
            type = p.access == kWatchRead    ? "read watchpoint"
                   : p.access == kWatchWrite ? "watchpoint"
                                             : "acc watchpoint";
            what = p.location;
        } else {
            type = p.logMessage.empty() ? "breakpoint" : "dprintf";
            // Drops the first eight characters of FormatWhere()'s text, since the address has a
            // column of its own. If nothing is left, the location as typed stands in.
            what = Where(p.address).substr(8);
            if (what.empty()) what = p.location;
        }
        char line[160];
        // snprintf() cuts a row that is too long for the buffer, so a very long name is shown
        // shortened.
        std::snprintf(line, sizeof line, "%-4d %-16s %-4s %-3s %-8s %s", p.id, type.c_str(),
                      p.temporary ? "del" : "keep", p.enabled ? "y" : "n", Hex4(p.address).c_str(), what.c_str());
        Say(line);
        if (!p.logMessage.empty()) Say("        printf \"" + p.logMessage + "\"");
        if (!p.condition.empty()) Say("\tstop only if " + p.condition);
        if (!p.hitCondition.empty()) Say("\tstop only when the hit count is " + p.hitCondition);
        if (p.hits != 0)
            Say(std::string("\t") + (p.kind == PointKind::Watchpoint ? "watchpoint" : "breakpoint") + " already hit " +
                std::to_string(p.hits) + " time" + (p.hits == 1 ? "" : "s"));
    }
}

// ---------------------------------------------------------------------------
// Looking

void DebugConsole::Print(const Invocation& call) {
    if (call.args.empty()) Fail("Argument required (an expression to print).");
    // One letter at most: a count or a unit, as x takes them, is refused here.
    if (call.format.size() > 1 ||
        (!call.format.empty() && std::string_view("xdutc").find(call.format[0]) == std::string_view::npos))
        Fail("Undefined output format \"" + call.format + "\": x, d, u, t and c are known.");
    const Evaluation e = Evaluate(call.args);
    if (!e.error.empty()) FailWith(e.error);
    std::string text = e.result;
    if (!call.format.empty()) {
        if (!e.value && !e.address) Fail("\"" + call.args + "\" has no number to show in /" + call.format + ".");
        const uint32_t value = e.value ? *e.value : *e.address;
        // The width follows the size of the value: print/d shows $ff as -1 in 8 bits and $1ff as
        // 511 in 16. Without a format the evaluator's own text is used.
        text = FormatNumber(value, call.format[0], value > 0xFFFF ? 32 : value > 0xFF ? 16 : 8);
    }
    // Multi-line results (the LCD's text) start on a line of their own.
    Say(call.args + " =" + (text.find('\n') != std::string::npos ? "\n" : " ") + text);
}

void DebugConsole::Examine(const Invocation& call) {
    uint64_t count = 1;
    std::string_view format = call.format;
    size_t digits = 0;
    while (digits < format.size() && std::isdigit(uint8_t(format[digits]))) ++digits;
    // The digits in front are the count: "4xb" gives 4 and leaves "xb". At most 65536 units, the
    // whole address space in bytes.
    if (digits != 0) count = ReadCount(format.substr(0, digits), "count", 1, 0x10000);
    // The letters may come in any order. They are kept in members, so a later x without letters
    // goes on in the same format and unit.
    for (const char c : format.substr(digits)) {
        if (std::string_view("xduct").find(c) != std::string_view::npos || c == 'i') {
            examineFormat_ = c;
        } else if (c == 'b') {
            examineBits_ = 8;
        } else if (c == 'h') {
            examineBits_ = 16;
        } else {
            Fail(std::string("Invalid format letter '") + c + "' in x/" + call.format +
                 ": the formats are x d u c t i, the units b h.");
        }
    }
    // The argument is an expression whose value is the address, cut to 16 bits.
    uint16_t address = call.args.empty() ? nextExamine_ : uint16_t(Number(call.args));
    const DebugInfo* names = names_.get();
    WithMachine([&](Machine& m) {
        if (examineFormat_ == 'i') {
            // Instructions differ in length, so each one must be measured to find the next. The
            // unit b or h has no effect here.
            for (uint64_t i = 0; i < count; ++i) {
                Say(InstructionLine(m, address));
                address = uint16_t(address + InstructionLength(m, address));
            }
            return 0;
        }
        const Peeker peek(m);
        const int size = examineBits_ / 8;
        const uint64_t perLine = 8;
        // The inner loop advances i, so this one has no step of its own: "x/10xb" prints a row of
        // 8 and a row of 2.
        for (uint64_t i = 0; i < count;) {
            const std::string symbol = SymbolText(address, names);
            std::string line = Hex4(address) + (symbol.empty() ? "" : " <" + symbol + ">") + ":";
            for (uint64_t k = 0; k < perLine && i < count; ++k, ++i) {
                const std::optional<uint16_t> value =
                    size == 1 ? std::optional<uint16_t>(peek.Byte(address)) : peek.Word(address);
                line += "\t";
                // A place with no value to give is shown as dots, two for each byte, so the
                // columns stay in line.
                if (!value) {
                    line += size == 1 ? ".." : "....";
                } else if (examineFormat_ == 'x') {
                    line += Hex(*value, size * 2);
                } else {
                    line += FormatNumber(*value, examineFormat_, examineBits_);
                }
                // Wraps from $ffff to $0000, as a 16-bit address does.
                address = uint16_t(address + size);
            }
            Say(line);
        }
        return 0;
    });
    // One past the last unit shown, where the next x without an address begins.
    nextExamine_ = address;
}

void DebugConsole::Display(const Invocation& call) {
    if (call.args.empty()) {
        ShowDisplays();
        return;
    }
    if (call.format.size() > 1 ||
        (!call.format.empty() && std::string_view("xdutc").find(call.format[0]) == std::string_view::npos))
        Fail("Undefined output format \"" + call.format + "\": x, d, u, t and c are known.");
    // Tried once before it is taken in: an expression that fails now is refused and gets no
    // number.
    const Evaluation e = Evaluate(call.args);
    if (!e.error.empty()) FailWith(e.error);
    displays_.push_back({nextDisplay_++, call.args, call.format});
    // Only the new expression is to be shown now. The list is set aside, ShowDisplays() runs with
    // the last entry alone, and the full list is put back.
    const std::vector<Shown> all = std::move(displays_);
    displays_ = {all.back()};
    ShowDisplays();
    displays_ = all;
}

void DebugConsole::Undisplay(const Invocation& call) {
    if (call.args.empty()) {
        displays_.clear();
        return;
    }
    for (const std::string_view word : Words(call.args)) {
        const int id = int(ReadCount(word, "display number", 1, 1u << 30));
        // The numbers are handled one by one: those before an unknown one have already been
        // removed when the command fails.
        if (std::erase_if(displays_, [id](const Shown& s) { return s.id == id; }) == 0)
            Fail("No display number " + std::to_string(id) + ".");
    }
}

void DebugConsole::ShowRegisters(std::string_view wanted) {
    struct Line {
        std::string name;
        std::string text;
    };
    // All the lines are made in one hold of the machine, so the registers and the clock belong to
    // the same moment. They are printed after it.
    std::vector<Line> lines = WithMachine([&](Machine& m) {
        std::vector<Line> all;
        for (const RegisterValue& r : Registers(m.cpu)) {
            std::string text = RegisterText(r);
            if (r.name == "CCR") {
                for (const RegisterValue& flag : CcrFlags(m.cpu))
                    text += " " + flag.name + "=" + (flag.value ? "1" : "0");
            } else if (r.name == "PC") {
                const std::string symbol = SymbolText(r.value, names_.get());
                if (!symbol.empty()) text += " <" + symbol + ">";
            }
            all.push_back({r.name, text});
        }
        // The E clock count is no CPU register but is listed and asked for like one.
        all.push_back({"E", std::to_string(engine_.EClocks().eClocks)});
        return all;
    });
    std::vector<Line> shown;
    if (Trim(wanted).empty()) {
        shown = lines;
    } else {
        for (std::string_view word : Words(wanted)) {
            // $a, $A and a all find register A, since the sign is dropped and case does not count.
            // The lines come in the order asked for, and an unknown name prints none of them.
            if (word.starts_with('$')) word.remove_prefix(1);
            const auto at =
                std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return Lower(l.name) == Lower(word); });
            if (at == lines.end()) Fail("Invalid register \"" + std::string(word) + "\": A B D X Y SP PC CCR E.");
            shown.push_back(*at);
        }
    }
    for (const Line& line : shown) {
        char text[128];
        std::snprintf(text, sizeof text, "%-4s %s", line.name.c_str(), line.text.c_str());
        Say(text);
    }
}

void DebugConsole::Backtrace(const Invocation& call) {
    const std::vector<uint16_t> frames = FrameAddresses();
    // The count limits what is printed from the innermost frame outwards. The closing line appears
    // only when frames were left out.
    const uint64_t most = call.args.empty() ? frames.size() : ReadCount(call.args, "count", 1);
    for (size_t level = 0; level < frames.size() && level < most; ++level) Say(FrameLine(int(level), frames[level]));
    if (most < frames.size()) Say("(More stack frames follow...)");
}

void DebugConsole::Frame(const Invocation& call) {
    const std::vector<uint16_t> frames = FrameAddresses();
    int level = frame_;
    if (call.name == "frame") {
        if (!call.args.empty()) level = int(ReadCount(call.args, "frame number", 0, 1u << 30));
    } else {
        // up moves towards the callers, which have the higher numbers, and down towards frame 0.
        // Without an argument either moves by one.
        const int by = int(call.Count());
        level = call.name == "up" ? level + by : level - by;
        if (level < 0) Fail("Bottom (innermost) frame selected; you cannot go down.");
        if (level >= int(frames.size())) Fail("Initial frame selected; you cannot go up.");
    }
    if (level >= int(frames.size())) Fail("No frame at level " + call.args + ".");
    // Set only after the checks, so a refused command leaves the selection as it was. list,
    // disassemble and info line start from this frame.
    frame_ = level;
    Say(FrameLine(level, frames[size_t(level)]));
    if (const std::string source = SourceLine(frames[size_t(level)]); !source.empty()) Say(source);
}

void DebugConsole::ShowFrame() {
    const std::vector<uint16_t> frames = FrameAddresses();
    // Falls back to the innermost frame when the stack now holds fewer frames than the number
    // selected.
    if (frame_ >= int(frames.size())) frame_ = 0;
    const uint16_t address = frames[size_t(frame_)];
    const uint16_t sp = WithMachine([](Machine& m) { return m.cpu.SP; });
    Say("Stack level " + std::to_string(frame_) + ", SP " + Hex(sp, 4) + ":");
    Say(" pc = " + Where(address).substr(3));
    if (frame_ + 1 < int(frames.size())) Say(" called by frame at level " + std::to_string(frame_ + 1));
    if (frame_ > 0) Say(" caller of frame at level " + std::to_string(frame_ - 1));
}

void DebugConsole::ListAround(uint32_t file, int first) {
    const SourceFile& source = names_->Files()[file];
    if (!source.found) Fail("The source of " + source.name + " was not found.");
    const int last = int(source.lines.size());
    first = std::max(1, first);
    if (first > last)
        Fail("Line number " + std::to_string(first) + " out of range; \"" + source.name + "\" has " +
             std::to_string(last) + " lines.");
    const int end = std::min(last, first + kListLines - 1);
    for (int line = first; line <= end; ++line) Say(std::to_string(line) + "\t" + source.lines[size_t(line - 1)]);
    // Remembers the line after the last one shown. At the end of the file that is one past it, so
    // the next plain list fails with the range message.
    nextList_ = {file, end + 1};
}

void DebugConsole::List(const Invocation& call) {
    if (names_ == nullptr || !names_->HasLines())
        Fail("No source lines: the program has no line table (assemble with --gdwarf-2, give its ELF file).");
    const std::string_view args = Trim(call.args);
    if (args.empty()) {
        // Goes on from the last listing, whichever command moved the program since; only the first
        // plain list after a load looks at the selected frame.
        if (nextList_) {
            ListAround(nextList_->first, nextList_->second);
            return;
        }
        const uint16_t at = FrameAddresses()[size_t(frame_)];
        const std::optional<SourcePosition> position = names_->LineAt(at);
        if (!position) Fail("No line for " + Hex4(at) + ".");
        ListAround(position->file, int(position->line) - kListLines / 2 + 1);
        return;
    }
    if (std::all_of(args.begin(), args.end(), [](char c) { return std::isdigit(uint8_t(c)); })) {
        const uint16_t at = FrameAddresses()[size_t(frame_)];
        const std::optional<SourcePosition> position = names_->LineAt(at);
        // The number belongs to the file listed last, failing that to the file of the selected
        // frame, and failing that to the first file of the table.
        const uint32_t file = nextList_ ? nextList_->first : position ? position->file : 0;
        const int line = int(ReadCount(args, "line number", 1, 1u << 30));
        const SourceFile& source = names_->Files()[file];
        if (source.found && line > int(source.lines.size()))
            Fail("Line number " + std::to_string(line) + " out of range; \"" + source.name + "\" has " +
                 std::to_string(source.lines.size()) + " lines.");
        ListAround(file, line - kListLines / 2 + 1);
        return;
    }
    const uint16_t at = Location(args);
    const std::optional<SourcePosition> position = names_->LineAt(at);
    if (!position) Fail("No line for " + Hex4(at) + ".");
    ListAround(position->file, int(position->line) - kListLines / 2 + 1);
}

void DebugConsole::Disassemble(const Invocation& call) {
    const uint16_t at = call.args.empty() ? FrameAddresses()[size_t(frame_)] : Location(call.args);
    const DebugInfo* names = names_.get();
    uint32_t start = at;
    // Without a symbol to go by, 16 bytes from the place itself are shown.
    uint32_t end = uint32_t(at) + 16;
    std::string title = Hex4(at);
    if (names != nullptr) {
        if (const std::optional<SymbolOffset> symbol = names->SymbolAt(at)) {
            start = at - symbol->offset;
            title = "function " + std::string(symbol->name);
            // From the symbol to the next one above it, but at most 256 bytes. Absolute symbols
            // are passed over, as their values need not be places in the code.
            end = start + 0x100;
            for (const ProgramSymbol& s : names->Symbols()) {
                if (!s.absolute && s.address > start && s.address < end) end = s.address;
            }
        }
    }
    Say("Dump of assembler code for " + title + ":");
    WithMachine([&](Machine& m) {
        // Counted in 32 bits: a 16-bit address would wrap after $ffff and the loop would start
        // again at 0.
        for (uint32_t a = start; a < end && a <= 0xFFFF;) {
            // Ends at the first byte not marked as code, which would otherwise be decoded as if it
            // were an instruction.
            if (!(m.memory.attributes[a] & ATTR_CODE)) break;
            Say(InstructionLine(m, uint16_t(a)));
            a += uint32_t(InstructionLength(m, uint16_t(a)));
        }
        return 0;
    });
    Say("End of assembler dump.");
}

void DebugConsole::Info(const Invocation& call) {
    const auto [word, rest] = SplitWord(call.args);
    // Given as a failure, so "info" alone also ends a command file.
    if (word.empty())
        Fail("List of info subcommands: " + [] {
            std::string names;
            for (const Subcommand& s : kInfoCommands) AppendListed(names, s.name);
            return names;
        }() + ".");
    std::string_view name = word;
    if (name == "b" || name == "break") name = "breakpoints";
    const Subcommand* sub = FindByPrefix(kInfoCommands, name, "info command");
    if (sub == nullptr) Fail("Undefined info command: \"" + std::string(word) + "\". Try \"help info\".");
    const std::string_view what = sub->name;
    if (what == "breakpoints") {
        ShowPointTable(false);
    } else if (what == "watchpoints") {
        ShowPointTable(true);
    } else if (what == "registers") {
        ShowRegisters(rest);
    } else if (what == "display") {
        if (displays_.empty()) {
            Say("There are no auto-display expressions now.");
            return;
        }
        Say("Auto-display expressions now in effect:");
        for (const Shown& s : displays_)
            Say(std::to_string(s.id) + ":   " + (s.format.empty() ? "" : "/" + s.format + " ") + s.expression);
    } else if (what == "frame") {
        ShowFrame();
    } else if (what == "symbol") {
        const uint16_t address = uint16_t(Number(rest));
        const std::string symbol = SymbolText(address, names_.get());
        Say(symbol.empty() ? "No symbol matches " + std::string(rest) + "." : symbol);
    } else if (what == "line") {
        if (names_ == nullptr || !names_->HasLines()) Fail("No line table: the program has no source lines.");
        const uint16_t at = rest.empty() ? FrameAddresses()[size_t(frame_)] : Location(rest);
        const std::optional<SourcePosition> position = names_->LineAt(at);
        if (!position) Fail("No line number information available for address " + Hex4(at) + ".");
        // The line's code: back to its first byte, on to one past its last.
        uint32_t first = at;
        const auto same = [&](uint32_t a) {
            const std::optional<SourcePosition> p = names_->LineAt(a);
            return p && p->file == position->file && p->line == position->line;
        };
        while (first > 0 && same(first - 1)) --first;
        uint32_t end = at;
        while (end <= 0xFFFF && same(end)) ++end;
        const auto named = [&](uint32_t a) {
            const std::string symbol = SymbolText(a, names_.get());
            return Hex4(a) + (symbol.empty() ? "" : " <" + symbol + ">");
        };
        Say("Line " + std::to_string(position->line) + " of \"" + names_->Files()[position->file].name +
            "\" starts at address " + named(first) + " and ends at " + named(end) + ".");
    }
}

// ---------------------------------------------------------------------------
// Changing

void DebugConsole::Assign(std::string_view text) {
    // The first lone '=': not part of ==, !=, <= or >=.
    size_t at = std::string_view::npos;
    // In "[X] = 1" the sign is at 4. Comparison signs are stepped over, and for == both characters
    // at once, so the second one is not taken for an assignment.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') continue;
        const char before = i > 0 ? text[i - 1] : ' ';
        const char after = i + 1 < text.size() ? text[i + 1] : ' ';
        if (after == '=' || before == '=' || before == '!' || before == '<' || before == '>') {
            if (after == '=') ++i;
            continue;
        }
        at = i;
        break;
    }
    if (at == std::string_view::npos) Fail("Expected \"EXPR = VALUE\", as in set var $A = 3.");
    std::string_view target = Trim(text.substr(0, at));
    // Worked out before the target is looked at, so an error in the value leaves the machine
    // unchanged.
    const uint32_t value = Number(text.substr(at + 1));
    std::string_view name = target.starts_with('$') ? target.substr(1) : target;
    const std::string lower = Lower(name);
    // A register, or a flag of the CCR.
    for (const char* r : {"a", "b", "d", "x", "y", "sp", "pc", "ccr"}) {
        // Registers come before symbols, with or without the $ sign: a symbol called x is not
        // reached by its bare name here.
        if (lower != r) continue;
        const std::string refusal = WithMachine([&](Machine& m) { return WriteRegister(m.cpu, name, value, false); });
        if (!refusal.empty()) FailWith(refusal);
        return;
    }
    // "ccr." and one letter: substr(4) leaves the flag's name, and the last argument tells
    // WriteRegister() that it is a flag.
    if (lower.starts_with("ccr.") && lower.size() == 5) {
        const std::string refusal =
            WithMachine([&](Machine& m) { return WriteRegister(m.cpu, name.substr(4), value, true); });
        if (!refusal.empty()) FailWith(refusal);
        return;
    }
    // After a $ there may still be a hexadecimal address, as in $c000, so only a name with other
    // characters in it is refused as a register.
    if (target.starts_with('$') &&
        !std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
        Fail("Invalid register \"" + std::string(name) + "\": A B D X Y SP PC CCR, or CCR.C and the other flags.");
    // Memory: [ADDR], *ADDR or a name, a word with :2 after it.
    bool word = false;
    // "total:2 = 0d300" writes a word: with the ending cut off total gives the address, and 300 is
    // $012c, so $01 goes there and $2c to the byte after.
    if (target.ends_with(":2")) {
        word = true;
        target = Trim(target.substr(0, target.size() - 2));
    }
    if (target.starts_with('[') && target.ends_with(']')) {
        target = target.substr(1, target.size() - 2);
    } else if (target.starts_with('*')) {
        target = target.substr(1);
    }
    const uint16_t address = uint16_t(Number(target));
    // A value that is too large is refused, not cut to size.
    if (value > (word ? 0xFFFFu : 0xFFu)) Fail(word ? "A word takes 0 to $ffff." : "A byte takes 0 to $ff.");
    const std::string refusal = WithMachine([&](Machine& m) -> std::string {
        const int bytes = word ? 2 : 1;
        // Both bytes are checked before either is written, so a word that touches an I/O register
        // changes nothing.
        for (int i = 0; i < bytes; ++i) {
            if (m.memory.attributes[uint16_t(address + i)] & ATTR_IO)
                return "Cannot write " + Hex(uint16_t(address + i), 4) + ": it is an I/O register.";
        }
        const auto store = [&](uint16_t a, uint8_t byte) {
            m.memory.data[a] = byte;
            m.memory.attributes[a] |= ATTR_INIT;
        };
        if (word) {
            // High byte first, the byte order of the M68HC11. The second address wraps from $ffff
            // to $0000.
            store(address, uint8_t(value >> 8));
            store(uint16_t(address + 1), uint8_t(value));
        } else {
            store(address, uint8_t(value));
        }
        return {};
    });
    if (!refusal.empty()) Fail(refusal);
}

void DebugConsole::Set(const Invocation& call) {
    const auto [word, rest] = SplitWord(call.args);
    if (word.empty()) Fail("Argument required (what to set).");
    // "variable" must be named here, because FindByPrefix() accepts words shorter than a name, not
    // longer ones.
    if (word == "var" || word == "variable") {
        Assign(rest);
        return;
    }
    // "set $A = 3" has no subcommand: the line holds an = and its first word begins none of the
    // names, so the whole of it is an assignment.
    if (call.args.find('=') != std::string::npos && FindByPrefix(kSetCommands, word, "set command") == nullptr) {
        Assign(call.args);
        return;
    }
    const Subcommand* sub = FindByPrefix(kSetCommands, word, "set command");
    if (sub == nullptr) Fail("Undefined set command: \"" + std::string(word) + "\". Try \"help set\".");
    const std::string_view what = sub->name;
    if (what == "var") {
        Assign(rest);
    } else if (what == "board") {
        const std::optional<BoardKind> board = ParseBoardName(Lower(rest));
        if (!board) Fail("Unknown board \"" + std::string(rest) + "\": teach or evb.");
        WithMachine([&](Machine& m) {
            // Only noted in the machine's hardware settings; nothing is reset by this command.
            m.hardware.board = *board;
            return 0;
        });
        Say(std::string("The board is ") + (*board == BoardKind::Evb ? "the M68HC11 EVB" : "the teaching board") +
            " from the next reset.");
    } else if (what == "max-cycles") {
        const uint64_t limit = ReadCount(rest, "cycle limit");
        debugger_.SetCycleLimit(limit);
    } else if (what == "sci") {
        const std::vector<std::string_view> words = Words(rest);
        if (words.size() != 2 || words[0] != "tty" || (words[1] != "on" && words[1] != "off"))
            Fail("Usage: set sci tty on|off.");
        // Accepted without a terminal too, but Drive() turns raw mode on only when standard input
        // is one, hence the message.
        sciTty_ = words[1] == "on";
        if (sciTty_ && !terminalInput_) Say("Standard input is no terminal: use \"input TEXT\" to type into the SCI.");
    }
}

void DebugConsole::Load(const Invocation& call) {
    if (call.args.empty()) Fail("Argument required (a program file).");
    ProgramLoad load;
    const bool loaded =
        WithMachine([&](Machine& m) { return LoadProgramFile(m, host_, call.args, &load, LoadMode::Replace); });
    // On failure the command ends here, with the names, the listing position and the run state of
    // the session still the old ones.
    if (!loaded) Fail(load.problem.empty() ? call.args + " was not loaded." : load.problem);
    std::shared_ptr<const DebugInfo> names = load.debugInfo;
    // S-records carry no names, so an ELF file lying beside them is asked for some. If it cannot
    // be read, the program is used without names and no error is given.
    if (!names && load.format == ProgramFormat::SRecords) {
        if (const std::string beside = FindElfBeside(call.args); !beside.empty()) {
            std::string problem;
            names = LoadSymbolsFile(beside, problem);
            if (names) Say("Names from " + beside + ".");
        }
    }
    // The reset comes after the load, so the PC shown at the end is where the new program starts.
    // The old names are replaced before that place is shown.
    engine_.ResetSequence();
    debugger_.NewProgram();
    names_ = std::move(names);
    programFile_ = call.args;
    started_ = false;
    frame_ = 0;
    // The position holds an index into the old program's files, which means nothing in the new
    // list.
    nextList_.reset();
    Say("Loaded " + call.args + ", " + std::to_string(load.bytesLoaded) + " bytes.");
    ShowPlace(WithMachine([](Machine& m) { return m.cpu.PC; }));
}

void DebugConsole::Save(const Invocation& call) {
    if (call.args.empty()) Fail("Argument required (a snapshot file).");
    std::string problem;
    // Shared by save and restore; restore takes the way below.
    if (call.name == "save") {
        const bool saved = WithMachine([&](Machine& m) { return SaveState(m, call.args, host_, {}, {}, &problem); });
        if (!saved) Fail(problem);
        Say("Saved the machine to " + call.args + ".");
        return;
    }
    const bool recalled = WithMachine([&](Machine& m) {
        const bool ok = RecallState(m, call.args, host_, {}, &problem);
        // Done in the same hold of the machine as the recall, so nobody sees the restored state
        // with the old count.
        if (ok) engine_.RestartEClockCount();
        return ok;
    });
    if (!recalled) Fail(problem);
    // The debugger is told as after a load, but the names stay: a snapshot is taken to belong to
    // the program already there.
    debugger_.NewProgram();
    frame_ = 0;
    Say("Restored the machine from " + call.args + ".");
    ShowPlace(WithMachine([](Machine& m) { return m.cpu.PC; }));
}

void DebugConsole::Input(const Invocation& call) {
    if (call.args.empty()) Fail("Argument required (the text to type, with \\r, \\n and \\xNN).");
    // Only puts the bytes into the terminal; the program reads them when it next runs. No line end
    // is added, so one must be written as \r or \n.
    terminal_.Type(Unescape(call.args));
}

void DebugConsole::Help(const Invocation& call) {
    if (call.args.empty()) {
        Say("Commands (a unique beginning of a name will do; help COMMAND for more):");
        for (const Command& c : Commands()) {
            std::string names = c.name;
            for (const char* alias : c.aliases) names += std::string(", ") + alias;
            char line[320];
            // A command with many aliases pushes its text to the right, and a line longer than the
            // buffer is cut.
            std::snprintf(line, sizeof line, "  %-26s %s", names.c_str(), c.help);
            Say(line);
        }
        Say("Expressions: registers A B D X Y SP PC CCR ($A, $pc), symbols, [ADDR] for the byte there; numbers");
        Say("are hexadecimal ($ or 0x too), 0d123 decimal. Counts and point numbers are decimal.");
        return;
    }
    // Finds the command as Execute() does, so aliases and shortened names work here as well, and
    // an ambiguous one fails with its candidates.
    const Command* c = FindCommand(Trim(call.args));
    if (c == nullptr) Fail("Undefined command: \"" + call.args + "\". Try \"help\".");
    Say(std::string("Usage: ") + c->usage);
    Say(c->help);
    if (c->aliases.size() != 0) {
        std::string names;
        for (const char* alias : c->aliases) AppendListed(names, alias);
        Say("Also: " + names + ".");
    }
    // Chosen by the kind of completion, so only info and set list their subcommands.
    const std::vector<Subcommand>* subs = c->completion == Completion::Info  ? &kInfoCommands
                                          : c->completion == Completion::Set ? &kSetCommands
                                                                             : nullptr;
    if (subs != nullptr) {
        for (const Subcommand& s : *subs) {
            char line[240];
            std::snprintf(line, sizeof line, "  %-12s %s", s.name, s.help);
            Say(line);
        }
    }
}

void DebugConsole::Quit(const Invocation&) {
    // Asks only in the middle of a run and outside batch mode. The session ends when the reading
    // loops next look at quit_.
    if (started_ && !console_.batch && !Confirm("A debugging session is active.\nQuit anyway? ")) return;
    quit_ = true;
}

// ---------------------------------------------------------------------------
// Completion

std::vector<std::string> DebugConsole::Completions(std::string_view line, std::string_view word) const {
    std::vector<std::string> out;
    // LINE is what stands before the word being completed, so its word count tells which argument
    // that is. The candidates are not narrowed to what has been typed of the word.
    const std::vector<std::string_view> before = Words(line);
    const auto commandNames = [&] {
        for (const Command& c : Commands()) out.emplace_back(c.name);
    };
    const auto programNames = [&] {
        if (names_ == nullptr) return;
        for (const ProgramSymbol& s : names_->Symbols()) out.push_back(s.name);
        // A file name is offered with its colon, for FILE:LINE. Once the word has a colon the file
        // is chosen, and the names are left out.
        if (word.find(':') == std::string_view::npos) {
            for (const SourceFile& f : names_->Files()) out.push_back(f.name + ":");
        }
    };
    const auto registers = [&] {
        for (const char* r : {"$A", "$B", "$D", "$X", "$Y", "$SP", "$PC", "$CCR"}) out.emplace_back(r);
    };
    if (before.empty()) {
        commandNames();
        return out;
    }
    std::string_view first = before[0];
    // "x/4xb" is looked up as x, the same cut that Execute() makes.
    first = first.substr(0, first.find('/'));
    const Command* command = nullptr;
    // An ambiguous beginning is thrown as an error, which must not reach the line editor; there
    // are simply no candidates then.
    try {
        command = FindCommand(first);
    } catch (const CommandError&) {
        return out;
    }
    if (command == nullptr) return out;
    switch (command->completion) {
        case Completion::None: break;
        case Completion::Command:
            // Help takes one command, so nothing is offered after the first argument.
            if (before.size() == 1) commandNames();
            break;
        case Completion::Location: programNames(); break;
        case Completion::Expression:
            programNames();
            registers();
            break;
        case Completion::Info:
            if (before.size() == 1) {
                for (const Subcommand& s : kInfoCommands) out.emplace_back(s.name);
            } else if (before[1] == "registers" || before[1] == "r") {
                for (const char* r : {"A", "B", "D", "X", "Y", "SP", "PC", "CCR", "E"}) out.emplace_back(r);
            } else {
                programNames();
            }
            break;
        case Completion::Set:
            if (before.size() == 1) {
                for (const Subcommand& s : kSetCommands) out.emplace_back(s.name);
                registers();
            } else if (before[1] == "board") {
                out = {"teach", "evb"};
            } else if (before[1] == "sci") {
                out = before.size() == 2 ? std::vector<std::string>{"tty"} : std::vector<std::string>{"on", "off"};
            } else {
                programNames();
                registers();
            }
            break;
        case Completion::File: {
            const std::filesystem::path typed(word);
            // Without a folder in the word the current one is searched, and the names are given
            // back as they were typed, without "./".
            const std::filesystem::path folder = typed.has_parent_path() ? typed.parent_path() : ".";
            std::error_code error;
            // With an error code a folder that cannot be opened gives an empty walk instead of an
            // exception.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                std::string name =
                    (typed.has_parent_path() ? folder / entry.path().filename() : entry.path().filename()).string();
                // The slash marks a folder, so that completion can go on inside it.
                if (entry.is_directory(error)) name += "/";
                out.push_back(std::move(name));
            }
            break;
        }
    }
    return out;
}

const std::vector<Command>& Commands() {
    using C = DebugConsole;
    // Built at the first call and then kept, so pointers to its rows stay valid. The methods
    // compare call.name with these names as text, so a name changed here must be changed there
    // too. The order is that of the help list and of the candidates for an ambiguous word.
    static const std::vector<Command> commands = {
        {"run",
         {"r"},
         Completion::None,
         "run",
         "Start the program from its reset and run it until it stops.",
         &C::Running},
        {"continue",
         {"c", "fg"},
         Completion::None,
         "continue [N]",
         "Run on from where the program stands; with N, let the breakpoint it stops at go by N-1 more times.",
         &C::Continue},
        {"step",
         {"s"},
         Completion::None,
         "step [N]",
         "One source line, into a subroutine that is called; one instruction where there are no lines.",
         &C::Step},
        {"next", {"n"}, Completion::None, "next [N]", "One source line, a call run through to its return.", &C::Step},
        {"stepi", {"si"}, Completion::None, "stepi [N]", "One instruction (N instructions).", &C::StepInstruction},
        {"nexti",
         {"ni"},
         Completion::None,
         "nexti [N]",
         "One instruction, a JSR or BSR run until it returns.",
         &C::StepInstruction},
        {"finish",
         {"fin"},
         Completion::None,
         "finish",
         "Run until the current subroutine returns to its caller.",
         &C::Finish},
        {"until",
         {"u"},
         Completion::Location,
         "until [LOC]",
         "Run until LOC is reached; without LOC as next.",
         &C::Until},
        {"advance",
         {},
         Completion::Location,
         "advance LOC",
         "Run until LOC is reached, or the program stops.",
         &C::Advance},
        {"reverse-stepi",
         {"rsi"},
         Completion::None,
         "reverse-stepi [N]",
         "Go back one instruction (N).",
         &C::ReverseInstruction},
        {"reverse-step",
         {"rs"},
         Completion::None,
         "reverse-step [N]",
         "Go back to the source line before.",
         &C::ReverseLine},
        {"reverse-next",
         {"rn"},
         Completion::None,
         "reverse-next [N]",
         "Go back to the source line before, a call it made gone back over whole.",
         &C::ReverseLine},
        {"reverse-continue",
         {"rc"},
         Completion::None,
         "reverse-continue",
         "Go back until a breakpoint, a watched access or the beginning of the recording.",
         &C::ReverseContinue},
        {"reset",
         {},
         Completion::None,
         "reset",
         "Reset the board: the program stands at its start again.",
         &C::Running},
        {"kill", {"k"}, Completion::None, "kill", "End the run: the board is reset, nothing runs.", &C::Running},
        {"break",
         {"b", "br"},
         Completion::Location,
         "break [LOC] [if EXPR]",
         "A breakpoint at LOC (a symbol, SYMBOL+N, FILE:LINE, an address; here without LOC), stopping only when "
         "EXPR holds.",
         &C::Break},
        {"tbreak",
         {"tb"},
         Completion::Location,
         "tbreak [LOC] [if EXPR]",
         "A breakpoint that is deleted when it first stops the program.",
         &C::Break},
        {"watch",
         {},
         Completion::Expression,
         "watch ADDR [if EXPR]",
         "Stop after the program writes the byte at ADDR (a symbol, [EXPR], an address; ADDR:2 the word).",
         &C::Watch},
        {"rwatch",
         {},
         Completion::Expression,
         "rwatch ADDR [if EXPR]",
         "Stop after the program reads the byte.",
         &C::Watch},
        {"awatch",
         {},
         Completion::Expression,
         "awatch ADDR [if EXPR]",
         "Stop after the program reads or writes the byte.",
         &C::Watch},
        {"dprintf",
         {},
         Completion::Location,
         "dprintf LOC,\"TEXT {EXPR}\"",
         "At LOC print the text, each {EXPR} replaced by its value, and run on.",
         &C::Dprintf},
        {"delete", {"d"}, Completion::None, "delete [N...]", "Delete the points numbered, or every point.", &C::Delete},
        {"disable", {}, Completion::None, "disable [N...]", "Keep the points but let them stop nothing.", &C::Enable},
        {"enable", {}, Completion::None, "enable [N...]", "Let the points stop the program again.", &C::Enable},
        {"condition",
         {},
         Completion::Expression,
         "condition N [EXPR]",
         "Stop at point N only when EXPR holds; without EXPR always.",
         &C::Condition},
        {"ignore", {}, Completion::None, "ignore N COUNT", "Let point N go by COUNT more times.", &C::Ignore},
        {"print",
         {"p", "inspect"},
         Completion::Expression,
         "print[/x|d|u|c|t] EXPR",
         "The value of EXPR: x hexadecimal, d signed, u unsigned, c a character, t binary.",
         &C::Print},
        {"x",
         {},
         Completion::Expression,
         "x/NFU ADDR",
         "N units from ADDR: format x d u c t, or i for instructions; unit b bytes, h 16-bit words.",
         &C::Examine},
        {"display", {}, Completion::Expression, "display[/FMT] EXPR", "Show EXPR now and at every stop.", &C::Display},
        {"undisplay",
         {},
         Completion::None,
         "undisplay [N...]",
         "Stop showing the displays numbered, or all.",
         &C::Undisplay},
        {"info", {"i"}, Completion::Info, "info WHAT", "What the debugger knows:", &C::Info},
        {"backtrace",
         {"bt", "where"},
         Completion::None,
         "backtrace [N]",
         "The calls the stack holds, innermost first.",
         &C::Backtrace},
        {"frame",
         {"f"},
         Completion::None,
         "frame [N]",
         "Select frame N of the backtrace, or show the selected one.",
         &C::Frame},
        {"up", {}, Completion::None, "up [N]", "Select the frame of the caller.", &C::Frame},
        {"down", {}, Completion::None, "down [N]", "Select the frame the selected one called.", &C::Frame},
        {"list",
         {"l"},
         Completion::Location,
         "list [LOC|LINE]",
         "Ten source lines around LOC or the selected frame's line; again for the next ten.",
         &C::List},
        {"disassemble",
         {},
         Completion::Location,
         "disassemble [LOC]",
         "The instructions of the subroutine holding LOC (or the selected frame's place).",
         &C::Disassemble},
        {"set",
         {},
         Completion::Set,
         "set WHAT",
         "Change the machine or the session (set $A = 3, set var total:2 = 0d300):",
         &C::Set},
        {"load", {}, Completion::File, "load FILE", "Load a program in place of the one there and reset.", &C::Load},
        {"save", {}, Completion::File, "save FILE", "Save the machine (memory and registers) as a snapshot.", &C::Save},
        {"restore", {}, Completion::File, "restore FILE", "Take the machine back from a snapshot.", &C::Save},
        {"input",
         {},
         Completion::None,
         "input TEXT",
         "Type TEXT into the program's SCI (\\r, \\n, \\t, \\\\ and \\xNN for other bytes).",
         &C::Input},
        {"help", {"h"}, Completion::Command, "help [COMMAND]", "The commands, or what one of them does.", &C::Help},
        {"quit", {"q", "exit"}, Completion::None, "quit", "End the session.", &C::Quit},
    };
    return commands;
}

}  // namespace

int RunDebugConsole(const RunnerOptions& options, const DebugConsoleOptions& console) {
    // The returned set is passed to the session, which uses it for its signal descriptor and for
    // noticing Ctrl+C while a course runs.
    const sigset_t interrupt = BlockInterrupt();
    if (options.programs.empty() && options.recallFile.empty()) {
        std::fprintf(stderr, "zentrel-run: --debug needs a program\n");
        return kExitUsage;
    }
    const auto machine = std::make_unique<Machine>();
    ConsoleHost host;
    PreparedRun prepared;
    // Filled by PrepareMachine() and then moved into the session's debugger, as prepared is;
    // neither is to be used after that.
    PointTable points(*machine);
    // On failure the usage status is returned before a session exists, so a box shown by the host
    // goes to standard error.
    if (!PrepareMachine(*machine, host, options, points, &prepared)) return kExitUsage;
    // Declared last, so it is destroyed first: its destructor still calls the host and the
    // machine.
    DebugConsole session(*machine, host, options, console, std::move(prepared), std::move(points), interrupt);
    return session.Run();
}
