// Test suites: reading a suite file and refusing its mistakes, each kind of
// expectation passing and failing on a small program, many programs by
// glob through the built binary with its JUnit and JSON files, and cases
// that give what zentrel-run gives for the same options. Every run of the
// binary has its output captured in files: its "N passed, M failed" line
// is not this project's own test summary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "cli/runner_options.h"
#include "debuginfo/debug_info.h"
#include "run/points.h"
#include "suite/gradebook.h"
#include "suite/suite_reader.h"
#include "suite/suite_report.h"
#include "suite/suite_runner.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

const std::string kProgramDir = ZENTREL_TEST_PROGRAM_DIR;
const std::string kAdderElf = kProgramDir + "/suite_adder.elf";
const std::string kAdderS19 = kProgramDir + "/suite_adder.s19";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Process {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a command with its standard input from a file and both outputs into
// files, so that nothing it prints reaches the test log.
Process RunCommand(const std::string& command, const fs::path& dir, const std::string& input = "") {
    WriteFile(dir / "stdin", input);
    const std::string line = command + " <'" + (dir / "stdin").string() + "' >'" + (dir / "stdout").string() + "' 2>'" +
                             (dir / "stderr").string() + "'";
    const int status = std::system(line.c_str());
    Process p;
    p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.out = ReadAll(dir / "stdout");
    p.err = ReadAll(dir / "stderr");
    return p;
}

// This build's zentrel-run, or with ZENTREL_RUN_EXE the Windows build's
// zentrel-run.exe under wine (scripts/test-windows.sh).
std::string Binary() {
    if (const char* exe = std::getenv("ZENTREL_RUN_EXE")) return std::string("wine '") + exe + "'";
    return std::string("'") + ZENTREL_RUN_BINARY + "'";
}

// A suite on the adder program, with the case text given.
std::string AdderSuite(const std::string& cases) { return "program = \"" + kAdderElf + "\"\n" + cases; }

// Parses, finds the programs and reads the files the cases name; the
// messages of a refused suite in errors.
bool ReadSuite(const std::string& text, const fs::path& folder, Suite& suite, std::vector<std::string>& errors) {
    return ParseSuiteText(text, "suite.toml", folder.string(), suite, errors) && ResolveSuitePrograms(suite, errors) &&
           ReadSuiteInputs(suite, errors);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// ---- Reading ----

struct BadSuite {
    const char* name;
    std::string text;
    std::string message;  // the whole first message
};

class SuiteRefused : public testing::TestWithParam<BadSuite> {};

TEST_P(SuiteRefused, NamesFileLineAndKey) {
    TempDir dir;
    WriteFile(dir / "lab.s19", ReadAll(kAdderS19));
    WriteFile(dir / "bad.pins", "0 PE1 2.5V\n100 PA9 1\n");
    WriteFile(dir / "short.eeprom", std::string(512, '\xff'));
    WriteFile(dir / "ids.txt", "# lab 4\nana\n../x\n");
    Suite suite;
    std::vector<std::string> errors;
    EXPECT_FALSE(ReadSuite(GetParam().text, dir.path(), suite, errors));
    ASSERT_FALSE(errors.empty());
    std::string message = GetParam().message;
    if (const size_t at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir.path().string());
    EXPECT_EQ(errors.front(), message) << Joined(errors);
}

const std::string kGood = "program = \"lab.s19\"\n[[case]]\nname = \"a\"\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, SuiteRefused,
    testing::Values(
        BadSuite{"Syntax", kGood + "stdin = \"3+4\n",
                 "suite.toml:4: Error while parsing string: unescaped control characters other than TAB (U+0009) are "
                 "explicitly prohibited"},
        BadSuite{"UnknownKeyWithSuggestion", kGood + "stdn = \"3\"\n",
                 "suite.toml:4: key 'stdn': unknown key; did you mean 'stdin'?"},
        BadSuite{"UnknownKeyInDefaults", "program = \"lab.s19\"\n[defaults]\nturbo = true\n[[case]]\nname = \"a\"\n",
                 "suite.toml:3: key 'turbo': unknown key"},
        BadSuite{"CaseKeyAtTheTop", "program = \"lab.s19\"\nstdin = \"x\"\n[[case]]\nname = \"a\"\n",
                 "suite.toml:2: key 'stdin': unknown key at the top of the suite (it goes into [defaults] or a "
                 "[[case]])"},
        // Outside strings and comments, where TOML does not allow it; the
        // parser itself would stumble over some of these characters.
        BadSuite{"CharacterOutsideAscii",
                 kGood + "e_clocks = { max = 25\xd0\xa8"
                         "000 }\n",
                 "suite.toml:4: a character outside ASCII outside a string or comment"},
        BadSuite{"NumberScannedIntoAString", kGood + "stdin =0\"a\xef\xb3\xbf\"\n",
                 "suite.toml:4: a character outside ASCII outside a string or comment"},
        BadSuite{"SignScannedIntoAnArray", kGood + "stdin = +[\"\xce\x9b\"]\n",
                 "suite.toml:4: a character outside ASCII outside a string or comment"},
        // Inside a multi-line string, the parser asks whether the character
        // after a backslash (or the white space and line break after one) is
        // white space, and stumbles over the same characters.
        BadSuite{"CharacterRightAfterABackslash", kGood + "stdout = \"\"\"pro\\\xc3\x8d\"\"\"\n",
                 "suite.toml:4: a character outside ASCII after a backslash in a multi-line string (write it as "
                 "\\uXXXX)"},
        BadSuite{"CharacterAfterALineEndingBackslash", kGood + "stdout = \"\"\"a\\\n  \xc2\xa7\"\"\"\n",
                 "suite.toml:5: a character outside ASCII after a backslash in a multi-line string (write it as "
                 "\\uXXXX)"},
        BadSuite{"ValueOutOfRange", kGood + "cop = 5_000_001\n",
                 "suite.toml:4: key 'cop': expected an integer 0-5000000, got 5000001"},
        BadSuite{"ValueOfTheWrongType", kGood + "no_reset = \"yes\"\n",
                 "suite.toml:4: key 'no_reset': expected true or false, got \"yes\""},
        BadSuite{"HexTextTooLarge", kGood + "ram = \"10000\"\n",
                 "suite.toml:4: key 'ram': expected a hexadecimal number 0-ffff, got \"10000\""},
        BadSuite{"ForcedHexAddressTooLarge", kGood + "break = [\"done\", \"0x10000\"]\n",
                 "suite.toml:4: key 'break': not an address 0-ffff: \"0x10000\""},
        BadSuite{"ByteOutOfRange", kGood + "memory = { result = [0, 256] }\n",
                 "suite.toml:4: key 'memory': 'result': expected an integer 0x0-0xff, got 256"},
        BadSuite{"UnknownRegister", kGood + "regs = { Q = 1 }\n",
                 "suite.toml:4: key 'regs': no register 'Q' (A, B, D, X, Y, SP, PC, CCR)"},
        BadSuite{"RegisterTooWide", kGood + "regs = { a = 0x100 }\n",
                 "suite.toml:4: key 'regs': register A: expected an integer 0x0-0xff, got 256"},
        BadSuite{"BadEnd", kGood + "ends = \"halt\"\n",
                 "suite.toml:4: key 'ends': expected \"stop\", \"breakpoint\", \"breakpoint at ADDR\", "
                 "\"watchpoint\", \"watchpoint at ADDR\", \"error\", \"cycle limit\", \"return\" or \"until\", got "
                 "\"halt\""},
        BadSuite{"ReturnWithoutCall", kGood + "ends = \"return\"\n",
                 "suite.toml:4: key 'ends': \"return\" is how a call ends: the case needs 'call'"},
        BadSuite{"UntilEndWithoutUntil", kGood + "ends = \"until\"\n",
                 "suite.toml:4: key 'ends': \"until\" is how a run to an address ends: the case needs 'until'"},
        BadSuite{"UntilWithCall", kGood + "call = \"double\"\nuntil = \"done\"\n",
                 "suite.toml:5: key 'until': cannot go with 'call': a call runs until the subroutine returns"},
        // The EVB's devices on the teaching board, named with the case
        // even when [defaults] gives them.
        BadSuite{"AdcOnTheTeachingBoard", kGood + "adc = { 1 = \"2.5V\" }\n",
                 "suite.toml:4: key 'adc': the case 'a' runs on the teaching board, which has no A/D converter "
                 "(board = \"evb\" runs it on the EVB)"},
        BadSuite{"PortsFromDefaultsOnTheTeachingBoard",
                 "program = \"lab.s19\"\n[defaults]\nports = { PORTB = 1 }\n[[case]]\nname = \"b\"\n",
                 "suite.toml:3: key 'ports': the case 'b' runs on the teaching board, which has no Ports A to E "
                 "(board = \"evb\" runs it on the EVB)"},
        BadSuite{"AdcChannel", kGood + "board = \"evb\"\nadc = { 8 = 1 }\n",
                 "suite.toml:5: key 'adc': no channel '8' (0-7, for PE0-PE7)"},
        BadSuite{"AdcLevel", kGood + "board = \"evb\"\nadc = { 1 = \"5.5V\" }\n",
                 "suite.toml:5: key 'adc': channel 1: expected an analog level (0-255, or 0-5 volts as \"2.5V\"), "
                 "got \"5.5V\""},
        BadSuite{"SpiDevice", kGood + "board = \"evb\"\nspi = \"uart\"\n",
                 "suite.toml:5: key 'spi': no SPI device 'uart'; the devices are loop and 595"},
        BadSuite{"UnknownPins", kGood + "board = \"evb\"\nports = { PORTF = 0 }\n",
                 "suite.toml:5: key 'ports': no pins 'PORTF' (PORTA, PORTB, PORTC, PORTD, PORTE, 595)"},
        BadSuite{"ShiftRegisterWithoutIt", kGood + "board = \"evb\"\nports = { \"595\" = 0x6f }\n",
                 "suite.toml:5: key 'ports': '595' is the shift register's outputs: the case 'a' needs spi = \"595\""},
        // The files are read with the suite, and refused as the runner refuses them.
        BadSuite{"PinFileLine", kGood + "board = \"evb\"\npins = \"bad.pins\"\n",
                 "suite.toml:5: key 'pins': {dir}/bad.pins: line 2: 'PA9' is no input pin (PA0-PA2, PA7, PC0-PC7, "
                 "PD0-PD5, PE0-PE7, STRA, XIRQ or IRQ)"},
        BadSuite{"EepromImageMissing", kGood + "board = \"evb\"\neeprom = \"boot.eeprom\"\n",
                 "suite.toml:5: key 'eeprom': {dir}/boot.eeprom: no such file (leave 'eeprom' out for an erased "
                 "EEPROM)"},
        BadSuite{"EepromImageSize", kGood + "board = \"evb\"\neeprom = \"short.eeprom\"\n",
                 "suite.toml:5: key 'eeprom': {dir}/short.eeprom: an EEPROM file holds 513 bytes ($B600-$B7FF, then "
                 "CONFIG), this one 512"},
        BadSuite{"SymbolsNotElf", kGood + "symbols = \"lab.s19\"\n",
                 "suite.toml:4: key 'symbols': {dir}/lab.s19: not an ELF file"},
        BadSuite{"CycleLimitWithoutLimit", kGood + "max_cycles = 0\nends = \"cycle limit\"\n",
                 "suite.toml:5: key 'ends': \"cycle limit\" needs a max_cycles above 0"},
        BadSuite{"EClocksBackwards", kGood + "e_clocks = { min = 10, max = 5 }\n",
                 "suite.toml:4: key 'e_clocks': min is above max"},
        BadSuite{"BadPattern", kGood + "stdout_matches = \"(\"\n",
                 "suite.toml:4: key 'stdout_matches': not a regular expression: missing ): ("},
        BadSuite{"RecallWithMemoryMap", kGood + "recall = \"s.bin\"\nrom = 0xff00\n",
                 "suite.toml:5: key 'rom': cannot go with 'recall': the snapshot brings the memory map and the "
                 "registers, and nothing is reset"},
        BadSuite{"UnknownBoard", kGood + "board = \"hc12\"\n",
                 "suite.toml:4: key 'board': no board 'hc12'; the boards are teach (or teaching) and evb"},
        BadSuite{"CaseWithoutName", "program = \"lab.s19\"\n[[case]]\nstdin = \"x\"\n",
                 "suite.toml:2: key 'name': every [[case]] needs a name"},
        BadSuite{"NameTwice", kGood + "[[case]]\nname = \"a\"\n",
                 "suite.toml:5: key 'name': the name 'a' is used by the case at line 2 already"},
        BadSuite{"NoCases", "program = \"lab.s19\"\n", "suite.toml:1: key 'case': the suite has no [[case]]"},
        BadSuite{"NoProgram", "[[case]]\nname = \"a\"\n",
                 "suite.toml:1: key 'program': the suite names no program (program = \"lab3.s19\", or a glob)"},
        BadSuite{"MissingProgram", "program = \"lab3.s19\"\n[[case]]\nname = \"a\"\n",
                 "suite.toml:1: key 'program': no file \"lab3.s19\" in {dir}"},
        BadSuite{"GlobMatchesNothing", "program = [\"lab.s19\", \"sub/*/lab.s19\"]\n[[case]]\nname = \"a\"\n",
                 "suite.toml:1: key 'program': the glob \"sub/*/lab.s19\" matches no file in {dir}"},
        // Grading: points, hints and the bounds of a case.
        BadSuite{"PointsAsText", kGood + "points = \"3\"\n",
                 "suite.toml:4: key 'points': expected an integer or a table such as { stdout = 2, memory = 1 }, got "
                 "\"3\""},
        BadSuite{"PointsBelowZero", kGood + "points = -1\n",
                 "suite.toml:4: key 'points': expected an integer 0-1000000, got -1"},
        BadSuite{"PointsForNoSuchCheck", kGood + "points = { output = 1 }\n",
                 "suite.toml:4: key 'points': no check 'output' (stdout, regs, memory, ports, ends, e_clocks)"},
        BadSuite{"PointsForACheckNotMade", kGood + "stdout = \"7\"\npoints = { stdout = 2, memory = 1 }\n",
                 "suite.toml:5: key 'points': points for 'memory', but the case 'a' checks no memory"},
        BadSuite{"HintAsNumber", kGood + "hint = 3\n", "suite.toml:4: key 'hint': expected a string, got 3"},
        BadSuite{"TimeoutWithoutUnit", kGood + "timeout = 2\n",
                 "suite.toml:4: key 'timeout': expected a duration such as \"2s\", \"1.5s\", \"500ms\" or "
                 "\"2min\", got 2"},
        BadSuite{"TimeoutUnknownUnit", "program = \"lab.s19\"\n[defaults]\ntimeout = \"2h\"\n[[case]]\nname = \"a\"\n",
                 "suite.toml:3: key 'timeout': expected a duration such as \"2s\", \"1.5s\", \"500ms\" or "
                 "\"2min\", got \"2h\""},
        BadSuite{"TimeoutZero", kGood + "timeout = \"0.1ms\"\n",
                 "suite.toml:4: key 'timeout': a duration from 1ms to 24 hours, got \"0.1ms\""},
        BadSuite{"MaxOutputZero", kGood + "max_output = 0\n",
                 "suite.toml:4: key 'max_output': expected an integer 1-1073741824, got 0"},
        // The roster: its file, its ids (which become file names), and a
        // path that names the student.
        BadSuite{"RosterFileMissing", "program = \"{student}.s19\"\nroster = \"class.txt\"\n[[case]]\nname = \"a\"\n",
                 "suite.toml:2: key 'roster': {dir}/class.txt: no such file"},
        BadSuite{"RosterIdWithASlash", "program = \"{student}.s19\"\nroster = \"ids.txt\"\n[[case]]\nname = \"a\"\n",
                 "{dir}/ids.txt:3: the id \"../x\" holds '/' (an id becomes a file name)"},
        BadSuite{"RosterIdWithABackslash",
                 "program = \"{student}.s19\"\nroster = [\"ana\", \"b\\\\c\"]\n[[case]]\nname = \"a\"\n",
                 "suite.toml:2: key 'roster': the id \"b\\c\" holds '\\' (an id becomes a file name)"},
        BadSuite{"RosterIdTwiceInAList",
                 "program = \"{student}.s19\"\nroster = [\"ana\", \"ana\"]\n[[case]]\nname = \"a\"\n",
                 "suite.toml:2: key 'roster': the id \"ana\" is on the roster already"},
        BadSuite{"RosterOfNumbers", "program = \"{student}.s19\"\nroster = 3\n[[case]]\nname = \"a\"\n",
                 "suite.toml:2: key 'roster': expected a file name or a list of ids, got 3"},
        BadSuite{"RosterWithoutStudentInThePath", "program = \"lab.s19\"\nroster = [\"ana\"]\n[[case]]\nname = \"a\"\n",
                 "suite.toml:1: key 'program': with a roster, the path names the student: \"lab.s19\" has no "
                 "{student} (program = \"subs/{student}/lab.s19\")"}),
    test_support::CaseName());

// The folder is the test's temporary one, different on every run.
// A suite names its board: the EVB's timer lab counts its interrupts as the
// chip makes them, its timer registers checked by value, and on the teaching
// board the same program stops at its first timer access.
TEST(SuiteRunner, TheBoardKeyRunsTheCaseOnThatBoard) {
    const std::string folder = ZENTREL_TEST_PROGRAM_DIR;
    const std::string text = R"(program = "evb_timer_lab.s19"
[[case]]
name = "on the EVB"
board = "evb"
memory = { "40" = [36], "41" = [4], "1020" = [0x40], "1024" = [0xc0] }
[[case]]
name = "on the teaching board"
ends = "error"
)";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, folder, suite, errors)) << errors.front();
    EXPECT_EQ(suite.cases[0].options.board, BoardKind::Evb);
    EXPECT_EQ(suite.cases[1].options.board, BoardKind::Teach);
    const SuiteResults results = RunSuite(suite, 2);
    ASSERT_EQ(results.cases.size(), 2u);
    for (const CaseResult& r : results.cases) {
        EXPECT_TRUE(r.passed) << r.name << ": " << r.problem << (r.failures.empty() ? "" : r.failures.front());
    }
}

TEST(SuiteRunner, TheBellIsPartOfTheOutput) {
    // bell_sci sends A, a bell, B, rings the buzzer, then sends C.
    const std::string text = "program = \"bell_sci.s19\"\n[[case]]\nname = \"bells\"\nstdout = \"A\\u0007B\\u0007C\"\n";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, ZENTREL_TEST_PROGRAM_DIR, suite, errors)) << errors.front();
    const CaseResult r = RunSuite(suite, 1).cases.at(0);
    EXPECT_EQ(r.output, "A\aB\aC");
    EXPECT_TRUE(r.passed) << FormatCaseReport(r, false, false);
}

// Motorola-syntax submissions: each assembled as it loads, an assembly
// error that submission's failure with the messages, and breakpoints by
// source line on the others.
TEST(SuiteRunner, AssemblesSourceSubmissionsAndFailsTheOneThatDoesNot) {
    TempDir dir;
    const std::string good = " ORG $8000\nstart LDAA #$41\n STOP\n END start\n";
    fs::create_directories(dir / "subs/a");
    fs::create_directories(dir / "subs/b");
    std::ofstream(dir / "subs/a/lab.asm") << good;
    std::ofstream(dir / "subs/b/lab.asm") << " ORG $8000\n LDAA #300\n END $8000\n";
    const std::string text = R"(program = "subs/*/lab.asm"
[[case]]
name = "stops"
regs = { A = 0x41 }
[[case]]
name = "breaks at line 3"
break = "lab.asm:3"
ends = "breakpoint"
)";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, dir.path(), suite, errors)) << Joined(errors);
    const SuiteResults results = RunSuite(suite, 2);
    ASSERT_EQ(results.cases.size(), 4u);
    EXPECT_TRUE(results.cases[0].passed) << results.cases[0].problem;
    EXPECT_TRUE(results.cases[1].passed) << results.cases[1].problem;
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_FALSE(results.cases[i].passed);
        EXPECT_NE(results.cases[i].problem.find("lab.asm:2:8: error: value 300 does not fit in a byte"),
                  std::string::npos)
            << results.cases[i].problem;
    }
}

// A case's break and log keys as the runner's --break and --log: a
// condition and a hit count decide where the case ends, the logpoint's
// lines stay with the result, and a bad expression is the case's problem.
TEST(SuiteRunner, BreakAndLogKeysTakeThePointsOfTheRunner) {
    const std::string text = "program = \"" + kProgramDir + "/points_loop.elf\"\n" + R"([[case]]
name = "condition and log"
break = ["loop if X == 2002", "loop hits 9"]
log = "loop A={A}"
ends = "breakpoint at loop"
regs = { X = 0x2002 }
[[case]]
name = "hits"
break = "loop hits >= 4"
regs = { A = 3 }
ends = "breakpoint"
[[case]]
name = "watch with a condition"
watch = "count write if [count] == 5"
regs = { A = 5 }
ends = "watchpoint"
[[case]]
name = "bad condition"
break = "loop if X == == 1"
)";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, ZENTREL_TEST_PROGRAM_DIR, suite, errors)) << Joined(errors);
    const SuiteResults results = RunSuite(suite, 1);
    ASSERT_EQ(results.cases.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(results.cases[i].passed) << FormatCaseReport(results.cases[i], false, false);
    EXPECT_EQ(results.cases[0].log,
              (std::vector<std::string>{"log loop: A=$00", "log loop: A=$01", "log loop: A=$02"}));
    EXPECT_FALSE(results.cases[3].passed);
    EXPECT_EQ(results.cases[3].problem, "break loop if X == == 1: column 14: an operand expected");
}

TEST(SuiteReader, MissingProgramsNameTheSuiteFolder) {
    TempDir dir;
    Suite suite;
    std::vector<std::string> errors;
    EXPECT_FALSE(ReadSuite("program = \"x/*.s19\"\n[[case]]\nname = \"a\"\n", dir.path(), suite, errors));
    EXPECT_EQ(errors,
              (std::vector<std::string>{"suite.toml:1: key 'program': the glob \"x/*.s19\" matches no file in " +
                                        dir.path().string()}));
}

// Every file key, given a directory, a file that cannot be read, an empty
// file or one of another kind: an error of the suite naming the key, the
// file and why, and nothing runs.
TEST(SuiteReader, EveryFileKeyRefusesWhatIsNoFileOfItsKind) {
    TempDir dir;
    WriteFile(dir / "lab.s19", ReadAll(kAdderS19));
    WriteFile(dir / "empty", "");
    WriteFile(dir / "notes.txt", "These are my notes.\n");
    fs::create_directory(dir / "folder");
    const std::string elf = ReadAll(kAdderElf);
    WriteFile(dir / "cut.elf", elf.substr(0, 100));
    std::string otherMachine = elf;
    otherMachine[18] = 0;
    otherMachine[19] = 3;
    WriteFile(dir / "x86.elf", otherMachine);
    struct Key {
        const char* name;
        const char* board;
        const char* wrongKind;  // what a file of another kind is told
    };
    struct Fault {
        std::string file;
        std::string reason;  // empty: the key's own for a file of another kind
    };
    const std::vector<Fault> faults = {{(dir / "folder").string(), "a directory, not a file"},
                                       {"/proc/self/mem", "cannot be read: Input/output error"},
                                       {(dir / "empty").string(), "the file is empty"},
                                       {(dir / "notes.txt").string(), ""}};
    for (const Key& key : std::vector<Key>{
             {"symbols", "teach", "not an ELF file"},
             {"pins", "evb", "line 1: expected E-CLOCK PIN LEVEL, e.g. 40000 PA0 1"},
             {"eeprom", "evb", "an EEPROM file holds 513 bytes ($B600-$B7FF, then CONFIG), this one 20"},
             {"recall", "teach", "20 bytes, where a snapshot holds 131100 (teaching board) or"},
         }) {
        for (const Fault& fault : faults) {
            std::string reason = fault.reason.empty() ? key.wrongKind : fault.reason;
            // The EEPROM's reader says it its own way.
            if (std::string(key.name) == "eeprom" && fault.file == "/proc/self/mem") reason = "cannot be read";
            if (std::string(key.name) == "eeprom" && fault.file.ends_with("empty")) {
                reason = "an EEPROM file holds 513 bytes ($B600-$B7FF, then CONFIG), this one 0";
            }
            const std::string text =
                kGood + "board = \"" + key.board + "\"\n" + key.name + " = \"" + fault.file + "\"\n";
            Suite suite;
            std::vector<std::string> errors;
            EXPECT_FALSE(ReadSuite(text, dir.path(), suite, errors)) << key.name << " " << fault.file;
            ASSERT_EQ(errors.size(), 1u) << Joined(errors);
            const std::string expected =
                "suite.toml:5: key '" + std::string(key.name) + "': " + fault.file + ": " + reason;
            EXPECT_TRUE(errors.front().starts_with(expected)) << errors.front() << "\nwanted: " << expected;
        }
    }
    for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
             {"cut.elf", "the program headers end past the end of the file: it is cut short or damaged"},
             {"x86.elf", "made for machine 3, not the M68HC11 (70)"},
             {"lab.s19", "not an ELF file"}}) {
        Suite suite;
        std::vector<std::string> errors;
        EXPECT_FALSE(ReadSuite(kGood + "symbols = \"" + file + "\"\n", dir.path(), suite, errors));
        EXPECT_EQ(errors,
                  (std::vector<std::string>{"suite.toml:4: key 'symbols': " + (dir / file).string() + ": " + reason}));
    }
}

TEST(SuiteReader, EverySetupKeyReachesItsOptionAndCasesOverrideDefaults) {
    TempDir dir;
    WriteFile(dir / "lab.s19", "");
    const std::string text = R"(program = "lab.s19"
[defaults]
ram = 0xffff
rom = "0x00f0"
pc = "$e000"
sp = 0x00ff
no_reset = true
cop = 5000000
rti = 100
sci = 10
eclock = 10000
noaccess = 0
no_report_uninit = true
no_report_code_fetch = true
no_report_io = true
no_stack_uninit = true
no_report_rom_write = true
break = ["done", 0x800e]
watch = "result"
stdin = "3+4"
[[case]]
name = "takes the defaults"
[[case]]
name = "Ã¼berschreibt Ð¨ # not a comment"
max_cycles = 0 # Ð¨ in a comment
break = "odd"
call = 0x8040
recall = "snap/start.bin"
ram = 0x00ff
)";
    Suite suite;
    std::vector<std::string> errors;
    // recall cannot go with ram: the second case is refused, and only for that.
    EXPECT_FALSE(ReadSuite(text, dir.path(), suite, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"suite.toml:29: key 'ram': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset",
                                                "suite.toml:4: key 'rom': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset",
                                                "suite.toml:5: key 'pc': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset",
                                                "suite.toml:6: key 'sp': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset",
                                                "suite.toml:7: key 'no_reset': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset",
                                                "suite.toml:12: key 'noaccess': cannot go with 'recall': the snapshot "
                                                "brings the memory map and the registers, and nothing is reset"}));
    ASSERT_EQ(suite.cases.size(), 2u);
    const RunnerOptions& o = suite.cases[0].options;
    EXPECT_EQ(o.memory.ramMask, 0xffff);
    EXPECT_EQ(o.memory.romMask, 0x00f0);
    EXPECT_EQ(o.memory.defaultPc, 0xe000);
    EXPECT_EQ(o.memory.defaultSp, 0x00ff);
    EXPECT_FALSE(o.reset);
    EXPECT_EQ(o.copRate, 5000000u);
    EXPECT_EQ(o.rtiRate, 100u);
    EXPECT_EQ(o.sciRate, 10);
    EXPECT_EQ(o.eClock, 10000u);
    EXPECT_EQ(o.protections.noAccessBytes, 0);
    EXPECT_FALSE(o.protections.reportUninitializedRead || o.protections.reportCodeFetchFromRam ||
                 o.protections.reportUnsupportedIo || o.protections.stackPullUninitializes ||
                 o.protections.reportRomWrite);
    EXPECT_EQ(o.maxCycles, kSuiteDefaultMaxCycles);
    EXPECT_EQ(o.breakpoints, (std::vector<std::string>{"done", "0x800e"}));
    EXPECT_EQ(o.watchpoints, (std::vector<std::string>{"result"}));
    EXPECT_EQ(suite.cases[0].input, "3+4");
    const RunnerOptions& over = suite.cases[1].options;
    EXPECT_EQ(over.maxCycles, 0u);
    EXPECT_EQ(over.breakpoints, (std::vector<std::string>{"odd"}));
    EXPECT_EQ(over.callAddress, "0x8040");
    EXPECT_EQ(over.recallFile, (dir.path() / "snap/start.bin").string());
    EXPECT_EQ(over.memory.ramMask, 0x00ff);
    EXPECT_EQ(over.copRate, 5000000u);
}

// ---- Expectations, run in-process on the adder ----

struct Expectation {
    const char* name;
    std::string keys;     // of the one case, after its name
    std::string failure;  // empty: the case passes; else a part of its failure text
};

class SuiteExpectation : public testing::TestWithParam<Expectation> {};

TEST_P(SuiteExpectation, PassesOrSaysWhatDiffered) {
    Suite suite;
    std::vector<std::string> errors;
    const std::string text = AdderSuite("[[case]]\nname = \"x\"\n" + GetParam().keys);
    ASSERT_TRUE(ReadSuite(text, kProgramDir, suite, errors)) << Joined(errors);
    const SuiteResults results = RunSuite(suite, 1);
    ASSERT_EQ(results.cases.size(), 1u);
    const CaseResult& r = results.cases[0];
    const std::string report = FormatCaseReport(r, false, false);
    if (GetParam().failure.empty()) {
        EXPECT_TRUE(r.passed) << report;
        EXPECT_EQ(report, "PASS  x\n");
    } else {
        EXPECT_FALSE(r.passed);
        EXPECT_NE(report.find(GetParam().failure), std::string::npos) << report;
        EXPECT_TRUE(report.starts_with("FAIL  x\n      ")) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SuiteExpectation,
    testing::Values(
        Expectation{"ExactOutput", "stdin = \"3+4\"\nstdout = \"7\\r\\n\"\n", ""},
        Expectation{"ExactOutputMarksTheFirstDifference", "stdin = \"3+4\"\nstdout = \"7\\n\"\n",
                    "stdout differs at byte 1:\n"
                    "        expected: \"7\\n\"\n"
                    "        found:    \"7\\r\\n\"\n"
                    "                    ^\n"},
        Expectation{"OutputAsBytes", "stdin = \"!\"\nstdout = [0x3c, 0x26, 0, 13, 10]\n", ""},
        Expectation{"OutputTooShort", "stdin = \"!\"\nstdout = \"<&\"\n",
                    "stdout differs at byte 2:\n"
                    "        expected: \"<&\"\n"
                    "        found:    \"<&\\x00\\r\\n\"\n"
                    "                     ^\n"},
        Expectation{"Pattern", "stdin = \"3+4\"\nstdout_matches = '^7\\r\\n$'\n", ""},
        Expectation{"PatternMissed", "stdin = \"3+4\"\nstdout_matches = '^8'\n",
                    "stdout does not match /^8/:\n        found: \"7\\r\\n\""},
        Expectation{"Registers", "stdin = \"3+4\"\nregs = { a = 0x0a, D = 0x0a80, SP = 0x7fff }\n", ""},
        Expectation{"RegistersDiffer", "stdin = \"3+4\"\nregs = { A = 0x07, X = 0, Y = 0 }\n",
                    "register A: expected 07, found 0a\n"},
        Expectation{"MemoryBySymbol", "stdin = \"3+4\"\nmemory = { result = [0, 7] }\n", ""},
        Expectation{"MemoryBySymbolPlusOffset", "stdin = \"3+4\"\nmemory = { \"result+1\" = [7] }\n", ""},
        Expectation{"MemoryByHexDiffers", "stdin = \"3+4\"\nmemory = { \"2000\" = [0, 8] }\n",
                    "memory at 2000: expected 00 08, found 00 07; differs at 2001\n"},
        Expectation{"MemoryNeverWritten", "stdin = \"3+4\"\nmemory = { result = [0, 7, 0] }\n",
                    "memory at result (2000): expected 00 07 00, found 00 07 ..; differs at 2002\n"},
        Expectation{"MemoryUnknownSymbol", "memory = { total = [0] }\n", "memory total: unknown symbol 'total'\n"},
        Expectation{"StopIsTheDefaultEnd", "stdin = \"e\"\n",
                    "ended: expected stop, found error\n"
                    "      run ended: Execution Error: Attempted to read uninitialized data / Address: 0x3000 in 8046 "
                    "fault (suite_adder.s:53), at 8049 fault+3 (suite_adder.s:54)"},
        Expectation{"EndsInAnError", "stdin = \"e\"\nends = \"error\"\n", ""},
        Expectation{"ProtectionOff", "stdin = \"e\"\nno_report_uninit = true\n", ""},
        Expectation{"BreakpointAtSymbol", "stdin = \"3+4\"\nbreak = \"done\"\nends = \"breakpoint at done\"\n", ""},
        Expectation{"BreakpointAtFileLine",
                    "stdin = \"3+4\"\nbreak = \"suite_adder.s:40\"\nends = \"breakpoint at done\"\n", ""},
        Expectation{"BreakpointElsewhere", "stdin = \"3+4\"\nbreak = \"done\"\nends = \"breakpoint at odd\"\n",
                    "ended: expected breakpoint at odd, found breakpoint\n"
                    "      run ended: Breakpoint: Address: 0x"},
        Expectation{"Watchpoint", "stdin = \"3+4\"\nwatch = \"result\"\nends = \"watchpoint at result\"\n", ""},
        Expectation{"CycleLimit", "stdin = \"l\"\nmax_cycles = 10000\nends = \"cycle limit\"\n", ""},
        Expectation{"CycleLimitReportsWhere", "stdin = \"l\"\nmax_cycles = 10000\n",
                    "ended: expected stop, found cycle limit\n      run ended: Cycle limit reached after 1000"},
        Expectation{"UntilIsTheDefaultEndWithUntil", "stdin = \"3+4\"\nuntil = \"done\"\n", ""},
        Expectation{"UntilNeverReached", "stdin = \"3+4\"\nuntil = \"odd\"\n", "ended: expected until, found stop\n"},
        Expectation{"CallReturns", "call = \"double\"\nsp = 0x00ff\nno_reset = true\nregs = { PC = 0x8000 }\n", ""},
        Expectation{"EClocksAtMost", "stdin = \"3+4\"\ne_clocks = { max = 10 }\n",
                    "E clocks: expected at most 10, took "},
        Expectation{"EClocksWithin", "stdin = \"3+4\"\ne_clocks = { min = 100, max = 100000 }\n", ""},
        Expectation{"EClocksExactly", "stdin = \"3+4\"\ne_clocks = 1\n", "E clocks: expected exactly 1, took "},
        // What keeps a case from running at all fails it, with the reason.
        Expectation{"CallStackOutsideRam", "call = \"double\"\n",
                    "could not run: call needs the stack pointer in RAM (SP is 0000): set it with sp and keep it "
                    "with no_reset"},
        Expectation{"BreakAtUnknownSymbol", "break = \"nowhere\"\n",
                    "could not run: break nowhere: unknown symbol 'nowhere'"},
        Expectation{"BreakpointOutsideCode", "break = 0x2000\n", "could not run: break 0x2000: "}),
    test_support::CaseName());

TEST(SuiteReport, XmlSafeTextKeepsWhatXmlHoldsAndEscapesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tab\tLF\nCR\r<&>", "tab\tLF\nCR\r<&>"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\x7f"},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xc3", "\\xff\\xc3"},                                   // no UTF-8, and one cut short
        {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},        // overlong, a surrogate
        {"\xef\xbf\xbe\xef\xbf\xbd", "\\xef\\xbf\\xbe\xef\xbf\xbd"},  // U+FFFE is no XML character, U+FFFD is
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(XmlSafeText(text), safe) << QuoteBytes(text);
    EXPECT_EQ(Utf8SafeText(std::string("\0\xff", 2)), std::string("\0\\xff", 5));
}

TEST(SuiteReport, CsvCellsNeverRunAndXmlKeepsEveryByte) {
    const std::vector<std::pair<std::string, std::string>> cells = {
        {"plain", "plain"},
        {"=1+2", "'=1+2"},
        {"+x", "'+x"},
        {"-3", "'-3"},
        {"@sum", "'@sum"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=a,b", "\"'=a,b\""},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const auto& [text, cell] : cells) EXPECT_EQ(CsvCell(text), cell) << text;
    EXPECT_EQ(XmlEscaped("a\r\n\t<&>\"", false), "a&#13;\n\t&lt;&amp;&gt;\"");
    EXPECT_EQ(XmlEscaped("a\r\n\t\"", true), "a&#13;&#10;&#9;&quot;");
    EXPECT_EQ(FeedbackFileName("sub/ann/lab.elf"), "sub_ann_lab.elf");
    EXPECT_EQ(FeedbackFileName(".hidden"), "_.hidden");
}

// ---- The command line ----

TEST(SuiteCommandLine, SuiteOptionsReachTheirFields) {
    RunnerCommandLine commandLine;
    std::string error;
    const std::vector<std::string> args = {"--suite", "s.toml",  "--jobs=16", "--junit", "o.xml",
                                           "--json",  "o.json",  "--csv",     "g.csv",   "--feedback",
                                           "fb",      "--shard", "2/4",       "--times"};
    ASSERT_TRUE(ParseRunnerCommandLine(args, commandLine, error)) << error;
    EXPECT_EQ(commandLine.suite.file, "s.toml");
    EXPECT_EQ(commandLine.suite.jobs, 16u);
    EXPECT_EQ(commandLine.suite.junit, "o.xml");
    EXPECT_EQ(commandLine.suite.json, "o.json");
    EXPECT_EQ(commandLine.suite.csv, "g.csv");
    EXPECT_EQ(commandLine.suite.feedback, "fb");
    EXPECT_EQ(commandLine.suite.shard, 2u);
    EXPECT_EQ(commandLine.suite.shards, 4u);
    EXPECT_TRUE(commandLine.suite.times);

    const std::vector<std::string> merge = {"--merge-reports", "a.json", "b.json", "--csv", "g.csv"};
    ASSERT_TRUE(ParseRunnerCommandLine(merge, commandLine, error)) << error;
    EXPECT_EQ(commandLine.suite.mergeParts, (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(commandLine.suite.csv, "g.csv");
    EXPECT_EQ(commandLine.suite.file, "");
}

// ---- Through the binary ----

class SuiteBinary : public testing::Test {
protected:
    Process RunSuiteFile(const std::string& suite, const std::string& options = "") {
        return RunCommand(Binary() + " --suite '" + suite + "' " + options, dir_.path() / "run");
    }
    TempDir dir_;
};

// Three submissions, one of them broken, found by a glob relative to the
// suite's folder.
TEST_F(SuiteBinary, ManyProgramsByGlobWithTheirJUnitAndJsonFiles) {
    WriteFile(dir_ / "class/sub/ann/lab.elf", ReadAll(kAdderElf));
    WriteFile(dir_ / "class/sub/bob/lab.s19", ReadAll(kAdderS19));
    WriteFile(dir_ / "class/sub/cy/lab.s19", "S1040000AA50\n");  // a checksum that is wrong
    fs::create_directories(dir_ / "class/sub/dan");              // handed in nothing
    WriteFile(dir_ / "class/lab.toml", R"(program = "sub/*/lab.*"
[[case]]
name = "adds"
stdin = "3+4"
stdout = "7\r\n"
memory = { "2000" = [0, 7] }
[[case]]
name = "odd bytes"
stdin = "!"
stdout = "<&"
)");
    fs::create_directories(dir_ / "run");
    const std::string suite = (dir_ / "class/lab.toml").string();
    const std::string j1 = (dir_ / "j1.json").string();
    const std::string j16 = (dir_ / "j16.json").string();
    const std::string xml = (dir_ / "out.xml").string();
    const Process one = RunSuiteFile(suite, "--jobs 1 --json '" + j1 + "'");
    const Process many = RunSuiteFile(suite, "--jobs 16 --json '" + j16 + "' --junit '" + xml + "'");
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_EQ(many.exitCode, 1) << many.err;
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(one.err, "");
    EXPECT_NE(one.out.find("PASS  sub/ann/lab.elf: adds\nFAIL  sub/ann/lab.elf: odd bytes\n"), std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("PASS  sub/bob/lab.s19: adds\n"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("FAIL  sub/cy/lab.s19: adds\n      could not run: "), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("FAIL  sub/dan: adds\n      no submission (sub/dan: no lab.*)\n"), std::string::npos)
        << one.out;
    EXPECT_TRUE(one.out.ends_with("\n2 passed, 6 failed\n")) << one.out;

    // The same bytes: no wall-clock time unless --times asks for it.
    EXPECT_EQ(ReadAll(j1), ReadAll(j16));
    const nlohmann::json json = nlohmann::json::parse(ReadAll(j1));
    EXPECT_EQ(json["passed"], 2);
    EXPECT_EQ(json["failed"], 6);
    EXPECT_EQ(json["complete"], true);
    ASSERT_EQ(json["students"].size(), 4u);
    EXPECT_EQ(json["students"][3]["status"], "no submission");
    EXPECT_EQ(json["students"][0]["student"], "sub/ann/lab.elf");
    EXPECT_EQ(json["students"][0]["program"], "sub/ann/lab.elf");
    const nlohmann::json& adds = json["students"][0]["cases"][0];
    EXPECT_EQ(adds["name"], "adds");
    EXPECT_EQ(adds["passed"], true);
    EXPECT_EQ(adds["ended"], "stop");
    EXPECT_EQ(adds["stdout"], "7\r\n");
    EXPECT_EQ(adds["registers"]["A"], 0x0a);
    EXPECT_FALSE(adds.contains("seconds"));
    EXPECT_EQ(json["students"][0]["cases"][1]["stdout"], std::string("<&\0\r\n", 5));
    EXPECT_EQ(json["students"][2]["cases"][0]["problem"],
              (dir_ / "class/sub/cy/lab.s19").string() + ": Checksum error in line 1: expected 51, found 50");

    // JUnit: well-formed for xmllint, one testsuite per program, one
    // testcase per case, the failure text escaped.
    EXPECT_EQ(RunCommand("xmllint --noout '" + xml + "'", dir_.path() / "run").exitCode, 0);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(xml.c_str()));
    const pugi::xml_node root = document.child("testsuites");
    EXPECT_EQ(root.attribute("tests").as_int(), 8);
    EXPECT_EQ(root.attribute("failures").as_int(), 6);
    EXPECT_EQ(root.attribute("errors").as_int(), 0);
    std::vector<std::string> names;
    for (const pugi::xml_node testsuite : root.children("testsuite")) {
        names.push_back(testsuite.attribute("name").value());
        for (const char* attribute : {"tests", "failures", "errors", "skipped"}) {
            EXPECT_TRUE(testsuite.attribute(attribute)) << attribute;
        }
        EXPECT_FALSE(testsuite.attribute("timestamp"));
        EXPECT_EQ(testsuite.attribute("tests").as_int(), 2);
        EXPECT_EQ(std::distance(testsuite.children("testcase").begin(), testsuite.children("testcase").end()), 2);
        for (const pugi::xml_node testcase : testsuite.children("testcase")) {
            EXPECT_STREQ(testcase.attribute("classname").value(), testsuite.attribute("name").value());
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sub/ann/lab.elf", "sub/bob/lab.s19", "sub/cy/lab.s19", "sub/dan"}));
    const pugi::xml_node odd = root.find_child_by_attribute("testsuite", "name", "sub/ann/lab.elf")
                                   .find_child_by_attribute("testcase", "name", "odd bytes");
    const std::string failure = odd.child("failure").text().get();
    EXPECT_TRUE(failure.starts_with("stdout differs at byte 2:\n")) << failure;
    EXPECT_NE(failure.find("found:    \"<&\\x00\\r\\n\""), std::string::npos) << failure;
    EXPECT_STREQ(odd.child("failure").attribute("message").value(), "stdout differs at byte 2:");
    // The program's own bytes, the NUL written as \x00 and the carriage
    // return as a reference, so that a reader gets it back (written raw, a
    // reader gives a line feed instead).
    EXPECT_STREQ(odd.child("system-out").text().get(), "<&\\x00\r\n");
    EXPECT_NE(ReadAll(xml).find("&lt;&amp;\\x00&#13;\n"), std::string::npos);
}

// A submission that is no program is graded as a failed case with the
// reason, the others still run; one that cannot be read once ended the run
// with an uncaught exception.
TEST_F(SuiteBinary, ProgramsThatAreNoProgramFailTheirCasesWithTheReason) {
    WriteFile(dir_ / "empty.s19", "");
    WriteFile(dir_ / "notes.s19", "These are my notes.\n");
    WriteFile(dir_ / "s.toml", "program = [\"empty.s19\", \"/proc/self/mem\", \"notes.s19\", \"" + kAdderS19 +
                                   "\"]\n[[case]]\nname = \"a\"\nstdin = \"3+4\"\n");
    const Process p = RunSuiteFile((dir_ / "s.toml").string());
    EXPECT_EQ(p.exitCode, 1) << p.err;
    for (const std::string& said : {(dir_ / "empty.s19").string() + ": the file is empty",
                                    std::string("/proc/self/mem: cannot be read: Input/output error"),
                                    (dir_ / "notes.s19").string() + ": neither an ELF file nor S-records"}) {
        EXPECT_NE(p.out.find("could not run: " + said), std::string::npos) << p.out;
    }
    EXPECT_NE(p.out.find("3 failed"), std::string::npos) << p.out;
}

TEST_F(SuiteBinary, ABadSuiteRunsNothingAndExitsWithTwo) {
    WriteFile(dir_ / "s.toml",
              AdderSuite("[[case]]\nname = \"a\"\nstdin = \"3+4\"\n[[case]]\nname = \"b\"\nstdn = \"\"\n"));
    const std::string junit = (dir_ / "out.xml").string();
    const Process p = RunSuiteFile((dir_ / "s.toml").string(), "--junit '" + junit + "'");
    EXPECT_EQ(p.exitCode, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, (dir_ / "s.toml").string() + ":7: key 'stdn': unknown key; did you mean 'stdin'?\n");
    EXPECT_FALSE(fs::exists(junit));
    EXPECT_EQ(RunSuiteFile((dir_ / "none.toml").string()).exitCode, 2);
}

TEST_F(SuiteBinary, TheExampleSuitePasses) {
    const Process p = RunSuiteFile(std::string(ZENTREL_EXAMPLE_DIR) + "/hello_suite.toml");
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    EXPECT_TRUE(p.out.starts_with("PASS  greets, echoes a line and says goodbye\n")) << p.out;
    EXPECT_TRUE(p.out.ends_with("\n4 passed, 0 failed\n")) << p.out;
}

// The suites of tests/suites grade the EVB labs as a course keeps them: the
// built programs, the lab's pin file and an EEPROM image in one folder.
// A class as a teaching assistant grades it: a roster with comments, a
// student who handed in nothing and one whose folder is empty, one who is
// not on the roster, points with partial credit, hints, a program that
// loops (past its timeout) and one that prints without end (past its
// output limit). Every report says the same, twice the same bytes.
class SuiteClass : public SuiteBinary {
protected:
    void SetUp() override {
        const fs::path cls = dir_ / "class";
        WriteFile(cls / "subs/ana/lab.s19", ReadAll(kAdderS19));
        WriteFile(cls / "subs/ben/lab.s19", ReadAll(kProgramDir + "/suite_flood.s19"));
        fs::create_directories(cls / "subs/carl");
        WriteFile(cls / "subs/zed/lab.s19", ReadAll(kAdderElf));
        WriteFile(cls / "students.txt", "# lab 4\nana\nben   # late\n\ncarl\ndora\n");
        WriteFile(cls / "lab4.toml", R"(program = "subs/{student}/lab.s19"
roster = "students.txt"
[defaults]
max_output = 100
[[case]]
name = "adds"
stdin = "3+4"
stdout = "7\r\n"
memory = { "2000" = [0, 7] }
points = { stdout = 2, memory = 1 }
hint = "Check the carry."
[[case]]
name = "wrong sum"
stdin = "3+4"
stdout = "8\r\n"
memory = { "2000" = [0, 7] }
points = { stdout = 2, memory = 1 }
hint = "Print the sum."
[[case]]
name = "odd bytes"
stdin = "!"
stdout = [0x3c, 0x26, 0, 0x0d, 0x0a]
[[case]]
name = "loops"
stdin = "l"
max_cycles = 0
timeout = "200ms"
)");
        fs::create_directories(dir_ / "run");
    }

    // Runs the class with the options, its reports into folder.
    Process Grade(const fs::path& folder, const std::string& options = "") {
        fs::create_directories(folder);
        return RunSuiteFile((dir_ / "class/lab4.toml").string(), options + " --json '" + (folder / "r.json").string() +
                                                                     "' --junit '" + (folder / "r.xml").string() +
                                                                     "' --csv '" + (folder / "g.csv").string() +
                                                                     "' --feedback '" + (folder / "fb").string() + "'");
    }

    // Every file of a report folder, by name, with its bytes.
    static std::map<std::string, std::string> Reports(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
        }
        return files;
    }
};

TEST_F(SuiteClass, EveryStudentIsGradedInEveryReport) {
    const Process one = Grade(dir_ / "one", "--jobs 1");
    const Process many = Grade(dir_ / "many", "--jobs 8");
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(Reports(dir_ / "one"), Reports(dir_ / "many"));

    // The terminal: each case, then a line per student and the totals.
    EXPECT_NE(one.out.find("FAIL  carl: adds\n      no submission (subs/carl: no lab.s19)\n"), std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("FAIL  dora: adds\n      no submission (no subs/dora/lab.s19)\n"), std::string::npos);
    EXPECT_NE(one.out.find("FAIL  ana: loops\n      timed out: the case ran past its 200 ms\n"), std::string::npos);
    EXPECT_NE(one.out.find("FAIL  ben: adds\n      output limit: the program sent more than 100 bytes; they began "
                           "\"0088\\r\\nxxxx"),
              std::string::npos);
    EXPECT_TRUE(
        one.out.ends_with("\nstudent  points  failed\n"
                          "ana         5/8  wrong sum, loops\n"
                          "ben         0/8  adds, wrong sum, odd bytes, loops\n"
                          "carl        0/8  no submission\n"
                          "dora        0/8  no submission\n"
                          "zed         5/8  wrong sum, loops (not on the roster)\n"
                          "5 students, 10 of 40 points\n"
                          "4 passed, 16 failed\n"))
        << one.out;

    // The gradebook, in the roster's order, the one not on it last.
    EXPECT_EQ(ReadAll(dir_ / "one/g.csv"),
              "student,points,max_points,passed,failed,adds,wrong sum,odd bytes,loops,note\r\n"
              "ana,5,8,2,2,3,1,1,0,\r\n"
              "ben,0,8,0,4,0,0,0,0,\r\n"
              "carl,0,8,0,4,0,0,0,0,no submission\r\n"
              "dora,0,8,0,4,0,0,0,0,no submission\r\n"
              "zed,5,8,2,2,3,1,1,0,not on the roster\r\n");

    // JSON: the kept output of the flood, and nothing of the timed-out
    // run's state, which depends on the machine's speed.
    const nlohmann::json json = nlohmann::json::parse(ReadAll(dir_ / "one/r.json"));
    EXPECT_EQ(json["class_size"], 5);
    EXPECT_EQ(json["students"][1]["cases"][0]["cut_short"], "output limit");
    EXPECT_EQ(json["students"][1]["cases"][0]["stdout"].get<std::string>(), "0088\r\n" + std::string(94, 'x'));
    const nlohmann::json& loops = json["students"][0]["cases"][3];
    EXPECT_EQ(loops["cut_short"], "timed out");
    EXPECT_FALSE(loops.contains("stdout") || loops.contains("registers"));
    EXPECT_EQ(json["students"][3]["missing"], "no subs/dora/lab.s19");

    // JUnit: valid against the form CI servers read, one testsuite per
    // student with the points, and the program's CR read back as CR.
    const fs::path xml = dir_ / "one/r.xml";
    const Process schema = RunCommand(
        "xmllint --noout --schema '" + std::string(ZENTREL_SOURCE_DIR) + "/tests/junit.xsd' '" + xml.string() + "'",
        dir_ / "run");
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(xml.c_str()));
    const pugi::xml_node ana = document.child("testsuites").find_child_by_attribute("testsuite", "name", "ana");
    const auto property = [](const pugi::xml_node& testsuite, const char* name) {
        return std::string(
            testsuite.child("properties").find_child_by_attribute("property", "name", name).attribute("value").value());
    };
    EXPECT_EQ(property(ana, "points"), "5");
    EXPECT_EQ(property(ana, "max_points"), "8");
    EXPECT_STREQ(ana.find_child_by_attribute("testcase", "name", "odd bytes").child("system-out").text().get(),
                 "<&\\x00\r\n");
    EXPECT_STREQ(ana.find_child_by_attribute("testcase", "name", "adds").child("system-out").text().get(), "7\r\n");
    EXPECT_EQ(property(document.child("testsuites").find_child_by_attribute("testsuite", "name", "zed"), "status"),
              "not on the roster");

    // Feedback: a file per student, the hint beside what was expected and
    // what came.
    const std::string anaFeedback = ReadAll(dir_ / "one/fb/ana.md");
    EXPECT_TRUE(anaFeedback.starts_with("# ana: " + (dir_ / "class/lab4.toml").string() +
                                        "\n\n5 of 8 points; 2 passed, 2 failed.\n"))
        << anaFeedback;
    EXPECT_NE(anaFeedback.find("## FAIL: wrong sum (1/3 points)\n\nHint: Print the sum.\n\n~~~\nstdout differs at "
                               "byte 0:\n  expected: \"8\\r\\n\"\n  found:    \"7\\r\\n\"\n"),
              std::string::npos)
        << anaFeedback;
    EXPECT_NE(anaFeedback.find("## PASS: adds (3/3 points)\n"), std::string::npos);
    EXPECT_EQ(anaFeedback.find("Check the carry"), std::string::npos);  // a hint only for a failure
    EXPECT_NE(ReadAll(dir_ / "one/fb/carl.md").find("No submission: subs/carl: no lab.s19.\n"), std::string::npos);
    EXPECT_NE(ReadAll(dir_ / "one/fb/zed.md").find("not on the roster"), std::string::npos);
    EXPECT_EQ(Reports(dir_ / "one").size(), 3u + 5u);
}

// Four shards, each its own process as on four machines, merge into the
// very reports one whole run writes.
TEST_F(SuiteClass, ShardsMergeIntoTheWholeRunsReports) {
    ASSERT_EQ(Grade(dir_ / "whole").exitCode, 1);
    std::string parts;
    size_t students = 0;
    for (int k = 1; k <= 4; ++k) {
        const fs::path part = dir_ / ("part" + std::to_string(k) + ".json");
        const Process p = RunSuiteFile((dir_ / "class/lab4.toml").string(),
                                       "--shard " + std::to_string(k) + "/4 --json '" + part.string() + "'");
        EXPECT_LE(p.exitCode, 1) << p.err;
        const nlohmann::json json = nlohmann::json::parse(ReadAll(part));
        EXPECT_EQ(json["shard"], std::to_string(k) + "/4");
        students += json["students"].size();
        parts += " '" + part.string() + "'";
    }
    EXPECT_EQ(students, 5u);
    const fs::path merged = dir_ / "merged";
    fs::create_directories(merged);
    const Process merge =
        RunCommand(Binary() + " --merge-reports" + parts + " --json '" + (merged / "r.json").string() + "' --junit '" +
                       (merged / "r.xml").string() + "' --csv '" + (merged / "g.csv").string() + "' --feedback '" +
                       (merged / "fb").string() + "'",
                   dir_ / "run");
    EXPECT_EQ(merge.exitCode, 1) << merge.err;
    EXPECT_TRUE(merge.out.ends_with("5 students, 10 of 40 points\n4 passed, 16 failed\n")) << merge.out;
    EXPECT_EQ(Reports(merged), Reports(dir_ / "whole"));

    // Parts that are no shards of one class are refused.
    const Process missing =
        RunCommand(Binary() + " --merge-reports '" + (dir_ / "part1.json").string() + "' '" +
                       (dir_ / "part2.json").string() + "' --json '" + (dir_ / "m.json").string() + "'",
                   dir_ / "run");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "zentrel-run: no report of shard 3/4\n");
    const Process whole =
        RunCommand(Binary() + " --merge-reports '" + (dir_ / "whole/r.json").string() + "'", dir_ / "run");
    EXPECT_EQ(whole.exitCode, 2);
    EXPECT_NE(whole.err.find("the report of a whole class, not of a shard"), std::string::npos) << whole.err;
}

// A job scheduler's SIGTERM ends the class, and its reports are still whole
// files of what ran, marked incomplete.
TEST_F(SuiteClass, AnInterruptedClassLeavesWellFormedReports) {
    WriteFile(dir_ / "endless.toml",
              "program = \"class/subs/*/lab.s19\"\n[[case]]\nname = \"loops\"\nstdin = "
              "\"l\"\nmax_cycles = 0\n");
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const Process p = RunCommand("timeout --preserve-status -s TERM 1 " + Binary() + " --suite '" +
                                     (dir_ / "endless.toml").string() + "' --jobs 1 --json '" +
                                     (out / "r.json").string() + "' --junit '" + (out / "r.xml").string() + "'",
                                 dir_ / "run");
    EXPECT_EQ(p.exitCode, 128 + 15) << p.err;
    const nlohmann::json json = nlohmann::json::parse(ReadAll(out / "r.json"));
    EXPECT_EQ(json["complete"], false);
    EXPECT_EQ(RunCommand("xmllint --noout '" + (out / "r.xml").string() + "'", dir_ / "run").exitCode, 0);
    EXPECT_TRUE(p.out.ends_with(" (interrupted: not every case ran)\n")) << p.out;
}

TEST_F(SuiteBinary, TheLabSuitesGradeTheEvbLabs) {
    const fs::path lab = dir_ / "lab";
    for (const char* name : {"potentiometer", "spi_display", "eeprom_settings"}) {
        for (const char* kind : {".s19", ".elf"}) {
            const std::string file = std::string(name) + kind;
            WriteFile(lab / file, ReadAll(std::string(ZENTREL_EXAMPLE_DIR) + "/evb/" + file));
        }
        WriteFile(lab / (std::string(name) + ".toml"),
                  ReadAll(std::string(ZENTREL_SOURCE_DIR) + "/tests/suites/" + name + ".toml"));
    }
    WriteFile(lab / "pot.pins", ReadAll(std::string(ZENTREL_SOURCE_DIR) + "/examples/evb/pot.pins"));
    const std::string bootedTwice = '\x02' + std::string(511, '\xff') + '\x0f';
    WriteFile(lab / "booted_twice.eeprom", bootedTwice);

    const struct {
        const char* suite;
        const char* summary;
    } suites[] = {{"potentiometer", "\n5 passed, 0 failed\n"},
                  {"spi_display", "\n1 passed, 0 failed\n"},
                  {"eeprom_settings", "\n2 passed, 0 failed\n"}};
    for (const auto& s : suites) {
        const Process p = RunSuiteFile((lab / (std::string(s.suite) + ".toml")).string(), "--jobs 2");
        EXPECT_EQ(p.exitCode, 0) << s.suite << p.out << p.err;
        EXPECT_TRUE(p.out.ends_with(s.summary)) << s.suite << p.out << p.err;
    }
    EXPECT_EQ(ReadAll(lab / "booted_twice.eeprom"), bootedTwice) << "a case never writes its EEPROM back";
}

// What the EVB's pins and EEPROM did not hold, worded as registers and
// memory are.
TEST(SuiteRunner, EvbPinsAndEepromSayWhatDiffered) {
    const std::string folder = std::string(ZENTREL_EXAMPLE_DIR) + "/evb";
    const std::string text = R"(program = "eeprom_settings.s19"
board = "evb"
[[case]]
name = "x"
ports = { PORTB = 0x02, portc = 0 }
memory = { "b600" = [0x02] }
)";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, folder, suite, errors)) << Joined(errors);
    const CaseResult r = RunSuite(suite, 1).cases.at(0);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.failures, (std::vector<std::string>{"memory at b600: expected 02, found 01; differs at b600",
                                                    "pins PORTB: expected 02, found 01"}));
}

// The EVB's host port both ways, and its register block checked by value.
TEST(SuiteRunner, TheHostPortAndTheRegisterBlockAreCheckedOnTheEvb) {
    const std::string text = R"(program = "evb_probe.s19"
[defaults]
board = "evb"
host_stdin = "A"
[[case]]
name = "passes"
host_stdout = "HC11B"
memory = { "1007" = [0x5a], "c000" = [0x41] }
[[case]]
name = "differs"
host_stdout = "HC11C"
memory = { "1003" = [0xff] }
[[case]]
name = "bootstrap refuses a program outside internal RAM"
mode = "bootstrap"
)";
    Suite suite;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadSuite(text, ZENTREL_TEST_PROGRAM_DIR, suite, errors)) << Joined(errors);
    const std::vector<CaseResult> cases = RunSuite(suite, 1).cases;
    EXPECT_EQ(cases.at(0).problem, "");
    EXPECT_TRUE(cases.at(0).passed) << Joined(cases.at(0).failures);
    ASSERT_EQ(cases.at(1).failures.size(), 2u);
    EXPECT_TRUE(cases.at(1).failures[0].starts_with("host_stdout differs at byte 4:")) << cases.at(1).failures[0];
    EXPECT_EQ(cases.at(1).failures[1], "memory at 1003: expected ff, found 00; differs at 1003");
    EXPECT_TRUE(cases.at(2).problem.ends_with(
        "bootstrap mode takes a program in internal RAM alone, $0000-$00ff (256 bytes on the A8)"))
        << cases.at(2).problem;

    std::vector<std::string> refused;
    Suite teaching;
    EXPECT_FALSE(ReadSuite("program = \"evb_probe.s19\"\n[[case]]\nname = \"t\"\nchip = \"e9\"\n",
                           ZENTREL_TEST_PROGRAM_DIR, teaching, refused));
}

// ---- The same results as zentrel-run ----

struct SameAsRunner {
    const char* name;
    std::string input;
    std::string keys;                  // of the suite's case
    std::vector<std::string> options;  // of zentrel-run; @NAME is the symbol's address
};

class SuiteSameAsRunner : public testing::TestWithParam<SameAsRunner> {};

TEST_P(SuiteSameAsRunner, OutputRegistersAndEnd) {
    const SameAsRunner& row = GetParam();
    Suite suite;
    std::vector<std::string> errors;
    std::string keys = row.keys + "stdin = " + nlohmann::json(row.input).dump() + "\n";
    ASSERT_TRUE(ReadSuite(AdderSuite("[[case]]\nname = \"x\"\n" + keys), kProgramDir, suite, errors)) << Joined(errors);
    const CaseResult r = RunSuite(suite, 1).cases.at(0);
    ASSERT_EQ(r.problem, "");

    const std::optional<DebugInfo> info = DebugInfo::FromElfFile(kAdderElf);
    ASSERT_TRUE(info);
    std::string command = Binary() + " --regs";
    for (std::string option : row.options) {
        if (option.starts_with("@")) option = AddressText(uint16_t(info->AddressOf(option.substr(1)).value()));
        command += " '" + option + "'";
    }
    TempDir dir;
    const Process p = RunCommand(command + " '" + kAdderS19 + "'", dir.path(), row.input);

    EXPECT_EQ(p.out, r.output);
    const std::map<EndKind, int> exitCodes = {
        {EndKind::Stop, 0},       {EndKind::Return, 0},     {EndKind::Error, 1}, {EndKind::Breakpoint, 4},
        {EndKind::Watchpoint, 4}, {EndKind::CycleLimit, 3}, {EndKind::Until, 4}};
    EXPECT_EQ(p.exitCode, exitCodes.at(r.ended)) << p.err;
    const std::string regs = FormatRegisters(r.cpu, r.cpu.EClockTicks);  // short runs: the counter has not wrapped
    std::string printed = p.err.substr(p.err.rfind("A="));
    printed.pop_back();  // its line feed
    // The E clock too: the runner's input is the whole file from the start,
    // as the case's is.
    EXPECT_EQ(printed, regs);
    if (r.ended != EndKind::Return) {
        EXPECT_NE(p.err.find(r.reportLine + "\n"), std::string::npos) << p.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuiteSameAsRunner,
    testing::Values(SameAsRunner{"Adds", "3+4", "", {}}, SameAsRunner{"OddBytes", "!", "", {}},
                    SameAsRunner{"UninitialisedRead", "e", "", {}},
                    SameAsRunner{"ProtectionsOff",
                                 "e",
                                 "no_report_uninit = true\nnoaccess = 0\n",
                                 {"--no-report-uninit", "--noaccess", "0"}},
                    SameAsRunner{"BreakpointBeforeInput", "", "break = \"ready\"\n", {"--break", "@ready"}},
                    SameAsRunner{"Until", "3+4", "until = \"done\"\n", {"--until", "@done"}},
                    SameAsRunner{"Watchpoint", "3+4", "watch = \"result\"\n", {"--watch", "@result"}},
                    SameAsRunner{"Call",
                                 "",
                                 "call = \"double\"\nsp = 0x00ff\nno_reset = true\n",
                                 {"--call", "@double", "--sp", "00ff", "--no-reset"}},
                    SameAsRunner{"MemoryMapAndTimers",
                                 "3+4",
                                 "ram = 0x00ff\nrom = 0xff00\ncop = 0\nsci = 10\nrti = 100\n",
                                 {"--ram", "00ff", "--rom", "ff00", "--sci", "10", "--rti", "100"}}),
    test_support::CaseName());

}  // namespace
