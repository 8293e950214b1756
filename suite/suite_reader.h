// Reading a suite file. Every mistake is found before anything runs, each
// as one line naming the file, the line and the key: "lab3.toml:7: key
// 'stdn': unknown key; did you mean 'stdin'?".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/suite.h"

// Suites run without a cycle limit of their own could hang on one program
// that never ends; a case that wants none says max_cycles = 0.
inline constexpr uint64_t kSuiteDefaultMaxCycles = 100'000'000;

// The TOML text of a suite file named path, whose relative paths start at
// folder. Touches no file: the program patterns are kept as written.
// Gives false with the messages in errors.
bool ParseSuiteText(std::string_view text, const std::string& path, const std::string& folder, Suite& suite,
                    std::vector<std::string>& errors);

// Finds the class: reads the roster (a file, or the list the suite holds),
// refusing an id that cannot be a file name with its line, and the program
// of each student by the patterns. A student with no program is kept with
// what was looked for; without a roster, a pattern that matches no file
// (nor a folder the file is missing from) is an error of the suite.
bool ResolveSuitePrograms(Suite& suite, std::vector<std::string>& errors);

// Reads the files the cases name (pin files, EEPROM images, ELF files for
// names), each once however many cases name it; one that cannot be read or
// holds no such thing is an error of the suite. A missing EEPROM image too:
// a case starts from the image it names and never writes it back.
bool ReadSuiteInputs(Suite& suite, std::vector<std::string>& errors);

// Reads the file, parses it, finds its programs and reads its inputs.
bool ReadSuiteFile(const std::string& path, Suite& suite, std::vector<std::string>& errors);
