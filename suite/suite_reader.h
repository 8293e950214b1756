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

// Finds the programs the patterns name; a pattern that matches no file is
// an error of the suite.
bool ResolveSuitePrograms(Suite& suite, std::vector<std::string>& errors);

// Reads the file, parses it and finds its programs.
bool ReadSuiteFile(const std::string& path, Suite& suite, std::vector<std::string>& errors);
