// The class of a suite: its roster, and the program each student handed in,
// found by the program patterns.
#ifdef _WIN32
#include <windows.h>
#else
#include <glob.h>
#endif
#ifndef ZENTREL_NO_REGEX
#include <re2/re2.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "run/input_file.h"
#include "suite/suite_reader.h"

namespace fs = std::filesystem;

namespace {

// A program pattern may hold this once. ResolveSuitePrograms turns it into * to list files, into a
// capture group to read the id back out of a path, and into a roster id to say where a file was
// expected.
constexpr std::string_view kStudent = "{student}";

bool HasGlobCharacters(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string::npos; }

std::string Replaced(std::string text, std::string_view what, std::string_view with) {
    if (const size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

#ifdef _WIN32
// Windows has no glob(): each part of the path that holds * or ? is listed
// with the system's own wildcards (which know no [...]), sorted as glob()
// sorts. A part without them is taken as it stands.
std::vector<std::string> MatchingPaths(const fs::path& pattern) {
    // The walk starts from the root alone, which is empty for a relative pattern, and each part
    // turns the paths found so far into paths one level deeper. Once a part matches nothing, the
    // list stays empty to the end.
    std::vector<fs::path> found{pattern.root_path()};
    for (const fs::path& part : pattern.relative_path()) {
        std::vector<fs::path> next;
        for (const fs::path& folder : found) {
            const std::string name = part.string();
            if (name.find_first_of("*?") == std::string::npos) {
                std::error_code ignored;
                if (fs::exists(folder / part, ignored)) next.push_back(folder / part);
                continue;
            }
            WIN32_FIND_DATAA entry;
            const HANDLE listing = FindFirstFileA((folder / part).string().c_str(), &entry);
            if (listing == INVALID_HANDLE_VALUE) continue;
            do {
                const std::string_view match = entry.cFileName;
                // A wildcard skips names that start with a dot unless the part itself starts with
                // one, which is glob()'s rule too. The entries . and .. are left out in either
                // case.
                if (match != "." && match != ".." && (name.starts_with('.') || !match.starts_with('.'))) {
                    next.push_back(folder / entry.cFileName);
                }
            } while (FindNextFileA(listing, &entry));
            FindClose(listing);
        }
        found = std::move(next);
    }
    std::vector<std::string> paths;
    for (const fs::path& path : found) paths.push_back(path.string());
    std::sort(paths.begin(), paths.end());
    return paths;
}
#else
std::vector<std::string> MatchingPaths(const std::string& pattern) {
    glob_t found{};
    std::vector<std::string> paths;
    // GLOB_ERR gives up at the first folder that cannot be read. A non-zero result, no match
    // included, leaves the list empty. The names are copied before globfree() releases the memory
    // they stand in.
    if (glob(pattern.c_str(), GLOB_ERR, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return paths;
}
#endif

// Paths a glob matches, files or folders, in name order.
std::vector<std::string> Glob(const std::string& pattern, bool folders) {
    std::vector<std::string> paths = MatchingPaths(pattern);
    // A path whose kind cannot be read, such as a dangling link, counts as no folder: it stays in
    // a search for files and drops out of a search for folders.
    std::erase_if(paths, [&](const std::string& p) {
        std::error_code ignored;
        return fs::is_directory(p, ignored) != folders;
    });
    return paths;
}

#ifdef ZENTREL_NO_REGEX
// Without RE2 no path names a student: {student} is refused before a
// program is looked for.
class StudentCaptures {
public:
    explicit StudentCaptures(std::string_view) {}
    bool Match(const std::string&, std::string&) const { return false; }
};
#else
// The glob as a regular expression over the paths it matches, {student}
// captured.
std::string GlobRegex(std::string_view pattern) {
    std::string regex;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i).starts_with(kStudent)) {
            regex += "([^/]+)";
            // {student} has nine characters. Eight are skipped here and the loop's own ++i takes
            // the ninth.
            i += kStudent.size() - 1;
        } else if (pattern[i] == '*') {
            regex += "[^/]*";
        } else if (pattern[i] == '?') {
            regex += "[^/]";
        } else if (pattern[i] == '[' && pattern.find(']', i + 2) != std::string_view::npos) {
            const size_t close = pattern.find(']', i + 2);
            // The search for ] starts two characters after the [, so a ] directly behind the [
            // belongs to the set. A glob negates with ! and a regular expression with ^, so [!ab]
            // becomes [^ab]. A [ that is never closed falls through and is matched as itself.
            std::string set(pattern.substr(i + 1, close - i - 1));
            if (set.starts_with('!')) set[0] = '^';
            regex += "[" + set + "]";
            i = close;
        } else {
            // Quoting keeps the dot of lab.s19 from matching any character: lab?.s19 becomes
            // lab[^/]\.s19.
            regex += RE2::QuoteMeta(std::string(1, pattern[i]));
        }
    }
    return regex;
}

class StudentCaptures {
public:
    explicit StudentCaptures(std::string_view pattern) : regex_(GlobRegex(pattern)) {}
    // The whole path has to match, not a part of it. RE2 also gives false when asked for more
    // captures than the pattern has groups, so callers ask only for a pattern that holds
    // {student}.
    bool Match(const std::string& path, std::string& id) const { return RE2::FullMatch(path, regex_, &id); }

private:
    RE2 regex_;
};
#endif

// Why an id cannot name a student, who becomes a file name; empty when it can.
std::string IdRefusal(const std::string& id) {
    if (id.empty()) return "an empty id";
    for (const char c : id) {
        // The cast matters where char is signed: without it the bytes of a UTF-8 name, 0x80 and
        // up, would be negative, fall below 0x20 and be refused.
        if (uint8_t(c) < 0x20 || c == 0x7f) return "the id holds a control character";
    }
    if (id.find('/') != std::string::npos) return "the id \"" + id + "\" holds '/' (an id becomes a file name)";
    if (id.find('\\') != std::string::npos) return "the id \"" + id + "\" holds '\\' (an id becomes a file name)";
    // Two dots are refused anywhere in the id, so "a..b" is turned down as well as "..", while a
    // single dot inside, as in "ann.lee", is allowed.
    if (id.find("..") != std::string::npos || id == ".") {
        return "the id \"" + id + "\" holds '..' (an id becomes a file name)";
    }
    return {};
}

// The roster file's ids, one a line, # to the end of a line a comment.
bool ReadRosterFile(Suite& suite, std::vector<std::string>& errors) {
    // A relative roster file is looked for next to the suite file, not in the working directory;
    // an absolute one replaces the folder when the paths are joined.
    const std::string path = (fs::path(suite.folder) / suite.rosterFile).lexically_normal().string();
    std::string problem;
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path, problem, true);
    if (!bytes) {
        errors.push_back(suite.path + ":" + std::to_string(suite.rosterLine) + ": key 'roster': " + path + ": " +
                         problem);
        return false;
    }
    const std::string text(bytes->begin(), bytes->end());
    bool good = true;
    std::set<std::string> seen;
    size_t start = 0;
    // Blank and comment lines still advance the number, so the messages point at the real line. A
    // newline at the end of the file starts no further line.
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string id = text.substr(start, end - start);
        start = end + 1;
        id = id.substr(0, id.find('#'));
        const size_t first = id.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        // Blanks inside an id are kept and only the ends are cut. In "  s12 \r" the first
        // character kept is at 2 and the last at 4, which gives three characters, "s12". Cutting
        // \r lets a file with Windows line ends read the same.
        id = id.substr(first, id.find_last_not_of(" \t\r") + 1 - first);
        const std::string refusal = IdRefusal(id);
        const std::string at = path + ":" + std::to_string(line) + ": ";
        if (!refusal.empty()) {
            errors.push_back(at + refusal);
            good = false;
        } else if (!seen.insert(id).second) {
            errors.push_back(at + "the id \"" + id + "\" is on the roster already");
            good = false;
        } else {
            suite.roster.push_back(id);
        }
    }
    // Said only when no line was refused; otherwise a roster whose ids were all bad would also be
    // reported as naming nobody.
    if (good && suite.roster.empty()) {
        errors.push_back(suite.path + ":" + std::to_string(suite.rosterLine) + ": key 'roster': " + path +
                         ": the roster names no student");
        good = false;
    }
    return good;
}

// Checks the ids written in the suite itself by the same rules as a roster file's. They all share
// the line of the 'roster' key. With no roster the list is empty and the check passes.
bool CheckRosterList(const Suite& suite, std::vector<std::string>& errors) {
    bool good = true;
    std::set<std::string> seen;
    const std::string at = suite.path + ":" + std::to_string(suite.rosterLine) + ": key 'roster': ";
    for (const std::string& id : suite.roster) {
        if (std::string refusal = IdRefusal(id); !refusal.empty()) {
            errors.push_back(at + refusal);
            good = false;
        } else if (!seen.insert(id).second) {
            errors.push_back(at + "the id \"" + id + "\" is on the roster already");
            good = false;
        }
    }
    return good;
}

// What the patterns turned up between them. An id can be in both maps, when one pattern finds its
// folder empty and another finds its program; the program then wins as the students are built.
struct Found {
    std::map<std::string, SuiteProgram> programs;  // by student
    std::map<std::string, std::string> missing;    // by student: what was looked for
    std::vector<std::string> order;                // pattern by pattern, by name within each
};

}  // namespace

// Fills suite.students in two stages: the patterns are searched into a Found, then each student is
// built from it. Errors are appended to the list, and it is their growth since the start that
// decides the result, so errors already there do not count.
bool ResolveSuitePrograms(Suite& suite, std::vector<std::string>& errors) {
    suite.students.clear();
    const size_t before = errors.size();
    const bool hasRoster = !suite.rosterFile.empty() || !suite.roster.empty();
    if (!suite.rosterFile.empty()) {
        // The file is the whole roster: ids left from an earlier reading would otherwise be
        // doubled.
        suite.roster.clear();
        if (!ReadRosterFile(suite, errors)) return false;
    } else if (!CheckRosterList(suite, errors)) {
        return false;
    }
    if (hasRoster && suite.programPatterns.empty()) {
        errors.push_back(suite.path + ":" + std::to_string(suite.rosterLine) +
                         ": key 'roster': a roster needs the program of each student (program = "
                         "\"subs/{student}/lab.s19\")");
        return false;
    }
    const std::string base = suite.folder.empty() ? "." : suite.folder;
    const auto nameOf = [&](const std::string& p, const std::string& pattern) {
        std::string name = fs::path(p).lexically_relative(base).string();
        // Names are shown relative to the suite's folder: in hw3, the path hw3/subs/ann.s19
        // becomes subs/ann.s19. A path outside that folder, or one from an absolute pattern, is
        // shown in full.
        if (name.empty() || name.starts_with("..") || fs::path(pattern).is_absolute()) name = p;
        return name;
    };

    Found found;
    for (const auto& entry : suite.programPatterns) {
        // Named, not bound: the lambdas below take it, and clang takes no
        // structured binding into a lambda before C++20's last revision.
        const std::string& pattern = entry.first;
        const auto line = entry.second;
        const std::string at = suite.path + ":" + std::to_string(line) + ": key 'program': ";
        const size_t student = pattern.find(kStudent);
        if (student != std::string::npos && pattern.find(kStudent, student + 1) != std::string::npos) {
            errors.push_back(at + "{student} stands more than once in \"" + pattern + "\"");
            continue;
        }
#ifdef ZENTREL_NO_REGEX
        if (student != std::string::npos) {
            errors.push_back(at + "{student} is left out of this build: name the files, or a glob without it");
            continue;
        }
#endif
        if (hasRoster && student == std::string::npos) {
            errors.push_back(at + "with a roster, the path names the student: \"" + pattern +
                             "\" has no {student} (program = \"subs/{student}/lab.s19\")");
            continue;
        }
        const fs::path full = fs::path(pattern).is_absolute() ? fs::path(pattern) : fs::path(suite.folder) / pattern;
        const std::string fullText = full.string();
        const std::string globText = Replaced(fullText, kStudent, "*");
        const std::vector<std::string> paths = Glob(globText, false);
        const StudentCaptures captures(fullText);
        const auto idOf = [&](const std::string& p) {
            std::string id;
            if (student == std::string::npos) return nameOf(p, pattern);
            return captures.Match(p, id) ? id : std::string();
        };
        std::vector<std::string> ids;  // this pattern's students
        for (const std::string& p : paths) {
            const std::string id = idOf(p);
            if (id.empty() || found.programs.contains(id)) continue;
            found.programs.emplace(id, SuiteProgram{nameOf(p, pattern), p});
            ids.push_back(id);
        }
        // A folder the pattern's folders match that holds no file it names
        // is a submission that is missing, not one that never was.
        const std::string folderPart = full.parent_path().string();
        const std::string filePart = full.filename().string();
        bool folderMissing = false;
        // Only a folder part that varies can show a submission without its file. When the file
        // name itself holds {student}, an empty folder does not tell whose program is missing, so
        // the search is skipped.
        if ((HasGlobCharacters(folderPart) || folderPart.find(kStudent) != std::string::npos) &&
            filePart.find(kStudent) == std::string::npos) {
            const StudentCaptures folderCaptures(folderPart);
            for (const std::string& folder : Glob(Replaced(folderPart, kStudent, "*"), true)) {
                if (std::ranges::any_of(paths,
                                        [&](const std::string& p) { return fs::path(p).parent_path() == folder; }))
                    continue;
                std::string id;
                if (student == std::string::npos) {
                    id = nameOf(folder, pattern);
                } else if (!folderCaptures.Match(folder, id)) {
                    continue;
                }
                folderMissing = true;
                // The id is listed only the first time it is found missing, and the first
                // pattern's reason is the one kept.
                if (found.missing.emplace(id, nameOf(folder, pattern) + ": no " + filePart).second) ids.push_back(id);
            }
        }
        std::ranges::sort(ids);
        for (const std::string& id : ids) {
            // A student found by two patterns keeps the place the earlier one gave.
            if (std::ranges::find(found.order, id) == found.order.end()) found.order.push_back(id);
        }
        // With a roster an empty match is no mistake of the suite: each student on it is then
        // added with a note of what was missing.
        if (paths.empty() && !folderMissing && !hasRoster) {
            errors.push_back(at +
                             (HasGlobCharacters(pattern) || student != std::string::npos
                                  ? "the glob \"" + pattern + "\" matches no file"
                                  : "no file \"" + pattern + "\"") +
                             " in " + base);
        }
    }
    if (errors.size() != before) return false;

    const auto add = [&](const std::string& id, bool onRoster) {
        SuiteStudent s{id, std::nullopt, {}, onRoster};
        if (const auto program = found.programs.find(id); program != found.programs.end()) {
            s.program = program->second;
        } else if (const auto missing = found.missing.find(id); missing != found.missing.end()) {
            s.missing = missing->second;
        } else {
            // Where the first pattern would have found the program.
            const std::string pattern = Replaced(suite.programPatterns.front().first, kStudent, id);
            const fs::path full =
                fs::path(pattern).is_absolute() ? fs::path(pattern) : fs::path(suite.folder) / pattern;
            std::error_code ignored;
            // For ann and subs/{student}/lab.s19 the note is "subs/ann: no lab.s19" when her
            // folder exists, and "no subs/ann/lab.s19" when it does not.
            s.missing = fs::is_directory(full.parent_path(), ignored) && !full.parent_path().empty()
                            ? nameOf(full.parent_path().string(), pattern) + ": no " + full.filename().string()
                            : "no " + pattern;
        }
        suite.students.push_back(std::move(s));
    };
    if (hasRoster) {
        for (const std::string& id : suite.roster) add(id, true);
        const std::set<std::string> roster(suite.roster.begin(), suite.roster.end());
        // Programs of students who are not on the roster are still added, after those who are, in
        // the order of their ids and marked as off the roster.
        for (const auto& [id, program] : found.programs) {
            if (!roster.contains(id)) add(id, false);
        }
        return true;
    }
    // Without {student} a program is its own student, in the order the
    // patterns found them; with it the ids are sorted.
    std::vector<std::string> ids = found.order;
    const bool named = std::ranges::any_of(suite.programPatterns,
                                           [](const auto& p) { return p.first.find(kStudent) != std::string::npos; });
    if (named) std::ranges::sort(ids);
    for (const std::string& id : ids) add(id, false);
    return true;
}
