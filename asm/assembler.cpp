/*
 * Assembles Motorola-style source by running the same line code twice. The first pass finds
 * addresses and symbol values and picks direct or extended addressing; the second has forward
 * names at hand, places the bytes and records messages, listing rows, blocks and line addresses.
 * Both passes have to move pc_ alike on each line, so choices that rest on first-pass knowledge
 * are kept as plans and taken back in statement order. After the passes the start address is
 * settled and the symbols and blocks are sorted. Small functions around this format messages, read
 * a number and guess a text's syntax.
 */
#include "asm/assembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "disasm/opcode_tables.h"

namespace fs = std::filesystem;

namespace {

// Text for the unknown-name message alone; FindDirective's map decides what is accepted, so a new
// directive goes in both.
constexpr const char* kKnownDirectives =
    "ORG, EQU, SET, FCB, FDB, FCC, RMB, BSZ, ZMB, FILL, OPT, PAGE, TTL, NAM, END, INCLUDE";
// Counts the files open at once, the main source included, so 31 levels of INCLUDE fit below it.
constexpr int kIncludeDepthLimit = 32;

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower on a negative char, as bytes above $7F can be, is undefined.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSymbolStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IsSymbolChar(char c) { return IsSymbolStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// digits is a minimum width: 10 with 4 digits gives $000A, and a larger value simply prints
// longer.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*X", digits, unsigned(value));
    return text;
}

// An empty file gives an empty string, not nullopt; a directory or an unreadable path gives
// nullopt. The error_code form of the check keeps a bad path from throwing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A newline ends a line and does not begin another, so "a\nb\n" gives two lines, while the empty
// one in "a\n\nb" is kept. Line numbers elsewhere are an index here plus one.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(begin, end - begin));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        begin = end + 1;
    }
    return lines;
}

// The instructions by the manual's mnemonic, each with its row for every
// mode it has: the disassembler's table read the other way.
struct InstructionForms {
    // Indexed by the mode's number without a bounds check, so there must be a slot for the highest
    // OperandMode value. Null means the instruction lacks that mode.
    std::array<const OpcodeRowView*, 14> byMode{};
    const OpcodeRowView* Row(OperandMode mode) const { return byMode[size_t(mode)]; }
    bool Has(OperandMode mode) const { return Row(mode) != nullptr; }
};

const std::unordered_map<std::string, InstructionForms>& Instructions() {
    static const std::unordered_map<std::string, InstructionForms> table = [] {
        std::unordered_map<std::string, InstructionForms> forms;
        // The table keeps the address of each row, so OpcodeRows must hand out storage that
        // outlives it. FindInstruction lowers its text before the lookup, so the keys have to be
        // lower case.
        for (const OpcodeRowView& row : OpcodeRows()) forms[ManualMnemonic(*row.entry)].byMode[size_t(row.mode)] = &row;
        return forms;
    }();
    return table;
}

// The 6800 spellings the Motorola assemblers also take, the manual's LSL
// names for the ASL rows and BHS/BLO for BCC/BCS.
const InstructionForms* FindInstruction(std::string_view mnemonic) {
    static const std::unordered_map<std::string, std::string> kAliases = {
        {"lda", "ldaa"}, {"ldb", "ldab"}, {"sta", "staa"},  {"stb", "stab"},  {"ora", "oraa"},
        {"orb", "orab"}, {"lsl", "asl"},  {"lsla", "asla"}, {"lslb", "aslb"}, {"lsld", "asld"},
        {"bhs", "bcc"},  {"blo", "bcs"},  {"cmpx", "cpx"},
    };
    std::string name = Lower(mnemonic);
    // Aliases are followed once, so each must name the table's own mnemonic and not another alias.
    if (const auto alias = kAliases.find(name); alias != kAliases.end()) name = alias->second;
    const auto& table = Instructions();
    const auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

enum class Directive { None, Org, Equ, Set, Fcb, Fdb, Fcc, Rmb, Bsz, Fill, Opt, Page, Title, End, Include };

Directive FindDirective(std::string_view op) {
    static const std::unordered_map<std::string, Directive> kDirectives = {
        {"org", Directive::Org},   {"equ", Directive::Equ},   {"set", Directive::Set}, {"fcb", Directive::Fcb},
        {"fdb", Directive::Fdb},   {"fcc", Directive::Fcc},   {"rmb", Directive::Rmb}, {"bsz", Directive::Bsz},
        {"zmb", Directive::Bsz},   {"fill", Directive::Fill}, {"opt", Directive::Opt}, {"page", Directive::Page},
        {"ttl", Directive::Title}, {"nam", Directive::Title}, {"end", Directive::End}, {"include", Directive::Include},
    };
    // Matching ignores case. None is no error yet: AssembleLine then tries the name as an
    // instruction.
    const auto found = kDirectives.find(Lower(op));
    return found == kDirectives.end() ? Directive::None : found->second;
}

// A value as an operand gives it: known when every name in it had its value
// where the line stands in the first pass.
struct Value {
    int32_t value = 0;
    // Sizes are chosen by known, range checks by defined. For LATER+1 ahead of LATER's definition
    // both are false in the first pass; in the second, defined is true but known still false.
    bool known = true;    // every name in it defined above, in this pass
    bool defined = true;  // every name in it has a value (in the second pass, a forward one too)
    bool ok = true;       // false after a syntax error
};

// What the first pass decided for a statement, which the second one follows
// so that every line keeps its address.
struct Plan {
    OperandMode mode = OperandMode::Inherent;
    // False when ORG or a byte count could not be worked out in the first pass. The second pass
    // then refuses the line too, even if it could now compute the value, since the addresses
    // behind it are already fixed.
    bool known = true;
    int32_t value = 0;
};

struct SymbolEntry {
    int32_t value = 0;
    AsmSymbolKind kind = AsmSymbolKind::Label;
    // Equal to pass_ once the definition has been passed in the current pass. A 1 seen during the
    // second pass marks a forward reference that still carries the first pass's value.
    int definedInPass = 0;  // the pass that last defined it
    uint32_t file = 0;
    // Counted from 1; 0 marks a name from the command line.
    uint32_t line = 0;
};

// Holds the state of one run and writes straight into the caller's result. It keeps references to
// the options and the result, so both must outlive it. Symbols, plans and loaded files carry over
// from the first pass to the second; the position state is reset by Run.
class Assembler {
public:
    Assembler(const AsmOptions& options, AsmResult& result) : options_(options), result_(result) {
        reader_ = options.reader ? options.reader : AsmFileReader(ReadWholeFile);
    }

    void Run(const std::string& name, std::string_view text) {
        // The main source is file 0 and gets its key at once, so an INCLUDE that leads back to it
        // finds index 0 and is caught as a cycle.
        result_.files.push_back({name, SplitLines(text)});
        fileKeys_[KeyOf(name)] = 0;
        for (pass_ = 1; pass_ <= 2; ++pass_) {
            pc_ = 0;
            ended_ = false;
            // Back to the first plan, so the second pass meets the plans in the order the first
            // one stored them.
            statement_ = 0;
            blockOpen_ = false;
            endStart_.reset();
            DefineCommandLine();
            std::vector<uint32_t> stack;
            AssembleFile(0, stack);
            // The last block has no ORG behind it to close it, and it must be recorded while pass_
            // is still 2.
            CloseBlock();
        }
        // The loop leaves pass_ at 3, and Report drops whatever is not said in pass 2.
        pass_ = 2;  // what follows reports as the second pass does
        FinishVector();
        CollectSymbols();
        // ORG can move backwards, so source order need not be address order.
        std::sort(result_.lines.begin(), result_.lines.end(),
                  [](const AsmLineAddress& a, const AsmLineAddress& b) { return a.address < b.address; });
    }

private:
    // -- files ---------------------------------------------------------

    static std::string KeyOf(const std::string& path) { return fs::path(path).lexically_normal().string(); }

    // Takes an index and not a reference, because an INCLUDE inside the loop adds to result_.files
    // and may move its elements.
    void AssembleFile(uint32_t file, std::vector<uint32_t>& stack) {
        stack.push_back(file);
        const size_t count = result_.files[file].lines.size();
        // ended_ is shared by all nesting levels, so an END in an included file also stops the
        // files that include it.
        for (size_t i = 0; i < count && !ended_; ++i) {
            file_ = file;
            lineNumber_ = uint32_t(i + 1);
            AssembleLine(stack);
        }
        stack.pop_back();
    }

    const std::string& LineText() const { return result_.files[file_].lines[lineNumber_ - 1]; }

    // -- messages ------------------------------------------------------

    void Report(AsmSeverity severity, size_t column, std::string message) {
        // Each line is read in both passes, so reporting in the first would double the messages
        // and complain about names defined further on. A check must therefore still fail in the
        // second pass to be heard.
        if (pass_ != 2) return;
        AsmDiagnostic d;
        d.severity = severity;
        d.file = result_.files[file_].name;
        d.line = lineNumber_;
        // Columns count from 0 inside the assembler and from 1 in messages.
        d.column = uint32_t(column + 1);
        d.message = std::move(message);
        d.sourceLine = LineText();
        result_.diagnostics.push_back(std::move(d));
        if (severity == AsmSeverity::Error) {
            ++result_.errors;
        } else {
            ++result_.warnings;
        }
    }
    void Error(size_t column, std::string message) { Report(AsmSeverity::Error, column, std::move(message)); }
    void Warning(size_t column, std::string message) { Report(AsmSeverity::Warning, column, std::move(message)); }

    // -- symbols -------------------------------------------------------

    void DefineCommandLine() {
        // Runs at the start of each pass, so these names count as already defined in it: a label
        // or EQU of the same name in the source is an error. If a name is given twice here, the
        // last value stands.
        for (const auto& [name, value] : options_.defines) {
            SymbolEntry& entry = symbols_[name];
            entry = {value, AsmSymbolKind::Equate, pass_, 0, 0};
        }
    }

    std::string WhereDefined(const SymbolEntry& entry) const {
        if (entry.line == 0) return "on the command line";
        return "at " + result_.files[entry.file].name + ":" + std::to_string(entry.line);
    }

    // Within one pass a name may be given again only by SET over SET. An entry left by the first
    // pass is replaced in the second, so a SET name used before its first SET there reads the last
    // value the first pass gave it.
    void Define(const std::string& name, size_t column, int32_t value, AsmSymbolKind kind) {
        const auto found = symbols_.find(name);
        if (found != symbols_.end() && found->second.definedInPass == pass_) {
            SymbolEntry& entry = found->second;
            if (kind == AsmSymbolKind::Set && entry.kind == AsmSymbolKind::Set) {
                entry.value = value;
                entry.file = file_;
                entry.line = lineNumber_;
                return;
            }
            Error(column, "symbol '" + name + "' is already defined " + WhereDefined(entry));
            return;
        }
        // A label has to land on the same address in both passes; a difference means some line
        // before it took another length. Equates are left out, as their values may rest on forward
        // names.
        if (pass_ == 2 && found != symbols_.end() && kind == AsmSymbolKind::Label && found->second.value != value) {
            Error(column, "internal phase error: '" + name + "' moved from " + Hex(uint32_t(found->second.value), 4) +
                              " to " + Hex(uint32_t(value), 4));
        }
        symbols_[name] = {value, kind, pass_, file_, lineNumber_};
    }

    // -- expressions ---------------------------------------------------

    // Reads a name at pos; gives its length.
    static size_t SymbolLength(std::string_view text, size_t pos) {
        // Zero means that no name starts here, which callers use as the test.
        if (pos >= text.size() || !IsSymbolStart(text[pos])) return 0;
        size_t end = pos + 1;
        while (end < text.size() && IsSymbolChar(text[end])) ++end;
        return end - pos;
    }

    // Expects pos at a prefix or a digit and leaves it past the number. For $1F the base is 16 and
    // the value goes 1, then 1*16+15 = 31.
    std::optional<int64_t> Number(std::string_view text, size_t& pos) {
        const size_t start = pos;
        int base = 10;
        switch (text[pos]) {
            case '$':
                base = 16;
                ++pos;
                break;
            case '%':
                base = 2;
                ++pos;
                break;
            case '@':
                base = 8;
                ++pos;
                break;
            default: break;
        }
        const size_t digits = pos;
        int64_t value = 0;
        // Takes in letters whatever the base, so 12AB is reported at the A and not read as 12 with
        // something behind it.
        while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos]))) {
            const char c = char(std::tolower(static_cast<unsigned char>(text[pos])));
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
            if (digit >= base) {
                Error(pos,
                      std::string("'") + text[pos] + "' is no digit of a base-" + std::to_string(base) + " number");
                return std::nullopt;
            }
            value = value * base + digit;
            // Tested after each digit, so the value stays below 2^31 before the next
            // multiplication and the 64-bit sum cannot overflow.
            if (value > 0x7FFFFFFFLL) {
                Error(start, "number too large");
                return std::nullopt;
            }
            ++pos;
        }
        // Reached by a lone prefix such as "$", not by a plain decimal, which begins with a digit.
        if (pos == digits) {
            Error(start, std::string("'") + text[start] + "' is followed by no digits");
            return std::nullopt;
        }
        return value;
    }

    // Names are looked up in this pass first; a name defined only further
    // on is a forward reference: in the first pass its value is unknown, in
    // the second it is what the first pass found.
    Value Term(std::string_view text, size_t& pos, bool& mixed, int depth) {
        // Depth grows with parentheses and leading signs, the two ways Term comes back to itself,
        // so a long run of them cannot exhaust the stack.
        if (depth > 64) {
            Error(pos, "expression nested too deeply");
            return {0, true, true, false};
        }
        // A blank ends an operand. "1 + 2" is therefore read as 1 with a comment behind it, while
        // "1+ 2" fails here for want of its second value.
        if (pos >= text.size() || IsBlank(text[pos])) {
            Error(pos, "expected an expression");
            return {0, true, true, false};
        }
        const char c = text[pos];
        if (c == '(') {
            ++pos;
            // mixed is passed on, so a mix of operators inside the parentheses also leads to the
            // operand's warning.
            Value inner = Expression(text, pos, mixed, depth + 1);
            if (!inner.ok) return inner;
            if (pos >= text.size() || text[pos] != ')') {
                Error(pos, "expected ')'");
                inner.ok = false;
                return inner;
            }
            ++pos;
            return inner;
        }
        if (c == '-' || c == '+' || c == '~') {
            ++pos;
            // A sign takes just the next term, so -2+5 is 3 and not -7.
            Value v = Term(text, pos, mixed, depth + 1);
            // Negated in 64 bits, because the smallest int32_t has no positive counterpart in 32.
            if (c == '-') v.value = int32_t(-int64_t(v.value));
            if (c == '~') v.value = ~v.value;
            return v;
        }
        if (c == '*') {
            ++pos;
            // Where a value is expected, '*' is the address at which the line began, not a
            // product. It does not advance within a line: both words of FDB *,* are the same.
            return {int32_t(lineAddress_), true, true, true};
        }
        if (c == '\'') {
            if (pos + 1 >= text.size()) {
                Error(pos, "a character constant needs its character");
                return {0, true, true, false};
            }
            // Takes the next character whatever it is, a blank included, so 'A and 'A' both give
            // 65.
            const int32_t value = static_cast<unsigned char>(text[pos + 1]);
            pos += 2;
            if (pos < text.size() && text[pos] == '\'') ++pos;  // 'c' as well as 'c
            return {value, true, true, true};
        }
        // '%' here begins a binary number; after a value Expression takes it as remainder. So
        // 7%%11 is 7 % 3, which is 1.
        if (c == '$' || c == '%' || c == '@' || std::isdigit(static_cast<unsigned char>(c))) {
            const std::optional<int64_t> number = Number(text, pos);
            if (!number) return {0, true, true, false};
            return {int32_t(uint32_t(*number)), true, true, true};
        }
        if (const size_t length = SymbolLength(text, pos); length > 0) {
            const std::string name(text.substr(pos, length));
            const size_t at = pos;
            pos += length;
            const auto found = symbols_.find(name);
            if (found == symbols_.end()) {
                if (pass_ == 2) Error(at, "undefined symbol '" + name + "'");
                return {0, false, false, true};
            }
            // Found but not yet defined in this pass means a forward reference: usable as a value,
            // not as a ground for choosing a size.
            const bool here = found->second.definedInPass == pass_;
            return {found->second.value, here, true, true};
        }
        Error(pos, std::string("unexpected '") + c + "' in an expression");
        return {0, true, true, false};
    }

    static bool IsOperator(char c) {
        return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' || c == '^' || c == '!';
    }

    // Strictly left to right, as the Motorola assemblers work it out.
    Value Expression(std::string_view text, size_t& pos, bool& mixed, int depth = 0) {
        Value left = Term(text, pos, mixed, depth);
        // Tracks this nesting level alone. 2+3*4 gives 20 and sets mixed because '*' follows '+',
        // while (2+3)*4 also gives 20 without it, as the '+' was seen by the inner call.
        bool additive = false;
        while (left.ok && pos < text.size() && IsOperator(text[pos])) {
            const char op = text[pos];
            const size_t opAt = pos;
            ++pos;
            const Value right = Term(text, pos, mixed, depth);
            if (!right.ok) return right;
            if (op == '+' || op == '-') additive = true;
            if ((op == '*' || op == '/' || op == '%') && additive) mixed = true;
            // Two 32-bit values cannot overflow any of these operations in 64 bits; the result is
            // cut back to 32 bits when it is stored in left.
            const int64_t a = left.value;
            const int64_t b = right.value;
            int64_t r = 0;
            switch (op) {
                case '+': r = a + b; break;
                case '-': r = a - b; break;
                case '*': r = a * b; break;
                case '/':
                case '%':
                    if (b == 0) {
                        // An undefined name counts as 0, so a zero divisor is an error only when
                        // both sides really have values. Otherwise the result is 0 and stays
                        // marked undefined.
                        if (right.defined && left.defined) {
                            Error(opAt, "division by zero");
                            return {0, true, true, false};
                        }
                        r = 0;
                        break;
                    }
                    // Rounds toward zero as C++ does: -7/2 is -3 and -7%2 is -1.
                    r = op == '/' ? a / b : a % b;
                    break;
                case '&': r = a & b; break;
                case '|':
                case '!': r = a | b; break;
                case '^': r = a ^ b; break;
                default: break;
            }
            left = {int32_t(r), left.known && right.known, left.defined && right.defined, true};
        }
        return left;
    }

    // An operand expression from pos, followed by the warning a reader of
    // the left-to-right rule deserves.
    Value Operand(std::string_view text, size_t& pos) {
        const size_t start = pos;
        // Collected over the whole operand, parentheses included, so there is at most one such
        // warning for each operand.
        bool mixed = false;
        Value v = Expression(text, pos, mixed);
        if (v.ok && mixed) {
            Warning(start, "'" + std::string(text.substr(start, pos - start)) +
                               "' is worked out left to right, not by precedence; parentheses make the order plain");
        }
        return v;
    }

    // -- placing bytes -------------------------------------------------

    void OpenBlock() {
        // Opened by the first placement and not by ORG, so an ORG with nothing behind it leaves no
        // block.
        if (!blockOpen_) {
            blockBegin_ = pc_;
            blockOpen_ = true;
        }
    }

    void CloseBlock() {
        // The end is one past the last byte. RMB space counts as part of a block just like placed
        // bytes; a block of zero length, as RMB 0 can open, is dropped.
        if (blockOpen_ && pass_ == 2 && pc_ > blockBegin_) result_.blocks.push_back({blockBegin_, pc_});
        blockOpen_ = false;
    }

    bool Fits(uint32_t count, size_t column) {
        // pc_ may come to rest on $10000, just past a byte at $FFFF; placing one more byte then
        // fails. On failure pc_ does not move, in either pass.
        if (pc_ + count <= 0x10000) return true;
        Error(column, "the program runs past $FFFF");
        return false;
    }

    // Puts the bytes at pc_ and moves it on. The first pass does nothing but count, so the vector
    // must have its final length there even when its values are still unknown.
    void Emit(const std::vector<uint8_t>& bytes, size_t column) {
        if (!Fits(uint32_t(bytes.size()), column)) return;
        OpenBlock();
        if (pass_ == 2) {
            bool overlapReported = false;
            for (size_t i = 0; i < bytes.size(); ++i) {
                const uint32_t a = pc_ + uint32_t(i);
                // Data can clash with earlier data or with RMB space. One message is enough for a
                // statement, however many bytes overlap.
                if ((result_.defined.test(a) || result_.reserved.test(a)) && !overlapReported) {
                    const auto& [file, line] = owner_[a];
                    Error(column, "the byte at " + Hex(a, 4) + " is already placed by " + result_.files[file].name +
                                      ":" + std::to_string(line));
                    overlapReported = true;
                }
                // The later byte wins even after a clash, and the line that placed it becomes the
                // owner named by the next message.
                result_.data[a] = bytes[i];
                result_.defined.set(a);
                owner_[a] = {file_, lineNumber_};
            }
            row_.bytes.insert(row_.bytes.end(), bytes.begin(), bytes.end());
        }
        pc_ += uint32_t(bytes.size());
    }

    // Moves pc_ over space without contents: the bytes are marked reserved, not defined, and data
    // is left as it was.
    void Reserve(uint32_t count, size_t column) {
        if (!Fits(count, column)) return;
        OpenBlock();
        if (pass_ == 2) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t a = pc_ + i;
                if (result_.defined.test(a) || result_.reserved.test(a)) {
                    const auto& [file, line] = owner_[a];
                    Error(column, "the byte at " + Hex(a, 4) + " is already placed by " + result_.files[file].name +
                                      ":" + std::to_string(line));
                    break;
                }
            }
            // A second loop, since the one above stops at the first clash while the whole range
            // still has to be marked and owned.
            for (uint32_t i = 0; i < count; ++i) {
                result_.reserved.set(pc_ + i);
                owner_[pc_ + i] = {file_, lineNumber_};
            }
        }
        pc_ += count;
    }

    // -- lines ---------------------------------------------------------

    struct Fields {
        std::string label;
        size_t labelColumn = 0;
        std::string op;
        size_t opColumn = 0;
        size_t operand = 0;  // where the operand field begins
    };

    static size_t SkipBlanks(std::string_view text, size_t pos) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        return pos;
    }

    // Cuts a line into label, operation and the start of the operand. Text in column 1 is a label,
    // so an operation needs a blank or a label's colon before it. False means the label was
    // malformed and the line is to be dropped.
    bool SplitFields(std::string_view text, Fields& f) {
        size_t pos = 0;
        if (!text.empty() && !IsBlank(text[0])) {
            const size_t length = SymbolLength(text, 0);
            size_t end = length;
            while (end < text.size() && !IsBlank(text[end]) && text[end] != ':') ++end;
            // The name has to reach up to the blank or colon. In LOOP-1 the name is 4 long but the
            // field 6, so it is rejected.
            if (length == 0 || end != length) {
                Error(0, "'" + std::string(text.substr(0, end)) +
                             "' is no label: a label begins with a letter, '.' or '_' and holds letters, digits, "
                             "'.', '_' and '$'");
                return false;
            }
            f.label = std::string(text.substr(0, length));
            pos = length;
            if (pos < text.size() && text[pos] == ':') ++pos;
        }
        pos = SkipBlanks(text, pos);
        // A comment in place of the operation leaves op empty, and the line counts as a label
        // alone or as blank.
        if (pos < text.size() && (text[pos] == '*' || text[pos] == ';')) pos = text.size();
        size_t end = pos;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        // An indented name with a colon is a label as well.
        if (f.label.empty() && end > pos + 1 && text[end - 1] == ':' && SymbolLength(text, pos) == end - pos - 1) {
            // For an indented "LOOP: DECA" the first word was taken as the operation; it becomes
            // the label, and the operation is read again behind it.
            f.label = std::string(text.substr(pos, end - pos - 1));
            f.labelColumn = pos;
            pos = SkipBlanks(text, end);
            if (pos < text.size() && (text[pos] == '*' || text[pos] == ';')) pos = text.size();
            end = pos;
            while (end < text.size() && !IsBlank(text[end])) ++end;
        }
        f.op = std::string(text.substr(pos, end - pos));
        f.opColumn = pos;
        // Equals the length of the text when there is no operand, which is what callers test for.
        f.operand = SkipBlanks(text, end);
        return true;
    }

    // After an operand comes white space and a comment, a ';' comment, or
    // nothing.
    void CheckOperandEnd(std::string_view text, size_t pos) {
        if (pos < text.size() && !IsBlank(text[pos]) && text[pos] != ';') {
            size_t end = pos;
            while (end < text.size() && !IsBlank(text[end])) ++end;
            Error(pos, "unexpected '" + std::string(text.substr(pos, end - pos)) + "' after the operand");
        }
    }

    // Gives the next plan in order. Both passes must call it for the same statements, so it is
    // called before any return that depends on the operand. The reference holds until the next
    // call, which may move the vector.
    Plan& PlanFor() {
        if (pass_ == 1) plans_.push_back({});
        if (statement_ >= plans_.size()) plans_.resize(statement_ + 1);
        return plans_[statement_++];
    }

    // Handles one line in either pass: label, then directive or instruction, then its listing row.
    // Each way out goes through Commit, so a line in error or a comment is listed too.
    void AssembleLine(std::vector<uint32_t>& stack) {
        // A copy, so the text the parsers hold views of stays put while an INCLUDE adds files.
        const std::string text = LineText();
        row_ = AsmListingRow{};
        row_.file = file_;
        row_.line = lineNumber_;
        row_.text = text;
        // Fixed before anything is placed; this is the value of '*' throughout the line.
        lineAddress_ = pc_;
        Fields f;
        if (text.empty() || text[0] == '*' || text[0] == ';' || !SplitFields(text, f)) {
            Commit();
            return;
        }
        if (f.op.empty()) {
            if (!f.label.empty()) {
                Define(f.label, f.labelColumn, int32_t(pc_), AsmSymbolKind::Label);
                row_.address = uint16_t(pc_);
            }
            Commit();
            return;
        }
        const Directive directive = FindDirective(f.op);
        if (directive != Directive::None) {
            AssembleDirective(directive, text, f, stack);
            Commit();
            return;
        }
        const InstructionForms* forms = FindInstruction(f.op);
        if (!forms) {
            std::string message = "unknown instruction or directive '" + f.op +
                                  "' (the directives: " + kKnownDirectives + "; no macros, no conditional assembly)";
            // With LDAA #5 in column 1, LDAA is taken as the label and #5 as the operation. The
            // hint is added when the label turns out to be an instruction's name.
            if (!f.label.empty() && f.labelColumn == 0 && FindInstruction(f.label)) {
                message += "; a label starts in column 1, so '" + f.label + "' is read as one";
            }
            Error(f.opColumn, message);
            // Defined all the same, so that uses of the label do not each add an error about an
            // undefined symbol.
            if (!f.label.empty()) Define(f.label, f.labelColumn, int32_t(pc_), AsmSymbolKind::Label);
            Commit();
            return;
        }
        // Defined before the operand is read, so an instruction that refers to its own label, as
        // LOOP BRA LOOP does, finds it known in the first pass.
        if (!f.label.empty()) Define(f.label, f.labelColumn, int32_t(pc_), AsmSymbolKind::Label);
        row_.address = uint16_t(pc_);
        // Tells afterwards whether bytes were placed: a line in error leaves pc_ here and gets no
        // entry in the line table.
        const uint32_t before = pc_;
        AssembleInstruction(*forms, f.op, text, f.operand);
        if (pass_ == 2 && pc_ > before)
            result_.lines.push_back({uint16_t(before), uint16_t(pc_ - before), file_, lineNumber_});
        Commit();
    }

    void Commit() {
        // The row is moved out, so a line may be committed once. The flag skips one Commit and is
        // cleared in both passes.
        if (pass_ == 2 && !skipRow_) result_.listing.push_back(std::move(row_));
        skipRow_ = false;
    }

    // -- instructions --------------------------------------------------

    std::vector<uint8_t> Opcode(const OpcodeRowView& row) {
        // A prefix of 0 means there is none. Code that needs an instruction's length has to count
        // these bytes and not assume one.
        if (row.prefix) return {row.prefix, row.opcode};
        return {row.opcode};
    }

    bool ByteField(int32_t value, bool known, size_t column, const char* what) {
        // Takes signed and unsigned bytes alike: -1 and 255 both become $FF. Callers pass the
        // value's defined flag, so an undefined name brings no second message. The caller may
        // place the low byte even after the error.
        if (!known || (value >= -128 && value <= 255)) return true;
        Error(column, std::string(what) + " " + std::to_string(value) + " does not fit in a byte (-128..255)");
        return false;
    }

    bool WordField(int32_t value, bool known, size_t column) {
        // The same rule for words: -1 and 65535 both become $FFFF.
        if (!known || (value >= -32768 && value <= 65535)) return true;
        Error(column, "value " + std::to_string(value) + " does not fit in 16 bits (-32768..65535)");
        return false;
    }

    // ",X" or ",Y" at pos, ended by white space, a comma or the line's end.
    static std::optional<char> IndexRegister(std::string_view text, size_t pos) {
        if (pos + 1 >= text.size() || text[pos] != ',') return std::nullopt;
        const char r = char(std::tolower(static_cast<unsigned char>(text[pos + 1])));
        if (r != 'x' && r != 'y') return std::nullopt;
        // The letter must stand alone, so in ",XTAL" the X is not taken for the register.
        if (pos + 2 < text.size() && !IsBlank(text[pos + 2]) && text[pos + 2] != ',' && text[pos + 2] != ';') {
            return std::nullopt;
        }
        return r;
    }

    // `expr`, `expr,X`, `expr,Y`, `,X` or `,Y`: the value (0 without one)
    // and the index register, pos past them. False after an error.
    bool AddressOrIndex(std::string_view text, size_t& pos, Value& v, std::optional<char>& index) {
        // With no offset written, v keeps the 0 the caller set, so ",X" means "0,X".
        if (pos < text.size() && text[pos] == ',') {
            index = IndexRegister(text, pos);
            if (!index) {
                Error(pos, "expected ',X' or ',Y'");
                return false;
            }
        } else {
            v = Operand(text, pos);
            if (!v.ok) return false;
            // No register is no error here. In BSET PORTA,#$40 the comma is left where it is for
            // Separator to take.
            index = IndexRegister(text, pos);
        }
        if (index) pos += 2;
        return true;
    }

    // Picks the form by what the mnemonic offers first and by the operand second: inherent, branch
    // and bit instructions go their own ways, and the rest are told apart by '#', an index
    // register or a plain address. The first pass must already place the final number of bytes.
    void AssembleInstruction(const InstructionForms& forms, const std::string& op, std::string_view text, size_t pos) {
        const std::string name = Upper(op);
        Plan& plan = PlanFor();
        // The operand field is not looked at here, so any text behind such an instruction is a
        // comment.
        if (forms.Has(OperandMode::Inherent)) {
            Emit(Opcode(*forms.Row(OperandMode::Inherent)), 0);
            return;
        }
        // A line in error places nothing, in either pass, so both agree on
        // the addresses after it.
        if (pos >= text.size() || text[pos] == ';') {
            Error(pos, "'" + name + "' needs an operand");
            return;
        }
        if (forms.Has(OperandMode::Relative)) {
            AssembleBranch(*forms.Row(OperandMode::Relative), text, pos);
            return;
        }
        if (forms.Has(OperandMode::BitDirect) || forms.Has(OperandMode::BranchBitDirect)) {
            AssembleBitInstruction(forms, name, text, pos);
            return;
        }
        const size_t start = pos;
        const char first = text[pos];
        if (first == '#') {
            ++pos;
            // The mnemonic's table row fixes the width, not the value; the 8-bit row is taken if
            // it exists.
            const OpcodeRowView* row8 = forms.Row(OperandMode::Immediate8);
            const OpcodeRowView* row16 = forms.Row(OperandMode::Immediate16);
            // A bad value does not end the line here: the instruction still takes its full length,
            // in both passes alike.
            const Value v = Operand(text, pos);
            CheckOperandEnd(text, pos);
            if (!row8 && !row16) {
                Error(start, "'" + name + "' takes no immediate operand");
                return;
            }
            std::vector<uint8_t> bytes = Opcode(row8 ? *row8 : *row16);
            if (row8) {
                ByteField(v.value, v.defined, start + 1, "value");
                bytes.push_back(uint8_t(v.value));
            } else {
                WordField(v.value, v.defined, start + 1);
                // High byte first: $1234 is placed as $12, $34. The shift keeps the sign, so -2
                // becomes $FF, $FE.
                bytes.push_back(uint8_t(v.value >> 8));
                bytes.push_back(uint8_t(v.value));
            }
            Emit(bytes, start);
            return;
        }
        char force = 0;
        if (first == '<' || first == '>') {
            force = first;
            ++pos;
        }
        Value v{0, true, true, true};
        std::optional<char> index;
        if (!AddressOrIndex(text, pos, v, index)) return;
        if (index) {
            CheckOperandEnd(text, pos);
            if (force) {
                Error(start, "'" + std::string(1, force) + "' forces direct or extended, not indexed");
            }
            const OperandMode mode = *index == 'x' ? OperandMode::IndexedX : OperandMode::IndexedY;
            const OpcodeRowView* row = forms.Row(mode);
            if (!row) {
                Error(start, "'" + name + "' takes no indexed operand");
                return;
            }
            // Reported, yet the low byte is still placed, so the addresses of the following lines
            // do not depend on the error.
            if (v.defined && (v.value < 0 || v.value > 255)) {
                Error(start, "offset " + std::to_string(v.value) + " is out of range for indexed addressing (0..255)");
            }
            std::vector<uint8_t> bytes = Opcode(*row);
            bytes.push_back(uint8_t(v.value));
            Emit(bytes, start);
            return;
        }
        CheckOperandEnd(text, pos);
        const OpcodeRowView* direct = forms.Row(OperandMode::Direct);
        const OpcodeRowView* extended = forms.Row(OperandMode::Extended);
        if (!direct && !extended) {
            Error(start, "'" + name + "' needs '#' or an indexed operand");
            return;
        }
        // Decided once. For LDAA LATER with LATER equal to $20 further on, the value is unknown
        // here and the extended form is planned; choosing again in the second pass would find $20,
        // take the direct form and shift all that follows by a byte.
        if (pass_ == 1) {
            const bool page0 = v.known && v.value >= 0 && v.value <= 0xFF;
            if (force == '<') {
                plan.mode = direct ? OperandMode::Direct : OperandMode::Extended;
            } else if (force == '>') {
                plan.mode = extended ? OperandMode::Extended : OperandMode::Direct;
            } else {
                // Direct needs a value known at this point, or an instruction without an extended
                // form.
                plan.mode = (direct && (page0 || !extended)) ? OperandMode::Direct : OperandMode::Extended;
            }
        }
        // A plan of the first pass always names a mode the instruction has.
        const OperandMode mode = forms.Has(plan.mode) ? plan.mode
                                 : extended           ? OperandMode::Extended
                                                      : OperandMode::Direct;
        // The mode has already fallen back to the one that exists, so the line keeps its length
        // and just the message is added.
        if (force == '<' && !direct) Error(start, "'" + name + "' has no direct mode");
        if (force == '>' && !extended) Error(start, "'" + name + "' has no extended mode");
        std::vector<uint8_t> bytes = Opcode(*forms.Row(mode));
        if (mode == OperandMode::Direct) {
            // Can happen with '<' or an instruction that has no extended mode, as neither looks at
            // the value when the mode is planned.
            if (v.defined && (v.value < 0 || v.value > 0xFF)) {
                Error(start, "address " + Hex(uint32_t(v.value) & 0xFFFF, 4) + " is outside the direct page ($00-$FF)");
            }
            bytes.push_back(uint8_t(v.value));
        } else {
            if (v.defined && (v.value < -32768 || v.value > 0xFFFF)) {
                Error(start, "address " + std::to_string(v.value) + " does not fit in 16 bits");
            } else if (force == '>' && v.defined && v.value >= 0 && v.value <= 0xFF && direct) {
                Warning(start, "direct-page address " + Hex(uint32_t(v.value), 2) + " forced extended");
            }
            bytes.push_back(uint8_t(v.value >> 8));
            bytes.push_back(uint8_t(v.value));
            // A written '>' silences the hint.
            if (!force && v.defined && (name == "JMP" || name == "JSR")) {
                // Measured as if a two-byte branch stood here: JMP $8010 at $8000 gives
                // $8010-$8002 = 14, which is within reach.
                const int32_t offset = v.value - int32_t(pc_ + 2);
                if (offset >= -128 && offset <= 127) {
                    Warning(start, std::string("the target is within a branch's reach: ") +
                                       (name == "JMP" ? "BRA" : "BSR") + " would take a byte less");
                }
            }
        }
        Emit(bytes, start);
    }

    // The offset from the end of the instruction, checked in the second pass.
    uint8_t BranchOffset(int32_t target, uint32_t end, size_t column) {
        // Counted from the byte after the instruction: a branch at $8000 to itself ends at $8002,
        // so the offset is -2, placed as $FE.
        const int32_t offset = target - int32_t(end);
        if (pass_ == 2 && (offset < -128 || offset > 127)) {
            Error(column, "branch target " + Hex(uint32_t(target) & 0xFFFF, 4) + " is out of reach (offset " +
                              std::to_string(offset) + "; a branch reaches -128..127)");
        }
        return uint8_t(offset);
    }

    void AssembleBranch(const OpcodeRowView& row, std::string_view text, size_t pos) {
        const size_t start = pos;
        const Value v = Operand(text, pos);
        if (!v.ok) return;
        CheckOperandEnd(text, pos);
        std::vector<uint8_t> bytes = Opcode(row);
        // The 2 stands for opcode and offset, so it holds for relative rows without a prefix.
        // While the target is undefined a 0 keeps the place, and the second pass fills in the
        // offset.
        bytes.push_back(v.defined ? BranchOffset(v.value, pc_ + 2, start) : 0);
        Emit(bytes, start);
    }

    // BSET PORTA $40, BSET 4,X #$40, BRCLR SCSR,X $20 LOOP, BRSET 0,X,#$01,DONE:
    // the fields apart by a comma or by white space, the mask with or
    // without '#'.
    bool Separator(std::string_view text, size_t& pos, const char* next) {
        const size_t before = pos;
        pos = SkipBlanks(text, pos);
        if (pos < text.size() && text[pos] == ',') pos = SkipBlanks(text, pos + 1);
        // An unmoved pos means that nothing parts the two fields. At most one comma is taken, with
        // blanks on either side.
        if (pos == before || pos >= text.size() || text[pos] == ';') {
            Error(pos, std::string("expected ") + next);
            return false;
        }
        return true;
    }

    void AssembleBitInstruction(const InstructionForms& forms, const std::string& name, std::string_view text,
                                size_t pos) {
        const bool branch = forms.Has(OperandMode::BranchBitDirect);
        // Opcode, address or offset, mask and, for the branching forms, the branch offset; a
        // prefix byte comes on top.
        const size_t size = branch ? 4 : 3;
        const size_t start = pos;
        Value address{0, true, true, true};
        std::optional<char> index;
        if (!AddressOrIndex(text, pos, address, index)) return;
        if (!Separator(text, pos, "the mask")) return;
        const size_t maskAt = pos;
        if (text[pos] == '#') ++pos;
        const Value mask = Operand(text, pos);
        if (!mask.ok) return;
        Value target{0, true, true, true};
        size_t targetAt = pos;
        if (branch) {
            if (!Separator(text, pos, "the branch target")) return;
            targetAt = pos;
            target = Operand(text, pos);
            if (!target.ok) return;
        }
        CheckOperandEnd(text, pos);
        const OperandMode mode = !index          ? (branch ? OperandMode::BranchBitDirect : OperandMode::BitDirect)
                                 : *index == 'x' ? (branch ? OperandMode::BranchBitIndexedX : OperandMode::BitIndexedX)
                                                 : (branch ? OperandMode::BranchBitIndexedY : OperandMode::BitIndexedY);
        // Used without a null check, so the table must have direct, X and Y rows for each bit
        // mnemonic.
        const OpcodeRowView& row = *forms.Row(mode);
        std::vector<uint8_t> bytes = Opcode(row);
        // bytes holds just the opcode and its prefix so far. Unprefixed with a branch it is 1+4-1
        // = 4, with a prefix 2+4-1 = 5; the branch offset counts from that end.
        const uint32_t length = uint32_t(bytes.size() + size - 1);
        // These instructions have no extended form to fall back on, so an address above $FF needs
        // an index register.
        if (address.defined && (address.value < 0 || address.value > 0xFF)) {
            if (index) {
                Error(start,
                      "offset " + std::to_string(address.value) + " is out of range for indexed addressing (0..255)");
            } else {
                Error(start, "'" + name + "' reaches the direct page only ($00-$FF): " +
                                 Hex(uint32_t(address.value) & 0xFFFF, 4) + " needs an index register");
            }
        }
        bytes.push_back(uint8_t(address.value));
        ByteField(mask.value, mask.defined, maskAt, "mask");
        bytes.push_back(uint8_t(mask.value));
        if (branch) bytes.push_back(target.defined ? BranchOffset(target.value, pc_ + length, targetAt) : 0);
        Emit(bytes, start);
    }

    // -- directives ----------------------------------------------------

    // A value a directive needs in the first pass, so the lines after it
    // keep their addresses.
    std::optional<int32_t> EarlyValue(std::string_view text, size_t pos, const char* directive, Plan& plan) {
        // pos is a copy: the caller's own stays at the start of the operand and serves for its
        // later messages.
        const size_t start = pos;
        if (pos >= text.size()) {
            Error(pos, std::string(directive) + " needs an operand");
            plan.known = false;
            return std::nullopt;
        }
        const Value v = Operand(text, pos);
        if (v.ok) CheckOperandEnd(text, pos);
        // The first pass alone writes the plan; the second reads it.
        if (pass_ == 1) {
            plan.known = v.ok && v.known;
            plan.value = v.value;
        }
        if (!v.ok) return std::nullopt;
        // For RMB SIZE with SIZE defined further on, the second pass knows the value but the first
        // did not move pc_ for it. The line is refused here, so both passes agree.
        if (!plan.known) {
            Error(start, std::string(directive) +
                             " needs a value known where it stands: a name defined further on cannot size the program");
            return std::nullopt;
        }
        // The first pass's number, not the one just computed, so the size cannot differ between
        // the passes.
        return plan.value;
    }

    void AssembleDirective(Directive directive, std::string_view text, const Fields& f, std::vector<uint32_t>& stack) {
        size_t pos = f.operand;
        const std::string name = Upper(f.op);
        // EQU and SET labels name the operand's value and an ORG label the new address, so those
        // three define their labels themselves.
        const bool labelIsAddress =
            directive != Directive::Equ && directive != Directive::Set && directive != Directive::Org;
        if (labelIsAddress && !f.label.empty()) Define(f.label, f.labelColumn, int32_t(pc_), AsmSymbolKind::Label);
        switch (directive) {
            case Directive::Org: {
                Plan& plan = PlanFor();
                const std::optional<int32_t> value = EarlyValue(text, pos, "ORG", plan);
                if (value && (*value < 0 || *value > 0xFFFF)) {
                    Error(pos, "ORG " + std::to_string(*value) + " is no address ($0000-$FFFF)");
                } else if (value) {
                    // Before pc_ changes, as CloseBlock takes the block's end from it.
                    CloseBlock();
                    pc_ = uint32_t(*value);
                }
                row_.address = uint16_t(pc_);
                // After the move, so the label names the new address; if ORG failed, it names the
                // old one.
                if (!f.label.empty()) Define(f.label, f.labelColumn, int32_t(pc_), AsmSymbolKind::Label);
                return;
            }
            case Directive::Equ:
            case Directive::Set: {
                if (f.label.empty()) {
                    Error(f.opColumn, name + " needs a label to name its value");
                    return;
                }
                if (pos >= text.size()) {
                    Error(pos, name + " needs an operand");
                    return;
                }
                const Value v = Operand(text, pos);
                if (v.ok) CheckOperandEnd(text, pos);
                // A forward reference leaves the name undefined in the first
                // pass, so every use before the second reads as forward.
                if (!v.ok || !v.defined) return;
                // Too large a value is reported but the name is still defined, so its uses raise
                // no further errors.
                WordField(v.value, true, f.operand);
                Define(f.label, f.labelColumn, v.value,
                       directive == Directive::Set ? AsmSymbolKind::Set : AsmSymbolKind::Equate);
                row_.value = uint16_t(v.value);
                return;
            }
            case Directive::Fcb:
            case Directive::Fdb: {
                row_.address = uint16_t(pc_);
                if (pos >= text.size()) {
                    Error(pos, name + " needs at least one value");
                    return;
                }
                std::vector<uint8_t> bytes;
                const size_t start = pos;
                while (true) {
                    const size_t at = pos;
                    const Value v = Operand(text, pos);
                    // The items before the bad one are still placed. The passes stop at the same
                    // item, so they count the same bytes.
                    if (!v.ok) break;
                    if (directive == Directive::Fcb) {
                        ByteField(v.value, v.defined, at, "value");
                        bytes.push_back(uint8_t(v.value));
                    } else {
                        WordField(v.value, v.defined, at);
                        bytes.push_back(uint8_t(v.value >> 8));
                        bytes.push_back(uint8_t(v.value));
                    }
                    if (!NextListItem(text, pos)) break;
                }
                Emit(bytes, start);
                return;
            }
            case Directive::Fcc: AssembleFcc(text, pos); return;
            case Directive::Rmb:
            case Directive::Bsz: {
                row_.address = uint16_t(pc_);
                Plan& plan = PlanFor();
                const std::optional<int32_t> count = EarlyValue(text, pos, name.c_str(), plan);
                if (!count) return;
                if (*count < 0 || *count > 0x10000) {
                    Error(pos, name + " " + std::to_string(*count) + " is no byte count (0..65536)");
                    return;
                }
                // RMB leaves its bytes without contents, while BSZ places real zeros that count as
                // defined.
                if (directive == Directive::Rmb) {
                    Reserve(uint32_t(*count), pos);
                } else {
                    Emit(std::vector<uint8_t>(size_t(*count)), pos);
                }
                return;
            }
            case Directive::Fill: {
                row_.address = uint16_t(pc_);
                // Taken ahead of the operand checks, so a faulty FILL uses up its plan in both
                // passes and later statements stay matched.
                Plan& plan = PlanFor();
                if (pos >= text.size()) {
                    Error(pos, "FILL needs a value and a count");
                    return;
                }
                const size_t valueAt = pos;
                const Value v = Operand(text, pos);
                if (!v.ok) return;
                if (pos >= text.size() || text[pos] != ',') {
                    Error(pos, "FILL needs a value and a count: FILL value,count");
                    return;
                }
                ++pos;
                const size_t countAt = pos;
                // The count alone has to be known in the first pass; the fill value may be a
                // forward name, as it does not change the length.
                const std::optional<int32_t> count = EarlyValue(text, pos, "FILL", plan);
                if (!count) return;
                ByteField(v.value, v.defined, valueAt, "value");
                if (*count < 0 || *count > 0x10000) {
                    Error(countAt, "FILL " + std::to_string(*count) + " is no byte count (0..65536)");
                    return;
                }
                Emit(std::vector<uint8_t>(size_t(*count), uint8_t(v.value)), valueAt);
                return;
            }
            // Accepted and ignored, except that a label on the line has been defined above.
            case Directive::Opt:
            case Directive::Page:
            case Directive::Title: return;
            case Directive::End: {
                if (pos < text.size()) {
                    const Value v = Operand(text, pos);
                    if (v.ok) {
                        CheckOperandEnd(text, pos);
                        // A forward name is undefined in the first pass and leaves this empty; the
                        // second pass sets it. A faulty start is dropped, but END still ends the
                        // program.
                        if (v.defined && WordField(v.value, true, f.operand)) endStart_ = uint16_t(v.value);
                    }
                }
                // Kept for FinishVector, which puts its warnings on the END line.
                endFile_ = file_;
                endLine_ = lineNumber_;
                ended_ = true;
                return;
            }
            case Directive::Include: AssembleInclude(text, pos, stack); return;
            case Directive::None: return;
        }
    }

    // After an item of FCB, FDB or FCC: true past the comma before another,
    // false at the end of the list.
    bool NextListItem(std::string_view text, size_t& pos) {
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            // After a trailing comma this is still true; in FCB and FDB the next Operand then
            // reports the missing value.
            return true;
        }
        CheckOperandEnd(text, pos);
        return false;
    }

    // FCC /text/, "text", 'text', and the lists old sources mix: 'Hi',13,10.
    void AssembleFcc(std::string_view text, size_t pos) {
        // For FCC 'Hi',13,10 the bytes are $48, $69, $0D, $0A. An error in an item returns before
        // Emit, so the whole line places nothing in either pass.
        row_.address = uint16_t(pc_);
        const size_t start = pos;
        if (pos >= text.size()) {
            Error(pos, "FCC needs a delimited text, as in FCC /text/");
            return;
        }
        std::vector<uint8_t> bytes;
        bool first = true;
        while (pos < text.size()) {
            const char c = text[pos];
            const bool quoted = c == '"' || c == '\'';
            // The first item may use nearly any punctuation as its delimiter, except the
            // characters that begin a number or a plain expression. Later items need quotes, so
            // that a '*' or '~' there is read as part of a value.
            const bool delimiter = first ? !(std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '%' ||
                                             c == '@' || c == '(' || c == '-' || IsBlank(c))
                                         : quoted;
            if (delimiter) {
                const size_t close = text.find(c, pos + 1);
                if (close == std::string_view::npos) {
                    Error(pos, std::string("the text has no closing ") + c);
                    return;
                }
                // There are no escapes: the text runs to the next delimiter, which therefore
                // cannot occur in it.
                for (size_t i = pos + 1; i < close; ++i) bytes.push_back(uint8_t(text[i]));
                pos = close + 1;
            } else {
                const size_t at = pos;
                const Value v = Operand(text, pos);
                if (!v.ok) return;
                ByteField(v.value, v.defined, at, "value");
                bytes.push_back(uint8_t(v.value));
            }
            first = false;
            if (!NextListItem(text, pos)) break;
        }
        Emit(bytes, start);
    }

    void AssembleInclude(std::string_view text, size_t pos, std::vector<uint32_t>& stack) {
        const size_t start = pos;
        std::string name;
        // Quotes allow blanks in the name; without them it ends at the first blank and the rest is
        // a comment.
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const size_t close = text.find(text[pos], pos + 1);
            if (close == std::string_view::npos) {
                Error(pos, std::string("the file name has no closing ") + text[pos]);
                return;
            }
            name = std::string(text.substr(pos + 1, close - pos - 1));
            CheckOperandEnd(text, close + 1);
        } else {
            size_t end = pos;
            while (end < text.size() && !IsBlank(text[end])) ++end;
            name = std::string(text.substr(pos, end - pos));
        }
        if (name.empty()) {
            Error(start, "INCLUDE needs a file name");
            return;
        }
        std::optional<uint32_t> file = FindInclude(name);
        if (!file) {
            Error(start, "cannot read the included file '" + name + "'");
            return;
        }
        // Just the files now open count, so including a file twice in a row is allowed; it goes
        // wrong only inside itself.
        if (std::find(stack.begin(), stack.end(), *file) != stack.end()) {
            std::string chain;
            for (uint32_t f : stack) chain += result_.files[f].name + " -> ";
            Error(start, "INCLUDE cycle: " + chain + result_.files[*file].name);
            return;
        }
        if (stack.size() >= kIncludeDepthLimit) {
            Error(start, "INCLUDE nested deeper than " + std::to_string(kIncludeDepthLimit) + " files");
            return;
        }
        // The nested AssembleFile overwrites both, and messages and END positions for the rest of
        // this file depend on them.
        const uint32_t savedFile = file_;
        const uint32_t savedLine = lineNumber_;
        Commit();  // the INCLUDE line before the included ones
        AssembleFile(*file, stack);
        file_ = savedFile;
        lineNumber_ = savedLine;
        // Set after the nested lines, as each of their Commits clears it. It stops AssembleLine
        // from listing a row a second time in place of the INCLUDE line already sent.
        skipRow_ = true;
    }

    // Looks beside the including file first, then in the include directories in their order; the
    // first one that can be read wins.
    std::optional<uint32_t> FindInclude(const std::string& name) {
        std::vector<std::string> candidates;
        const fs::path given(name);
        if (given.is_absolute()) {
            candidates.push_back(name);
        } else {
            const fs::path folder = fs::path(result_.files[file_].name).parent_path();
            candidates.push_back((folder / given).lexically_normal().string());
            for (const std::string& dir : options_.includeDirs) {
                candidates.push_back((fs::path(dir) / given).lexically_normal().string());
            }
        }
        for (const std::string& candidate : candidates) {
            const std::string key = KeyOf(candidate);
            // A file already loaded is used again without reading it, so the second pass and a
            // repeated INCLUDE get the same index and lines.
            if (const auto known = fileKeys_.find(key); known != fileKeys_.end()) return known->second;
            if (std::optional<std::string> content = reader_(candidate)) {
                const uint32_t index = uint32_t(result_.files.size());
                result_.files.push_back({candidate, SplitLines(*content)});
                fileKeys_[key] = index;
                return index;
            }
        }
        return std::nullopt;
    }

    // -- the end -------------------------------------------------------

    void FinishVector() {
        // The reset vector is the word at $FFFE. A complete one is left as it is; without one,
        // END's address is written there if both bytes are free; with neither, a warning follows.
        const bool vector = result_.defined.test(0xFFFE) && result_.defined.test(0xFFFF);
        // Reading is over, so a place for the warnings is set here: the END line, or else the
        // first line of the main file.
        file_ = endLine_ ? endFile_ : 0;
        lineNumber_ = endLine_ ? endLine_ : 1;
        if (vector) {
            const uint16_t reset = uint16_t(result_.data[0xFFFE] << 8 | result_.data[0xFFFF]);
            if (endStart_ && *endStart_ != reset) {
                Warning(0, "END names " + Hex(*endStart_, 4) + " but the reset vector holds " + Hex(reset, 4) +
                               ": a reset starts at " + Hex(reset, 4));
            }
            // END decides the reported start even when it differs from the vector, which has just
            // been warned about.
            result_.start = endStart_ ? *endStart_ : reset;
            return;
        }
        if (endStart_) {
            if (result_.defined.test(0xFFFE) || result_.defined.test(0xFFFF) || result_.reserved.test(0xFFFE) ||
                result_.reserved.test(0xFFFF)) {
                Warning(0, "half of the reset vector at $FFFE is placed; END's start address is not written there");
            } else {
                result_.data[0xFFFE] = uint8_t(*endStart_ >> 8);
                result_.data[0xFFFF] = uint8_t(*endStart_);
                result_.defined.set(0xFFFE);
                result_.defined.set(0xFFFF);
                // Added by hand because Emit is not used here; without it the two bytes would be
                // in no block. Its end is one past $FFFF.
                result_.blocks.push_back({0xFFFE, 0x10000});
            }
            result_.start = endStart_;
            return;
        }
        // A source that places no bytes, such as equates alone, needs no start.
        if (result_.defined.any()) {
            Warning(0, "no reset vector: place one with ORG $FFFE / FDB start, or name the start in END start");
            // The whole program lacks it, not a line.
            if (!endLine_) result_.diagnostics.back().line = 0;
        }
    }

    void CollectSymbols() {
        for (const auto& [name, entry] : symbols_) {
            // Values are cut to 16 bits, so an equate of -1 is listed as $FFFF.
            result_.symbols.push_back({name, uint16_t(entry.value), entry.kind, entry.file, entry.line});
        }
        // The map has no order of its own; sorting makes the output the same from run to run.
        std::sort(result_.symbols.begin(), result_.symbols.end(),
                  [](const AsmSymbol& a, const AsmSymbol& b) { return a.name < b.name; });
        std::sort(result_.blocks.begin(), result_.blocks.end(),
                  [](const AsmBlock& a, const AsmBlock& b) { return a.begin < b.begin; });
    }

    const AsmOptions& options_;
    AsmResult& result_;
    AsmFileReader reader_;
    // From a KeyOf path to the file's index in result_.files.
    std::map<std::string, uint32_t> fileKeys_;
    std::unordered_map<std::string, SymbolEntry> symbols_;
    std::vector<Plan> plans_;
    // File and line that last took each address; meaningful only where the defined or reserved bit
    // is set.
    std::vector<std::pair<uint32_t, uint32_t>> owner_ = std::vector<std::pair<uint32_t, uint32_t>>(0x10000);
    AsmListingRow row_;
    bool skipRow_ = false;  // the row went out before an INCLUDE's lines
    int pass_ = 1;
    // Wider than an address, since it can stand at $10000 after the last byte.
    uint32_t pc_ = 0;
    uint32_t lineAddress_ = 0;
    bool ended_ = false;
    bool blockOpen_ = false;
    uint32_t blockBegin_ = 0;
    size_t statement_ = 0;
    uint32_t file_ = 0;
    uint32_t lineNumber_ = 0;
    std::optional<uint16_t> endStart_;
    uint32_t endFile_ = 0;
    // 0 while no END has been met; file lines count from 1.
    uint32_t endLine_ = 0;
};

}  // namespace

AsmResult Assemble(const std::string& name, std::string_view text, const AsmOptions& options) {
    AsmResult result;
    Assembler(options, result).Run(name, text);
    return result;
}

AsmResult AssembleFile(const std::string& path, const AsmOptions& options) {
    const AsmFileReader reader = options.reader ? options.reader : AsmFileReader(ReadWholeFile);
    const std::optional<std::string> text = reader(path);
    if (!text) {
        AsmResult result;
        result.diagnostics.push_back({AsmSeverity::Error, path, 0, 0, "cannot be read", ""});
        result.errors = 1;
        return result;
    }
    return Assemble(path, *text, options);
}

std::string FormatDiagnostics(const AsmResult& result) {
    std::string out;
    for (const AsmDiagnostic& d : result.diagnostics) {
        out += d.file;
        if (d.line > 0) out += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
        out += d.severity == AsmSeverity::Error ? ": error: " : ": warning: ";
        out += d.message + "\n";
        if (d.line == 0) continue;
        out += d.sourceLine + "\n";
        // Tabs stay tabs so that the caret lines up however they are shown.
        std::string caret;
        // Column 5 gets four characters before the caret. A column past the end of the line stops
        // at its length, so the caret stands just behind the text.
        for (size_t i = 0; i + 1 < d.column && i < d.sourceLine.size(); ++i)
            caret += d.sourceLine[i] == '\t' ? '\t' : ' ';
        out += caret + "^\n";
    }
    // The totals come from the counters and not from the list, so whoever filters the list has to
    // set the counters to match.
    if (result.errors) out += std::to_string(result.errors) + (result.errors == 1 ? " error\n" : " errors\n");
    if (result.warnings) out += std::to_string(result.warnings) + (result.warnings == 1 ? " warning\n" : " warnings\n");
    return out;
}

std::optional<int32_t> ParseAsmNumber(std::string_view text) {
    // A blank would end the operand and turn the rest into a comment, so "12 apples" would pass as
    // 12.
    if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    // Runs the whole assembler on one EQU, so expressions such as 2*8+1 are taken too. Names have
    // nothing to refer to and come back as errors.
    const AsmResult result = Assemble("", "V EQU " + std::string(text));
    if (result.errors) return std::nullopt;
    for (const AsmSymbol& s : result.symbols) {
        // Already cut to 16 bits: "-1" gives 65535.
        if (s.name == "V") return int32_t(s.value);
    }
    return std::nullopt;
}

// A guess by points over the first 20000 characters. One line can earn several: START EQU $8000
// gets one for EQU and one for a name in column 1 without a colon. Three points settle it.
bool LooksLikeMotorolaSyntax(std::string_view text) {
    int score = 0;
    for (const std::string& line : SplitLines(text.substr(0, std::min<size_t>(text.size(), 20000)))) {
        if (line.empty()) continue;
        if (line[0] == '*') {
            ++score;
            continue;
        }
        std::istringstream fields(line);
        std::string first;
        std::string second;
        fields >> first >> second;
        // An indented line begins with its operation; otherwise the first word is a label and the
        // operation comes second.
        const std::string op = Lower(IsBlank(line[0]) ? first : second);
        if (op == "org" || op == "fcb" || op == "fdb" || op == "fcc" || op == "rmb" || op == "equ") ++score;
        if (line.find("#$") != std::string::npos) ++score;
        if (!IsBlank(line[0]) && line[0] != ';' && line[0] != '#' && line.find(':') == std::string::npos &&
            line[0] != '.') {
            ++score;
        }
        if (score >= 3) return true;
    }
    return false;
}
