// A class's grades: every result of a suite run as one JSON document, and
// the reports made from that document alone (JUnit XML, the gradebook CSV,
// a feedback file per student, the terminal's table), so that the shards
// of a class, merged, give the very bytes one whole run gives.
#pragma once

#include <string>
#include <vector>

#include "suite/suite.h"
#include "suite/suite_runner.h"

struct GradebookOptions {
    bool times = false;  // wall-clock times in the reports (they differ run to run)
    std::string shard;   // "K/N" for one part of the class, empty for all of it
};

// The results so far (complete or not) as the JSON report's text.
std::string GradebookJson(const Suite& suite, const SuiteResults& results, const GradebookOptions& options);

struct ReportFiles {
    std::string json;
    std::string junit;
    std::string csv;
    std::string feedback;  // a folder: one Markdown file per student
};

// Writes each report asked for from the JSON text, each file replaced
// whole (written beside it, then renamed), so a reader never sees half of
// one. Gives false with the reason when one cannot be written.
bool WriteReports(const std::string& json, const ReportFiles& files, std::string& error);

// The terminal's closing table: a line per student (id, points/max, the
// cases failed), the points in all, and last "N passed, M failed". allPassed,
// if given, says whether every case ran and passed.
std::string StudentTable(const std::string& json, bool* allPassed = nullptr);

// The JSON reports of the shards of one class (--shard K/N, every K once)
// as the JSON one whole run writes. Gives false with the reason for parts
// that are no shards of one class.
bool MergeReports(const std::vector<std::string>& parts, std::string& json, std::string& error);

// The file a student's feedback goes into: the id with every character a
// file name should not hold as '_'.
std::string FeedbackFileName(const std::string& id);

// Text for a CSV cell: quoted when it holds a comma, a quote or a line
// break, and led by ' when a spreadsheet would take it for a formula.
std::string CsvCell(const std::string& text);

// Text for XML: & < > escaped, in an attribute " too, and CR (and in an
// attribute tab and LF) as character references, so that a reader gets
// every byte back. The text must be XmlSafeText already.
std::string XmlEscaped(const std::string& text, bool attribute);
