/*
 * Turns the results of a suite run into one JSON text, then builds the JUnit XML, CSV, Markdown
 * feedback and terminal table by parsing that text again, not from the results. GradebookJson and
 * MergeReports both end in Document, so a merge of shards has the same layout and freshly summed
 * totals as a single run. The later stages rely on what was stored: a top-level "seconds" switches
 * times on in the XML, and a null "student" marks a suite without programs. Text is made UTF-8
 * safe on its way into the JSON, and escaped for XML or CSV on its way out.
 */
#include "suite/gradebook.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "suite/suite_report.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Seconds as fixed-point text with six decimals, so 1.5 becomes "1.500000" and a short time never
// turns into exponent form.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// One case as JSON. Which keys exist depends on how the run went: a case with a problem has no
// "failures", "report" or "stdout", and a timed-out one has no "ended", "where", "stdout" or
// registers. Readers of the document therefore have to fetch those keys with contains() or
// value(), not with a plain lookup.
ordered_json CaseJson(const CaseResult& r, bool times) {
    ordered_json c;
    c["name"] = Utf8SafeText(r.name);
    c["passed"] = r.passed;
    c["points"] = r.points;
    c["max_points"] = r.maxPoints;
    if (!r.problem.empty()) {
        c["problem"] = Utf8SafeText(r.problem);
    } else {
        // Both flags write the same key, so if both are set "output limit" is what remains.
        if (r.timedOut) c["cut_short"] = "timed out";
        if (r.outputLimit) c["cut_short"] = "output limit";
        c["failures"] = ordered_json::array();
        for (const std::string& failure : r.failures) c["failures"].push_back(Utf8SafeText(failure));
        // Where a wall-clock bound stopped the run depends on the machine's
        // speed: nothing of that state goes into a report.
        if (r.timedOut) {
            c["report"] = Utf8SafeText(r.reportLine);
            if (times) c["seconds"] = r.seconds;
            return c;
        }
        c["ended"] = EndKindName(r.ended);
        c["report"] = Utf8SafeText(r.reportLine);
        c["where"] = Utf8SafeText(r.where);
        c["stdout"] = Utf8SafeText(r.output);
        const CpuState& cpu = r.cpu;
        c["registers"] = {{"A", cpu.GetA()}, {"B", cpu.GetB()}, {"X", cpu.X},          {"Y", cpu.Y},
                          {"SP", cpu.SP},    {"PC", cpu.PC},    {"CCR", cpu.PackCcr()}};
        c["e_clocks"] = r.eClocks;
        c["instructions"] = r.instructions;
    }
    if (times) c["seconds"] = r.seconds;
    return c;
}

// Totals of a student's cases, kept beside them.
void Total(ordered_json& student) {
    // Sums what the cases array already holds, so it has to run after the last case is pushed.
    // Cases worth 2 and 1 that passed and one that failed with 0 points give points 3, passed 2,
    // failed 1.
    uint64_t points = 0, passed = 0, failed = 0;
    for (const ordered_json& c : student["cases"]) {
        points += c["points"].get<uint64_t>();
        (c["passed"].get<bool>() ? passed : failed) += 1;
    }
    student["points"] = points;
    student["passed"] = passed;
    student["failed"] = failed;
}

// The document in one key order, whether one run or a merge built it.
std::string Document(const ordered_json& head, const ordered_json& students, bool complete,
                     const std::optional<double>& seconds) {
    // ordered_json keeps keys in the order they are first assigned, so the order of these
    // statements is the order in the file. Moving one changes the bytes of every report.
    ordered_json document;
    document["suite"] = head["suite"];
    document["complete"] = complete;
    if (head.contains("shard")) document["shard"] = head["shard"];
    document["class_size"] = head["class_size"];
    document["cases"] = head["cases"];
    // The totals are added up from the students here and not taken from head, which lets a merge
    // pass students from several reports without adjusting any count.
    uint64_t passed = 0, failed = 0;
    for (const ordered_json& student : students) {
        passed += student["passed"].get<uint64_t>();
        failed += student["failed"].get<uint64_t>();
    }
    document["passed"] = passed;
    document["failed"] = failed;
    if (seconds) document["seconds"] = *seconds;
    document["students"] = students;
    return document.dump(2) + "\n";
}

// Replaces path whole: written beside it, then renamed over it.
bool WriteWhole(const fs::path& path, const std::string& text, std::string& error) {
    // The temporary file sits in the target's own folder so that the rename stays within one file
    // system. The process id in its name keeps two processes writing the same report from sharing
    // a temporary file.
    const fs::path temporary = path.string() + ".part-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test, because buffered bytes may reach the disk only now; a full disk
        // would otherwise go unnoticed and a truncated file would be renamed into place.
        out.close();
        if (!out) {
            error = "cannot write " + path.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        // The message is taken before the cleanup, since remove() reuses code and overwrites the
        // reason the rename failed.
        error = "cannot write " + path.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

// Null or any other non-string value reads as empty text, which lets callers pass optional fields
// without testing them first.
std::string Text(const ordered_json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// In a suite whose cases start from a snapshot the student is null, and the suite's own name
// stands in for it.
std::string StudentName(const ordered_json& document, const ordered_json& student) {
    return student["student"].is_string() ? student["student"].get<std::string>() : Text(document["suite"]);
}

// The optional keys go through value() with a null default, which Text turns into an empty string.
// A plain [] on a const object requires the key to be there, and a timed-out case or one with a
// problem lacks some of these.
std::string CaseFailureText(const ordered_json& c) {
    std::vector<std::string> failures;
    if (c.contains("failures")) {
        for (const ordered_json& failure : c["failures"]) failures.push_back(failure.get<std::string>());
    }
    return FailureText(Text(c.value("problem", ordered_json())), failures, Text(c.value("report", ordered_json())),
                       Text(c.value("where", ordered_json())));
}

// Without a newline find() gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Builds the XML as one string. Test and failure counts come from the cases and the "failed"
// totals in the document; "errors" is fixed at 0, and a case that could not start is reported as a
// failure of type "not run". Time, timestamp and host name appear only when the document carries
// "seconds", so without times the output depends on the document alone.
std::string JUnit(const ordered_json& document) {
    const bool times = document.contains("seconds");
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const auto attribute = [](const std::string& name, const std::string& value) {
        return " " + name + "=\"" + XmlEscaped(XmlSafeText(value), true) + "\"";
    };
    uint64_t tests = 0, failures = 0;
    for (const ordered_json& student : document["students"]) {
        tests += student["cases"].size();
        failures += student["failed"].get<uint64_t>();
    }
    std::string timestamp, hostname;
    if (times) {
        char text[32];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        // The initializer fills the rest of the array with zeros, and gethostname below is given
        // one byte less than the size, so a name cut to fit still ends in a zero.
        char host[256] = "localhost";
#ifdef _WIN32
        gmtime_s(&utc, &now);
        DWORD size = sizeof host;
        GetComputerNameA(host, &size);
#else
        gmtime_r(&now, &utc);
        gethostname(host, sizeof host - 1);
#endif
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
        timestamp = text;
        hostname = host;
    }
    xml += "<testsuites" + attribute("name", Text(document["suite"])) + attribute("tests", std::to_string(tests)) +
           attribute("failures", std::to_string(failures)) + attribute("errors", "0");
    if (times) xml += attribute("time", Seconds(document["seconds"].get<double>()));
    xml += ">\n";
    int id = 0;
    for (const ordered_json& student : document["students"]) {
        const std::string name = StudentName(document, student);
        double seconds = 0;
        // The suite's time is the sum of its cases' times, while the top element carries the run's
        // wall-clock time, so the two need not add up.
        for (const ordered_json& c : student["cases"]) seconds += c.value("seconds", 0.0);
        xml += "  <testsuite" + attribute("name", name) + attribute("id", std::to_string(id++)) +
               attribute("package", Text(document["suite"])) +
               attribute("tests", std::to_string(student["cases"].size())) +
               attribute("failures", std::to_string(student["failed"].get<uint64_t>())) + attribute("errors", "0") +
               attribute("skipped", "0");
        if (times)
            xml += attribute("time", Seconds(seconds)) + attribute("timestamp", timestamp) +
                   attribute("hostname", hostname);
        xml += ">\n    <properties>\n";
        const auto property = [&](const std::string& key, const std::string& value) {
            xml += "      <property" + attribute("name", key) + attribute("value", value) + "/>\n";
        };
        if (student["student"].is_string()) property("student", student["student"].get<std::string>());
        property("status", Text(student["status"]));
        if (student.contains("missing")) property("missing", Text(student["missing"]));
        property("points", std::to_string(student["points"].get<uint64_t>()));
        property("max_points", std::to_string(student["max_points"].get<uint64_t>()));
        xml += "    </properties>\n";
        for (const ordered_json& c : student["cases"]) {
            xml += "    <testcase" + attribute("name", Text(c["name"])) + attribute("classname", name);
            if (times) xml += attribute("time", Seconds(c.value("seconds", 0.0)));
            xml += ">\n";
            if (!c["passed"].get<bool>()) {
                const std::string text = XmlSafeText(CaseFailureText(c));
                xml += "      <failure" + attribute("message", FirstLine(text)) +
                       attribute("type", c.contains("problem") ? "not run" : "mismatch") + ">" +
                       XmlEscaped(text, false) + "</failure>\n";
            }
            // Written for passed cases too; a case without "stdout" gets an empty element.
            xml += "      <system-out>" + XmlEscaped(XmlSafeText(Text(c.value("stdout", ordered_json()))), false) +
                   "</system-out>\n";
            xml += "    </testcase>\n";
        }
        xml += "    <system-out></system-out>\n    <system-err></system-err>\n  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

// One row per student: five fixed columns, one per case in the suite's order, then the note. Lines
// end in CR LF. The header and the rows both take their case columns from document["cases"], which
// keeps them aligned even when a student has fewer results.
std::string Csv(const ordered_json& document) {
    std::string csv = "student,points,max_points,passed,failed";
    for (const ordered_json& c : document["cases"]) csv += "," + CsvCell(Text(c["name"]));
    csv += ",note\r\n";
    for (const ordered_json& student : document["students"]) {
        csv += CsvCell(StudentName(document, student));
        for (const char* key : {"points", "max_points", "passed", "failed"}) {
            csv += "," + std::to_string(student[key].get<uint64_t>());
        }
        // A cell per case of the suite, empty for one an interrupt kept from
        // running.
        for (const ordered_json& known : document["cases"]) {
            // The comma goes in before the search, so a case with no result still takes up its
            // column. Results are matched by name, not by index, because an interrupted student's
            // list may be shorter than the suite's.
            csv += ",";
            for (const ordered_json& c : student["cases"]) {
                if (c["name"] == known["name"]) csv += std::to_string(c["points"].get<uint64_t>());
            }
        }
        const std::string status = Text(student["status"]);
        csv += "," + CsvCell(status == "graded" ? std::string() : status) + "\r\n";
    }
    return csv;
}

// A fence the text cannot close early.
std::string Fenced(const std::string& text) {
    // Lengthens the fence by one tilde until the text no longer contains it: a text holding "~~~"
    // but no longer run is fenced with "~~~~".
    std::string fence = "~~~";
    while (text.find(fence) != std::string::npos) fence += "~";
    return fence + "\n" + text + "\n" + fence + "\n";
}

std::string Feedback(const ordered_json& document, const ordered_json& student) {
    // The hints live in the suite's case list, not in the results, so they are indexed by name
    // before the student's cases are walked.
    std::map<std::string, std::string> hints;
    for (const ordered_json& c : document["cases"]) {
        if (c.contains("hint")) hints[Text(c["name"])] = Text(c["hint"]);
    }
    std::string text = "# " + StudentName(document, student) + ": " + Text(document["suite"]) + "\n\n";
    text += std::to_string(student["points"].get<uint64_t>()) + " of " +
            std::to_string(student["max_points"].get<uint64_t>()) + " points; " +
            std::to_string(student["passed"].get<uint64_t>()) + " passed, " +
            std::to_string(student["failed"].get<uint64_t>()) + " failed.\n";
    const std::string status = Text(student["status"]);
    if (status == "no submission") text += "\nNo submission: " + Text(student["missing"]) + ".\n";
    if (status == "not on the roster") text += "\nGraded, but not on the roster.\n";
    if (student["program"].is_string()) text += "\nProgram: " + Text(student["program"]) + "\n";
    if (!document["complete"].get<bool>()) text += "\nThe run was interrupted: not every case ran.\n";
    for (const ordered_json& c : student["cases"]) {
        const bool passed = c["passed"].get<bool>();
        text += "\n## " + std::string(passed ? "PASS" : "FAIL") + ": " + Text(c["name"]) + " (" +
                std::to_string(c["points"].get<uint64_t>()) + "/" + std::to_string(c["max_points"].get<uint64_t>()) +
                " points)\n";
        if (passed) continue;
        // No hint is shown when the run could not start, since then none of the case's checks were
        // evaluated.
        if (const auto hint = hints.find(Text(c["name"])); hint != hints.end() && !c.contains("problem")) {
            text += "\nHint: " + hint->second + "\n";
        }
        text += "\n" + Fenced(CaseFailureText(c));
    }
    return text;
}

bool WriteFeedback(const ordered_json& document, const fs::path& folder, std::string& error) {
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = "cannot make the folder " + folder.string() + ": " + code.message();
        return false;
    }
    std::set<std::string> used;
    for (const ordered_json& student : document["students"]) {
        const std::string base = FeedbackFileName(StudentName(document, student));
        std::string name = base + ".md";
        // Different ids can map to one file name: "a/b" and "a_b" both give "a_b.md", and the
        // second becomes "a_b~2.md". FeedbackFileName never lets a '~' through, so a numbered name
        // cannot equal another student's plain one. The numbers follow the class order, so the
        // same document yields the same names.
        for (int n = 2; !used.insert(name).second; ++n) name = base + "~" + std::to_string(n) + ".md";
        if (!WriteWhole(folder / name, Feedback(document, student), error)) return false;
    }
    return true;
}

}  // namespace

// XML parsers turn a raw CR into LF, and raw tabs and line breaks in attributes into spaces, hence
// the character references. '>' is escaped as well because "]]>" may not appear in character data.
std::string XmlEscaped(const std::string& text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string CsvCell(const std::string& text) {
    std::string cell = text;
    // The apostrophe is added before the quoting test so that it lands inside the quotes: =A1,B1
    // becomes "'=A1,B1". Note that this also changes harmless cells such as -5, which becomes '-5.
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) cell = "'" + cell;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // A quote inside a quoted cell is doubled, so a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string FeedbackFileName(const std::string& id) {
    std::string name;
    for (const char c : id) {
        // The cast matters because isalnum is undefined for negative char values. Bytes from 0x80
        // up are kept so that UTF-8 names survive unbroken.
        const bool keep = std::isalnum(uint8_t(c)) || std::string_view("._-+@").find(c) != std::string_view::npos ||
                          uint8_t(c) >= 0x80;
        name += keep ? c : '_';
    }
    // The prefix keeps an empty id from giving an empty name, and ids such as ".." from giving a
    // hidden file or a path step.
    if (name.empty() || name.starts_with('.')) name = "_" + name;
    return name;
}

std::string GradebookJson(const Suite& suite, const SuiteResults& results, const GradebookOptions& options) {
    ordered_json head;
    head["suite"] = Utf8SafeText(suite.path);
    if (!options.shard.empty()) head["shard"] = options.shard;
    head["class_size"] = results.classSize;
    uint64_t maxPoints = 0;
    head["cases"] = ordered_json::array();
    for (const SuiteCase& c : suite.cases) {
        ordered_json entry;
        entry["name"] = Utf8SafeText(c.name);
        entry["points"] = c.points;
        if (!c.hint.empty()) entry["hint"] = Utf8SafeText(c.hint);
        head["cases"].push_back(std::move(entry));
        maxPoints += c.points;
    }
    ordered_json students = ordered_json::array();
    // next runs through results.cases once across all students, so the results must be grouped by
    // position in the same order as results.students. A student whose results are not at next when
    // their turn comes gets an empty case list.
    size_t next = 0;
    for (const size_t place : results.students) {
        ordered_json student;
        // A place beyond the class means the suite has no such student, as when cases start from a
        // snapshot; the id is then null and the status "graded".
        const SuiteStudent* s = place < suite.students.size() ? &suite.students[place] : nullptr;
        student["student"] = s ? ordered_json(Utf8SafeText(s->id)) : ordered_json();
        student["position"] = place;
        student["status"] = !s || (s->program && (s->onRoster || suite.roster.empty())) ? "graded"
                            : s->program                                                ? "not on the roster"
                                                                                        : "no submission";
        student["program"] = s && s->program ? ordered_json(Utf8SafeText(s->program->name)) : ordered_json();
        if (s && !s->program) student["missing"] = Utf8SafeText(s->missing);
        // These zeros reserve the keys' places ahead of "cases"; Total fills in the values later
        // without moving them. max_points is the worth of the whole suite, so cases an interrupt
        // kept from running still count towards it.
        student["points"] = 0;
        student["max_points"] = maxPoints;
        student["passed"] = 0;
        student["failed"] = 0;
        student["cases"] = ordered_json::array();
        for (; next < results.cases.size() && results.cases[next].position == place; ++next) {
            student["cases"].push_back(CaseJson(results.cases[next], options.times));
        }
        Total(student);
        students.push_back(std::move(student));
    }
    std::optional<double> seconds;
    if (options.times) seconds = results.seconds;
    return Document(head, students, results.complete, seconds);
}

// Stops at the first report that fails, leaving those already written in place. The text is parsed
// only if a report other than the JSON is wanted, and parse() throws on text that is not JSON.
bool WriteReports(const std::string& json, const ReportFiles& files, std::string& error) {
    if (!files.json.empty() && !WriteWhole(files.json, json, error)) return false;
    if (files.junit.empty() && files.csv.empty() && files.feedback.empty()) return true;
    const ordered_json document = ordered_json::parse(json);
    if (!files.junit.empty() && !WriteWhole(files.junit, JUnit(document), error)) return false;
    if (!files.csv.empty() && !WriteWhole(files.csv, Csv(document), error)) return false;
    return files.feedback.empty() || WriteFeedback(document, files.feedback, error);
}

std::string StudentTable(const std::string& json, bool* allPassed) {
    const ordered_json document = ordered_json::parse(json);
    const uint64_t failed = document["failed"].get<uint64_t>();
    const bool complete = document["complete"].get<bool>();
    if (allPassed) *allPassed = failed == 0 && complete;
    std::string summary = std::to_string(document["passed"].get<uint64_t>()) + " passed, " + std::to_string(failed) +
                          " failed" + (complete ? "" : " (interrupted: not every case ran)") + "\n";
    // The first student decides for the whole table: a null id there means a suite without
    // programs, for which only the summary line is given.
    if (document["students"].empty() || !document["students"][0]["student"].is_string()) return summary;
    struct Row {
        std::string id, points, failed;
    };
    std::vector<Row> rows;
    size_t idWidth = std::string_view("student").size();
    size_t pointsWidth = std::string_view("points").size();
    uint64_t points = 0, most = 0;
    for (const ordered_json& student : document["students"]) {
        Row row;
        row.id = StudentName(document, student);
        row.points = std::to_string(student["points"].get<uint64_t>()) + "/" +
                     std::to_string(student["max_points"].get<uint64_t>());
        points += student["points"].get<uint64_t>();
        most += student["max_points"].get<uint64_t>();
        const std::string status = Text(student["status"]);
        if (status == "no submission") {
            row.failed = "no submission";
        } else {
            for (const ordered_json& c : student["cases"]) {
                if (c["passed"].get<bool>()) continue;
                if (!row.failed.empty()) row.failed += ", ";
                row.failed += Text(c["name"]);
            }
            if (row.failed.empty()) row.failed = "-";
            if (status == "not on the roster") row.failed += " (not on the roster)";
        }
        // Both widths must cover each row before line() is used, since it subtracts sizes as
        // unsigned numbers. With idWidth 7, "ann" gets 7 - 3 + 2 = 6 spaces after it; points are
        // aligned to the right.
        idWidth = std::max(idWidth, row.id.size());
        pointsWidth = std::max(pointsWidth, row.points.size());
        rows.push_back(std::move(row));
    }
    const auto line = [&](const std::string& id, const std::string& score, const std::string& failed) {
        return id + std::string(idWidth - id.size() + 2, ' ') + std::string(pointsWidth - score.size(), ' ') + score +
               "  " + failed + "\n";
    };
    std::string table = "\n" + line("student", "points", "failed");
    for (const Row& row : rows) table += line(row.id, row.points, row.failed);
    table += std::to_string(rows.size()) + (rows.size() == 1 ? " student, " : " students, ") + std::to_string(points) +
             " of " + std::to_string(most) + " points\n";
    return table + summary;
}

// The first part fixes the suite, cases, class size and split, and the later ones must agree with
// it. json is assigned only at the end, so a failed merge leaves the caller's text untouched.
bool MergeReports(const std::vector<std::string>& parts, std::string& json, std::string& error) {
    ordered_json head;
    ordered_json students = ordered_json::array();
    bool complete = true;
    std::optional<double> seconds;
    bool everyTimed = true;
    std::set<unsigned> shards;
    unsigned of = 0;
    std::set<uint64_t> places;
    for (const std::string& part : parts) {
        std::ifstream in(part, std::ios::binary);
        if (!in) {
            error = part + ": cannot read: " + std::strerror(errno);
            return false;
        }
        // With exceptions turned off, a broken file yields a discarded value, which the next test
        // reports as an error along with the part's name.
        ordered_json document = ordered_json::parse(in, nullptr, false);
        if (document.is_discarded() || !document.is_object() || !document.contains("students") ||
            !document.contains("cases") || !document.contains("class_size") || !document.contains("suite")) {
            error = part + ": not a JSON report of zentrel-run --suite";
            return false;
        }
        unsigned k = 0, n = 0;
        // Both numbers must be read: "2/3" gives k = 2 and n = 3.
        if (!document.contains("shard") || std::sscanf(Text(document["shard"]).c_str(), "%u/%u", &k, &n) != 2) {
            error = part + ": the report of a whole class, not of a shard (--shard K/N)";
            return false;
        }
        if (head.is_null()) {
            // The shard is deliberately not copied into head, so Document leaves out "shard" and
            // the result reads as the report of a whole class.
            head["suite"] = document["suite"];
            head["class_size"] = document["class_size"];
            head["cases"] = document["cases"];
            of = n;
        } else if (document["suite"] != head["suite"] || document["cases"] != head["cases"] ||
                   document["class_size"] != head["class_size"]) {
            error = part + ": the report of another suite or class than " + parts.front();
            return false;
        } else if (n != of) {
            error = part + ": shard " + Text(document["shard"]) + " of another split than " + parts.front() + "'s " +
                    std::to_string(of);
            return false;
        }
        if (!shards.insert(k).second) {
            error = part + ": shard " + Text(document["shard"]) + " is given twice";
            return false;
        }
        complete = complete && document["complete"].get<bool>();
        if (document.contains("seconds")) {
            // The longest shard's time stands for the merged run, not the sum: 40 and 55 seconds
            // give 55. If any part has no time, the merged report has none either.
            seconds = std::max(seconds.value_or(0), document["seconds"].get<double>());
        } else {
            everyTimed = false;
        }
        for (ordered_json& student : document["students"]) {
            // A position identifies a student across the parts, so meeting one twice means the
            // shards overlap and their points would be counted double.
            if (!places.insert(student["position"].get<uint64_t>()).second) {
                error = part + ": student " + StudentName(document, student) + " is in two parts";
                return false;
            }
            students.push_back(std::move(student));
        }
    }
    if (head.is_null()) {
        error = "no reports to merge";
        return false;
    }
    // Shards count from 1. With a split into 3 and only shards 1 and 3 given, this stops at "2/3".
    for (unsigned k = 1; k <= of; ++k) {
        if (!shards.contains(k)) {
            error = "no report of shard " + std::to_string(k) + "/" + std::to_string(of);
            return false;
        }
    }
    // Restores the class order whatever order the parts were given in.
    std::stable_sort(students.begin(), students.end(), [](const ordered_json& a, const ordered_json& b) {
        return a["position"].get<uint64_t>() < b["position"].get<uint64_t>();
    });
    json = Document(head, students, complete, everyTimed ? seconds : std::nullopt);
    return true;
}
