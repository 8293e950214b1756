// The suite's results as people and CI servers read them: lines for the
// terminal, JUnit XML and JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/suite.h"
#include "suite/suite_runner.h"

// "PASS  name", or with many students "PASS  student: name"; a failure is
// followed by what differed and how the run ended, indented. Colour only
// when asked for (a terminal).
std::string FormatCaseReport(const CaseResult& result, bool withProgram, bool colour);

// The text with every byte that a UTF-8 XML 1.0 document cannot hold as
// \xNN: control characters but tab, line feed and carriage return, and
// bytes that are no well-formed UTF-8 of a character XML allows.
std::string XmlSafeText(std::string_view text);
// The text with bytes that are no well-formed UTF-8 as \xNN, for JSON.
std::string Utf8SafeText(std::string_view text);

// What differed, then how the run ended; or why the case could not run.
std::string FailureText(const std::string& problem, const std::vector<std::string>& failures, const std::string& report,
                        const std::string& where);
