/*
 * Sorts out the command line, then brings the machine up from the stored settings. Parsing yields
 * at most one file, split into a program to load and a document to show, plus an optional board
 * for this start. That board can be laid over the settings by a wrapping store, which answers for
 * the board until a new one is written. Start-up takes the board and memory settings before
 * power-on, and the remaining hardware settings only after the program is loaded.
 */
#include "run/startup.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "board/board.h"
#include "run/assembled_program.h"

// For example, demo.s19 gives demo.s19 and demo.MAP, demo.asm gives demo.asm twice, and a plain
// text notes.lst gives no program and notes.lst as the document.
CommandLineFiles ParseCommandLineFile(const std::string& argument) {
    if (argument.empty()) return {};
    std::filesystem::path path(argument);
    const std::string extension = LowerCaseExtension(argument);
    // A source is both: assembled as the program, shown as the document.
    if (IsAssemblySourceName(argument)) return {argument, argument};
    const bool program = extension == ".s19" || extension == ".srec" || extension == ".elf";
    // The content is looked into only when the extension does not settle it, so a file named .s19
    // counts as a program whatever it holds.
    if (!program && !LooksLikeProgramFile(argument)) return {"", argument};
    return {argument, path.replace_extension(".MAP").string()};
}

void StartUpMachine(Machine& m, SettingsStore& store, MessageHost& host, const std::string& s19Path,
                    const StartupHooks& hooks, ProgramLoad* load) {
    // The board first: the EVB powers on with its own memory map, whose
    // internal RAM at $0000 is no no-access area.
    m.hardware.board = ReadBoardSetting(store);
    const bool evb = m.hardware.board == BoardKind::Evb;
    if (evb) m.protections.noAccessBytes = 0;
    const MemoryConfig memory = ReadMemorySettings(store);
    // Must come before the load, which writes into the memory map set up here.
    PowerOn(m, evb ? WithEvbDefaults(memory) : memory);
    // Loaded over the fresh map without a reset: the PC stays where power-on
    // put it, even when the file brings its own reset vector.
    if (!s19Path.empty()) LoadProgramFile(m, host, s19Path, load);
    ReadHardwareSettings(store, m.hardware);
    m.hardware.board = ReadBoardSetting(store);
    m.hardware.spiDevice = ReadSpiDeviceSetting(store);
    // Read after the load, so the stored choice is not yet in effect while the program is written
    // into memory.
    m.protections.reportRomWrite = ReadReportRomWrite(store);
    if (hooks.buildOpcodeTables) hooks.buildOpcodeTables();
    IoReset(m);
}

DesktopArguments ParseDesktopArguments(const std::vector<std::string>& args) {
    DesktopArguments out;
    static const std::pair<const char*, Screenshot> kScreenshots[] = {{"--screenshot", Screenshot::Windows},
                                                                      {"--screenshot-board", Screenshot::Board},
                                                                      {"--screenshot-debug", Screenshot::Debug},
                                                                      {"--screenshot-evb", Screenshot::Evb}};
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Accepts --board=evb as well as --board evb. The second form advances i, so the loop does
        // not take the value for a FILE; arg still refers to the option itself.
        const auto value = [&](const char* option) -> std::optional<std::string> {
            const std::string prefix = std::string(option) + "=";
            if (arg.starts_with(prefix)) return arg.substr(prefix.size());
            if (i + 1 < args.size()) return args[++i];
            out.error = std::string(option) + " needs a value";
            return std::nullopt;
        };
        const auto named = [&](const char* option) {
            return arg == option || arg.starts_with(std::string(option) + "=");
        };
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (named("--board")) {
            const std::optional<std::string> name = value("--board");
            if (!name) return out;
            out.board = ParseBoardName(*name);
            if (!out.board) {
                out.error = "no board '" + *name + "': the boards are teach (or teaching) and evb";
                return out;
            }
        } else if (arg == "--") {
            // Whatever follows -- is a file name, even one that starts with a dash.
            files.insert(files.end(), args.begin() + long(i) + 1, args.end());
            // The rest has been taken over whole, so the loop must not see it again.
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Compared whole, so --screenshot does not also catch --screenshot-board. A lone dash
            // is too short for this branch and counts as a file name.
            const auto shot = std::find_if(std::begin(kScreenshots), std::end(kScreenshots),
                                           [&](const auto& s) { return arg == s.first; });
            if (shot == std::end(kScreenshots)) {
                out.error = "unknown option '" + arg + "'";
                return out;
            }
            const std::optional<std::string> file = value(shot->first);
            if (!file) return out;
            out.screenshot = shot->second;
            out.screenshotFile = *file;
        } else {
            files.push_back(arg);
        }
    }
    // Counted after the loop, so a bad option is reported ahead of too many files. On any refusal
    // out.files stays empty.
    if (files.size() > 1) {
        out.error = "one FILE at most, not " + std::to_string(files.size());
        return out;
    }
    out.files = ParseCommandLineFile(files.empty() ? std::string() : files.front());
    return out;
}

std::string BoardOverrideStore::GetProfileString(const std::string& section, const std::string& key,
                                                 const std::string& defaultValue) {
    // Matches on the key alone, whatever the section, and answers with the board's name in text
    // form, as a stored setting would be.
    if (board_ && key == kKeyBoard) return BoardName(*board_);
    return stored_.GetProfileString(section, key, defaultValue);
}

void BoardOverrideStore::WriteProfileString(const std::string& section, const std::string& key,
                                            const std::string& value) {
    // The user chose a board: from now on the stored one holds.
    if (key == kKeyBoard) board_.reset();
    stored_.WriteProfileString(section, key, value);
}
