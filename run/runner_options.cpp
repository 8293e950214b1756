#include "run/runner_options.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "run/points.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits only, in the given base; the value saturates instead of
// overflowing, so a huge number is reported as out of range.
std::optional<uint64_t> ParseDigits(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) return std::nullopt;
        const uint64_t max = std::numeric_limits<uint64_t>::max();
        value = value > (max - uint64_t(d)) / uint64_t(base) ? max : value * uint64_t(base) + uint64_t(d);
    }
    return value;
}

// An address or mask: hexadecimal, with or without 0x or $ in front.
std::optional<uint64_t> ParseHex(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        text.remove_prefix(1);
    }
    return ParseDigits(text, 16);
}

// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about "'" + string
// once sanitizers change its inlining.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

// The address field keeps its initial value when its text holds no number.
// A command line has no initial value to keep, so such text is a mistake;
// reading it with two different initial values shows whether one was kept.
bool HoldsAddressNumber(const std::string& text) {
    return !(ParseAddressText(text, 0) == uint16_t(0) && ParseAddressText(text, 1) == uint16_t(1));
}

class Parser {
public:
    Parser(std::span<const std::string> args, std::string& error) : args_(args), error_(error) {}

    bool AtEnd() const { return next_ >= args_.size(); }
    const std::string& Take() { return args_[next_++]; }

    // The value of an option: "--name VALUE" or "--name=VALUE".
    std::optional<std::string> Value(const std::string& name, std::optional<std::string> inline_value) {
        if (inline_value) return inline_value;
        if (AtEnd()) return Fail(name + " needs a value");
        return Take();
    }

    std::optional<uint16_t> Hex16(const std::string& name, const std::string& text) {
        const std::optional<uint64_t> v = ParseHex(text);
        if (!v) return Fail(name + ": " + Quoted(text) + " is not a hexadecimal number");
        if (*v > 0xFFFF) return Fail(name + ": " + Quoted(text) + " is out of range 0-ffff");
        return uint16_t(*v);
    }

    std::optional<uint64_t> Decimal(const std::string& name, const std::string& text, uint64_t min, uint64_t max) {
        const std::optional<uint64_t> v = ParseDigits(text, 10);
        if (!v) return Fail(name + ": " + Quoted(text) + " is not a decimal number");
        if (*v < min || *v > max) {
            return Fail(name + ": " + Quoted(text) + " is out of range " + std::to_string(min) + "-" +
                        std::to_string(max));
        }
        return v;
    }

    // ADDR[:LEN], the address in hexadecimal and the length in decimal.
    std::optional<DumpRequest> Dump(const std::string& name, const std::string& text) {
        const size_t colon = text.find(':');
        const std::optional<uint16_t> address = Hex16(name, text.substr(0, colon));
        if (!address) return std::nullopt;
        DumpRequest dump{*address, 16};
        if (colon != std::string::npos) {
            const std::optional<uint64_t> length = Decimal(name + " length", text.substr(colon + 1), 1, 0x10000);
            if (!length) return std::nullopt;
            dump.length = uint32_t(*length);
        }
        return dump;
    }

    // An address for a breakpoint, a watchpoint or a call. Whether it is a
    // usable address is decided later, with the command's own refusal.
    std::optional<std::string> Address(const std::string& name, const std::string& text) {
        if (!HoldsAddressNumber(text)) return Fail(name + ": " + Quoted(text) + " is not an address");
        return text;
    }

    std::optional<std::string> FileName(const std::string& name, const std::string& text) {
        if (text.empty()) return Fail(name + " needs a file name");
        return text;
    }

    std::nullopt_t Fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return std::nullopt;
    }

private:
    std::span<const std::string> args_;
    std::string& error_;
    size_t next_ = 0;
};

}  // namespace

bool ParseRunnerOptions(std::span<const std::string> args, RunnerOptions& options, std::string& error) {
    error.clear();
    Parser p(args, error);
    std::vector<std::string> files;
    // The options that shape the machine before a load or at its reset; a
    // recalled snapshot brings all of that with it.
    std::vector<std::string> machineShaping;
    bool optionsEnded = false;
    while (!p.AtEnd()) {
        const std::string arg = p.Take();
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const auto flag = [&](bool& target, bool value) {
            if (inlineValue) {
                p.Fail(name + " takes no value");
                return false;
            }
            target = value;
            return true;
        };
        const auto hex = [&](uint16_t& target) {
            const std::optional<std::string> text = p.Value(name, inlineValue);
            const std::optional<uint16_t> v = text ? p.Hex16(name, *text) : std::nullopt;
            if (v) target = *v;
            return v.has_value();
        };
        const auto decimal = [&](auto& target, uint64_t min, uint64_t max) {
            const std::optional<std::string> text = p.Value(name, inlineValue);
            const std::optional<uint64_t> v = text ? p.Decimal(name, *text, min, max) : std::nullopt;
            if (v) target = static_cast<std::remove_reference_t<decltype(target)>>(*v);
            return v.has_value();
        };
        const auto text = [&](std::string& target, auto check) {
            const std::optional<std::string> value = p.Value(name, inlineValue);
            const std::optional<std::string> v = value ? (p.*check)(name, *value) : std::nullopt;
            if (v) target = *v;
            return v.has_value();
        };
        const auto address = [&](std::vector<std::string>& list) {
            std::string value;
            if (!text(value, &Parser::Address)) return false;
            list.push_back(value);
            return true;
        };
        if (name == "--ram" || name == "--rom" || name == "--pc" || name == "--sp" || name == "--no-reset" ||
            name == "--noaccess") {
            machineShaping.push_back(name);
        }
        bool ok = false;
        if (name == "--ram") {
            ok = hex(options.memory.ramMask);
        } else if (name == "--rom") {
            ok = hex(options.memory.romMask);
        } else if (name == "--pc") {
            ok = hex(options.memory.defaultPc);
        } else if (name == "--sp") {
            ok = hex(options.memory.defaultSp);
        } else if (name == "--no-reset") {
            ok = flag(options.reset, false);
        } else if (name == "--cop") {
            ok = decimal(options.copRate, 0, 5000000);
        } else if (name == "--rti") {
            ok = decimal(options.rtiRate, 100, 1000000);
        } else if (name == "--sci") {
            ok = decimal(options.sciRate, 10, 1000000);
        } else if (name == "--eclock") {
            ok = decimal(options.eClock, 0, 10000);
        } else if (name == "--noaccess") {
            ok = decimal(options.protections.noAccessBytes, 0, 255);
        } else if (name == "--no-report-uninit") {
            ok = flag(options.protections.reportUninitializedRead, false);
        } else if (name == "--no-report-code-fetch") {
            ok = flag(options.protections.reportCodeFetchFromRam, false);
        } else if (name == "--no-report-io") {
            ok = flag(options.protections.reportUnsupportedIo, false);
        } else if (name == "--no-stack-uninit") {
            ok = flag(options.protections.stackPullUninitializes, false);
        } else if (name == "--max-cycles") {
            ok = decimal(options.maxCycles, 1, std::numeric_limits<uint64_t>::max() - 1);
        } else if (name == "--regs") {
            ok = flag(options.regs, true);
        } else if (name == "--stats") {
            ok = flag(options.stats, true);
        } else if (name == "--help" || name == "-h") {
            ok = flag(options.help, true);
        } else if (name == "--dump") {
            const std::optional<std::string> text = p.Value(name, inlineValue);
            const std::optional<DumpRequest> dump = text ? p.Dump(name, *text) : std::nullopt;
            if (dump) options.dumps.push_back(*dump);
            ok = dump.has_value();
        } else if (name == "--break") {
            ok = address(options.breakpoints);
        } else if (name == "--watch") {
            ok = address(options.watchpoints);
        } else if (name == "--call") {
            ok = text(options.callAddress, &Parser::Address);
        } else if (name == "--trace") {
            ok = text(options.traceFile, &Parser::FileName);
        } else if (name == "--recall") {
            ok = text(options.recallFile, &Parser::FileName);
        } else if (name == "--save") {
            ok = text(options.saveFile, &Parser::FileName);
        } else {
            p.Fail("unknown option " + Quoted(arg));
        }
        if (!ok) return false;
    }
    if (options.help) return true;
    if (!options.callAddress.empty() && !options.traceFile.empty()) {
        p.Fail("--trace cannot be given with --call: a subroutine call is never traced");
        return false;
    }
    if (!options.recallFile.empty()) {
        if (!machineShaping.empty()) {
            p.Fail(machineShaping[0] +
                   " cannot be given with --recall: the snapshot brings the memory map and "
                   "the registers, and nothing is reset");
            return false;
        }
        if (!files.empty()) {
            p.Fail("--recall starts from a snapshot: no program file expected, got " + Quoted(files[0]));
            return false;
        }
        return true;
    }
    if (files.empty()) {
        p.Fail("no program file given");
        return false;
    }
    if (files.size() > 1) {
        p.Fail("one program file expected, got " + Quoted(files[1]) + " as well");
        return false;
    }
    options.program = files[0];
    return true;
}

std::string RunnerUsage() {
    return "Usage: zentrel-run [options] PROGRAM.s19\n"
           "       zentrel-run [options] --recall SNAPSHOT\n"
           "Loads the S-record program into a fresh M68HC11 board, resets it and runs it until it\n"
           "stops; or starts from a saved snapshot instead. SCI output goes to standard output,\n"
           "standard input is typed into the SCI; reports go to standard error. Ctrl+C stops the\n"
           "run as the Stop command does and prints the registers.\n"
           "\n"
           "Memory configuration (hexadecimal):\n"
           "  --ram HEX              RAM block mask, bit i for block $i000-$iFFF (default 00ff)\n"
           "  --rom HEX              ROM block mask, where the program may be loaded (default ff00)\n"
           "  --pc HEX               power-on PC, 0 for the reset vector (default 8000)\n"
           "  --sp HEX               power-on SP (default 7fff)\n"
           "  --no-reset             keep the power-on PC and SP: no reset after loading\n"
           "Hardware (decimal):\n"
           "  --cop N                COP period in E clocks, 0-5000000, 0 is off (default 0)\n"
           "  --rti N                RTI period in E clocks, 100-1000000 (default 20000)\n"
           "  --sci N                E clocks per SCI character, 10-1000000 (default 2000)\n"
           "  --eclock KHZ           hold execution to this E-clock rate, 0-10000, 0 is off (default 0)\n"
           "Protections:\n"
           "  --noaccess N           no-access bytes from $0000, 0-255 (default 4)\n"
           "  --no-report-uninit     do not report reading uninitialized RAM\n"
           "  --no-report-code-fetch do not report code fetched from RAM\n"
           "  --no-report-io         do not report access of unsupported I/O\n"
           "  --no-stack-uninit      stack pulls leave the bytes initialized\n"
           "Run control (ADDR is read as the Select Address field reads it: hexadecimal):\n"
           "  --break ADDR           set a breakpoint; may be repeated\n"
           "  --watch ADDR           set a watchpoint; may be repeated\n"
           "  --call ADDR            Call Subroutine at ADDR instead of Run; exit status 0 when it returns\n"
           "  --trace FILE           run traced, writing every trace line to FILE (not with --call)\n"
           "  --max-cycles N         stop once the run has taken N E clocks or more\n"
           "Snapshots (the HC11CORE.BIN format):\n"
           "  --recall FILE          start from this snapshot instead of a program file; it brings the\n"
           "                         memory map and the registers, so the memory configuration options,\n"
           "                         --no-reset and --noaccess cannot be given with it\n"
           "  --save FILE            write a snapshot when the run has ended, however it ended\n"
           "Report:\n"
           "  --regs                 print the registers at the end\n"
           "  --dump ADDR[:LEN]      print LEN bytes (decimal, default 16) from hexadecimal ADDR\n"
           "  --stats                print instructions executed, E clocks, host seconds, millions of\n"
           "                         instructions and E clocks per second, and with --trace the\n"
           "                         trace lines and lines per second\n"
           "  --help                 show this text\n"
           "\n"
           "Exit status: 0 STOP instruction, or a call that returned; 1 execution error; 2 bad usage,\n"
           "or a program, snapshot or trace file that could not be read or written, or a breakpoint\n"
           "or watchpoint refused; 3 cycle limit reached; 4 breakpoint or watchpoint;\n"
           "130 stopped by Ctrl+C.\n";
}

void ApplyRunnerOptions(Machine& m, const RunnerOptions& options) {
    m.hardware.COPrate = options.copRate;
    m.hardware.SCIrate = options.sciRate;
    m.hardware.RTIrate = options.rtiRate;
    m.hardware.EClock.store(options.eClock, std::memory_order_relaxed);
    m.protections = options.protections;
}

std::string FormatRegisters(const CpuState& cpu) {
    char text[96];
    std::snprintf(text, sizeof text, "A=%02x B=%02x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%u", cpu.GetA(),
                  cpu.GetB(), cpu.X, cpu.Y, cpu.SP, cpu.PC, cpu.PackCcr(), cpu.EClockTicks);
    return text;
}

std::string FormatBoxLine(const MessageBoxText& box) {
    std::string line = box.caption;
    line += line.ends_with(':') ? " " : ": ";
    for (char c : box.text) {
        if (c == '\n') {
            line += " / ";
        } else {
            line.push_back(c);
        }
    }
    return line;
}

std::optional<uint16_t> ReadAddressOption(const std::string& text, MessageHost& host) {
    const std::optional<uint16_t> address = ParseAddressText(text, 0);
    if (!address) host.ShowMessageBox(InvalidAddressBox());
    return address;
}

bool ApplyRunnerPoints(Machine& m, MessageHost& host, const RunnerOptions& options) {
    for (const std::string& text : options.breakpoints) {
        const std::optional<uint16_t> address = ReadAddressOption(text, host);
        if (!address || !SetBreakpoint(m, host, *address)) return false;
    }
    for (const std::string& text : options.watchpoints) {
        const std::optional<uint16_t> address = ReadAddressOption(text, host);
        if (!address || !SetWatchpoint(m, host, *address)) return false;
    }
    return true;
}

int RunnerExitCode(ExecStatus status, RunnerStop stop) {
    if (status & ST_STOP) return kExitStop;
    if (status & (ST_BREAKPOINT | ST_WATCHPOINT)) return kExitBreakpoint;
    if (status != 0) return kExitExecutionError;
    switch (stop) {
        case RunnerStop::CycleLimit: return kExitCycleLimit;
        case RunnerStop::Interrupt: return kExitInterrupted;
        case RunnerStop::None: break;
    }
    return kExitStop;
}

bool CallReturned(ExecStatus status, uint16_t statusAddress) { return status == ST_BREAKPOINT && statusAddress == 0; }
