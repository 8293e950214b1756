// Bringing the machine up when the main frame is created, and the rule that
// picks the program to load from the command line. The order matters: it
// decides which settings are in effect while the command-line program loads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"
#include "run/program_loader.h"
#include "run/settings.h"

struct CommandLineFiles {
    std::string s19Path;   // the program to load (S-records, ELF or a source); empty: none
    std::string document;  // the listing to open; empty when no argument was given
};

// An argument names a program when its extension is .s19, .srec or .elf in
// any case, or when the file's content is one (ELF, or S-records). The
// listing is then the program's name with .MAP in place of its extension
// (the desktop looks for .lst and .LST as well). Anything else is the
// listing itself. A Motorola-syntax source (.asm, .a11) is both the program,
// assembled as it loads, and the document. The whole argument is kept however long it is: cutting a
// path short would load a different file.
CommandLineFiles ParseCommandLineFile(const std::string& argument);

// The desktop program's command line: zentrel [--board teach|evb] [FILE],
// --help, --version, and the screenshot modes the scripts use.
enum class Screenshot { None, Windows, Board, Debug, Evb };
struct DesktopArguments {
    CommandLineFiles files;
    std::optional<BoardKind> board;  // for this start only; Setup, Hardware still chooses for the next
    bool help = false;
    bool version = false;
    Screenshot screenshot = Screenshot::None;
    std::string screenshotFile;
    std::string error;  // the refusal, for the usage text: the program then ends with status 2
};
inline constexpr const char* kDesktopUsage =
    "Usage: zentrel [--board teach|evb] [FILE]\n"
    "  FILE             a program (.s19, .elf, .asm, .a11) to load, or a listing to open\n"
    "  --board NAME     start on the teaching board (teach, teaching) or the EVB (evb)\n"
    "  --help           show this and end\n"
    "  --version        show the version and end\n";
// args as main has them after Qt took its own, without the program's name.
DesktopArguments ParseDesktopArguments(const std::vector<std::string>& args);

// The settings with the board of the command line in place of the stored
// one, until the user chooses a board (which is then stored as always).
class BoardOverrideStore final : public SettingsStore {
public:
    BoardOverrideStore(SettingsStore& stored, std::optional<BoardKind> board) : stored_(stored), board_(board) {}
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

private:
    SettingsStore& stored_;
    std::optional<BoardKind> board_;
};

// What the front end does in the middle of start-up; each may be left empty.
struct StartupHooks {
    std::function<void()> buildOpcodeTables;  // between reading the timer settings and IoReset
};

// The machine's part of creating the main frame, after the frame, tool bar
// and status bar exist: memory settings, PowerOn, the command-line program
// (its errors as boxes, no reset after it; what it loaded in *load), the
// timer settings, the opcode tables, IoReset. The front end then sets up its
// own windows, the sync event and timer 3; the CPU stays idle.
void StartUpMachine(Machine& m, SettingsStore& store, MessageHost& host, const std::string& s19Path,
                    const StartupHooks& hooks = {}, ProgramLoad* load = nullptr);
