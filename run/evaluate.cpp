/*
 * Turns text over registers, CCR flags, memory and symbols into postfix code for a small stack
 * machine, and runs that code against a Machine. The compiler descends through the operator
 * levels, emits straight into the Expression and notes the shape of the result, which later
 * decides how the value is shown. Symbols are looked up while compiling, so running needs only the
 * machine and the same code can be run again and again. Evaluate compiles and runs one text at
 * once; LogMessage keeps compiled expressions between literals. Bad text is told with a column, a
 * failed read or division as an error beside the value.
 */
#include "run/evaluate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "debuginfo/debug_info.h"
#include "run/peek.h"

namespace {

// The digit count is a minimum, filled with zeros: Hex(10, 4) gives $000a. The buffer has room for
// the $ and six digits, more than the 16-bit values shown here need.
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast keeps a char above 0x7F from reaching tolower as a negative number, which is
    // undefined. The isspace, isalpha, isalnum and isdigit calls below cast for the same reason.
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    return lower;
}

// The result is a view into the caller's buffer, so that buffer must outlive it.
// HitCondition::Parse relies on this too: it measures the blanks cut off the front by the distance
// between the two views.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(uint8_t(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(uint8_t(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

// Two dots stand for a byte the Peeker has no value for. A display goes on with the gap, whereas
// reading the same byte inside an expression is an error.
std::string ByteText(const Peeker& peek, uint16_t address) {
    const std::optional<uint8_t> byte = peek.Byte(address);
    return byte ? Hex(*byte, 2) : "..";
}

std::string ByteText(const Machine& m, uint16_t address) { return ByteText(Peeker(m), address); }

std::string WordText(const Peeker& peek, uint16_t address) {
    const std::optional<uint16_t> word = peek.Word(address);
    return word ? Hex(*word, 4) : "..";
}

std::string WordText(const Machine& m, uint16_t address) { return WordText(Peeker(m), address); }

std::vector<RegisterValue> Registers(const CpuState& cpu) {
    // The last figure is the width in bits, from which RegisterText takes the number of hex
    // digits.
    return {{"A", cpu.GetA(), 8}, {"B", cpu.GetB(), 8}, {"D", cpu.D, 16},   {"X", cpu.X, 16},
            {"Y", cpu.Y, 16},     {"SP", cpu.SP, 16},   {"PC", cpu.PC, 16}, {"CCR", cpu.PackCcr(), 8}};
}

std::vector<RegisterValue> CcrFlags(const CpuState& cpu) {
    // Listed from bit 7 down to bit 0, the same order as the flag letters used to build masks.
    return {{"S", cpu.flagS, 1}, {"X", cpu.flagX, 1}, {"H", cpu.flagH, 1}, {"I", cpu.flagI, 1},
            {"N", cpu.flagN, 1}, {"Z", cpu.flagZ, 1}, {"V", cpu.flagV, 1}, {"C", cpu.flagC, 1}};
}

// A flag is a bare digit; a register shows hex and decimal, so A holding 65 reads $41 (65).
std::string RegisterText(const RegisterValue& r) {
    if (r.bits == 1) return r.value ? "1" : "0";
    return Hex(r.value, r.bits / 4) + " (" + std::to_string(r.value) + ")";
}

// Gives an empty string when the value was written, otherwise the reason, with the CPU left as it
// was. The flags argument settles a name both sets share: "x" is the CCR's X bit with it and the
// index register without it.
std::string WriteRegister(CpuState& cpu, std::string_view name, uint32_t value, bool flags) {
    const std::string n = Lower(name);
    if (flags) {
        if (value > 1) return "a flag is 0 or 1";
        const std::string letters = "sxhinzvc";
        const std::size_t bit = n.size() == 1 ? letters.find(n[0]) : std::string::npos;
        if (bit == std::string::npos) return "no flag " + std::string(name) + " in the CCR";
        uint8_t ccr = cpu.PackCcr();
        // The letters run from bit 7 down, so the position is the shift: s gives 0x80, and c at
        // position 7 gives 0x01. Only that bit changes between packing and unpacking, so the other
        // flags keep their values.
        const uint8_t mask = uint8_t(0x80 >> bit);
        ccr = uint8_t(value ? ccr | mask : ccr & ~mask);
        cpu.UnpackCcr(ccr);
        return {};
    }
    const bool wide = n == "d" || n == "x" || n == "y" || n == "sp" || n == "pc";
    // Checked before the casts below, which would cut the value silently: $100 for A is refused
    // instead of being stored as 0.
    if (value > (wide ? 0xFFFFu : 0xFFu)) {
        return std::string(name) + (wide ? " takes 0 to $ffff" : " takes 0 to $ff");
    }
    if (n == "a")
        cpu.SetA(uint8_t(value));
    else if (n == "b")
        cpu.SetB(uint8_t(value));
    else if (n == "d")
        cpu.SetD(uint16_t(value));
    else if (n == "x")
        cpu.SetX(uint16_t(value));
    else if (n == "y")
        cpu.SetY(uint16_t(value));
    else if (n == "sp")
        cpu.SetSP(uint16_t(value));
    else if (n == "pc")
        cpu.SetPC(uint16_t(value));
    else if (n == "ccr")
        cpu.UnpackCcr(uint8_t(value));
    else
        return "no register " + std::string(name);
    return {};
}

std::string LcdText(const Machine& m, std::string_view lineEnd) {
    std::string text;
    text.reserve(kLcdLines * (kLcdColumns + lineEnd.size()));
    for (int line = 0; line < kLcdLines; ++line) {
        for (int column = 0; column < kLcdColumns; ++column) {
            const uint8_t byte = m.memory.data[kLcdBase + kLcdColumns * line + column];
            // A cell outside printable ASCII becomes a blank, so every line keeps its full width
            // and the columns stay aligned. The line end follows the last line as well.
            text += (byte >= 0x20 && byte <= 0x7E) ? char(byte) : ' ';
        }
        text += lineEnd;
    }
    return text;
}

namespace {

// The order matters, because Emit and Binary test ranges: up to kClock an operation pushes a
// value, kAdd to kAtLeast take two and leave one, and kEqual to kAtLeast are the comparisons. A
// new operation has to go into the range whose stack effect it shares.
enum OpCode : uint8_t {
    kConst,
    kRegister,  // value: which, as kRegisterNames counts
    kFlag,      // value: the CCR bit
    kClock,
    kByte,
    kWord,
    kNegate,
    kComplement,
    kNot,
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kRemainder,
    kAnd,
    kOr,
    kXor,
    kShiftLeft,
    kShiftRight,
    kEqual,
    kNotEqual,
    kBelow,
    kAtMost,
    kAbove,
    kAtLeast,
    kAndThen,  // 0 on top: leave 0 and jump; else drop it
    kOrElse,   // non-zero on top: leave 1 and jump; else drop it
    kTruth,
};

// The position in this table is the value a kRegister operation carries, so it must match the
// cases in Run and the widths in kRegisterBits. The last name, e, is the E clock and gets an
// operation of its own.
constexpr std::string_view kRegisterNames[] = {"a", "b", "d", "x", "y", "sp", "pc", "ccr", "e"};
constexpr int kRegisterBits[] = {8, 8, 16, 16, 16, 16, 16, 8, 64};
constexpr int kClockRegister = 8;
constexpr std::string_view kFlagLetters = "sxhinzvc";
// The deepest stack an expression may need. Expression::Compile refuses more, which is what lets
// Run use a fixed array without checking each push.
constexpr int kMaxDepth = 64;

std::optional<int> RegisterIndex(std::string_view name) {
    const std::string lower = Lower(name);
    for (int i = 0; i < int(std::size(kRegisterNames)); ++i) {
        if (kRegisterNames[i] == lower) return i;
    }
    return std::nullopt;
}

// The dot counts as part of a name, so CCR.C is read as one word and a symbol may begin with a
// dot.
bool NameStart(char c) { return std::isalpha(uint8_t(c)) || c == '_' || c == '.'; }
bool NamePart(char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '.'; }

// Gives nothing for an empty text or a digit outside the base. Letters count as digits above 9 in
// either case, so base 16 reads ff and FF alike.
std::optional<uint64_t> Digits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= base) return std::nullopt;
        value = value * unsigned(base) + unsigned(d);
        // Leaving at the first value above 16 bits also keeps the 64-bit sum from overflowing on a
        // long row of digits.
        if (value > 0xFFFF) return value;  // too large either way; the caller says so
    }
    return value;
}

}  // namespace

std::string ExpressionError::Text() const {
    return column > 0 ? "column " + std::to_string(column) + ": " + message : message;
}

// A single pass with no syntax tree: each parsing method emits the code for its part once its
// operands are emitted, and hands its caller a Node describing the result. On failure the methods
// give false with fault_ set, and the half-written Expression is thrown away by
// Expression::Compile.
class ExpressionCompiler {
public:
    ExpressionCompiler(std::string_view text, const DebugInfo* info, Expression& out)
        : text_(text), info_(info), out_(out) {}

    bool Compile(ExpressionError& error) {
        Skip();
        if (at_ == text_.size()) return Fail("nothing to evaluate", 0, error);
        Node node;
        if (!Binary(0, node)) return Fail(error);
        Skip();
        if (at_ != text_.size()) {
            // A complete expression was read but text is left over. A lone = gets its own message
            // because it is easily typed for ==.
            fault_ = text_[at_] == '='
                         ? "'=' compares nothing: == is equality"
                         : "'" + std::string(1, text_[at_]) + "' where an operator or the end was expected";
            faultAt_ = at_;
            return Fail(error);
        }
        out_.shape_ = node.shape;
        out_.wide_ = node.wide;
        return true;
    }

private:
    struct Node {
        // The shape survives only while the value is still that thing itself: (a) is a register, a
        // + 1 is a plain number. Wide marks a value that derives from the E clock and is computed
        // in 64 bits instead of 16.
        Expression::Shape shape = Expression::Shape::Number;
        bool wide = false;
    };

    bool Fail(ExpressionError& error) {
        // Offsets inside the compiler count from 0, the reported column from 1.
        error = {fault_, int(faultAt_) + 1};
        return false;
    }
    bool Fail(std::string message, int column, ExpressionError& error) {
        error = {std::move(message), column};
        return false;
    }
    bool Fault(std::string message, size_t at) {
        // The first fault wins: it was found deepest and nearest the mistake, and callers that
        // fail as a consequence must not replace it.
        if (fault_.empty()) {
            fault_ = std::move(message);
            faultAt_ = at;
        }
        return false;
    }

    void Skip() {
        while (at_ < text_.size() && std::isspace(uint8_t(text_[at_]))) ++at_;
    }
    bool Take(std::string_view token) {
        Skip();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }

    // Follows the stack height the code will have when run and keeps the highest in the
    // Expression. For a + 1 the two pushes reach 2 and the addition returns to 1. Memory reads and
    // the unary operations replace the top, so they change nothing; && and || are counted by
    // Binary.
    void Emit(uint8_t code, uint64_t value = 0, bool wide = false) {
        out_.code_.push_back({code, wide, 0, value});
        if (code <= kClock) {
            out_.depth_ = std::max(out_.depth_, ++depth_);
        } else if (code >= kAdd && code <= kAtLeast) {
            --depth_;
        }
    }

    // The binary operators by C's precedence, loosest first.
    struct Operator {
        std::string_view token;
        uint8_t code;
    };
    static constexpr int kLevels = 10;
    // Tokens of a level are tried in order, so <= must stand before <. The 0xFF entries are no
    // operations: they let the comparison level recognise a shift and leave it alone.
    static const std::vector<Operator>& Level(int level) {
        static const std::vector<Operator> levels[kLevels] = {
            {{"||", kOrElse}},
            {{"&&", kAndThen}},
            {{"|", kOr}},
            {{"^", kXor}},
            {{"&", kAnd}},
            {{"==", kEqual}, {"!=", kNotEqual}},
            {{"<=", kAtMost}, {">=", kAtLeast}, {"<<", 0xFF}, {">>", 0xFF}, {"<", kBelow}, {">", kAbove}},
            {{"<<", kShiftLeft}, {">>", kShiftRight}},
            {{"+", kAdd}, {"-", kSubtract}},
            {{"*", kMultiply}, {"/", kDivide}, {"%", kRemainder}},
        };
        return levels[level];
    }

    // The operator of the level at this point, not a longer one that
    // begins with it (| of ||, & of &&, < of <<).
    const Operator* OperatorHere(int level) {
        Skip();
        const std::string_view rest = text_.substr(at_);
        for (const Operator& op : Level(level)) {
            if (!rest.starts_with(op.token)) continue;
            if (op.code == 0xFF) return nullptr;  // a shift, one level tighter
            if (op.token.size() == 1 && rest.size() > 1) {
                const char next = rest[1];
                if ((op.token == "|" && next == '|') || (op.token == "&" && next == '&') ||
                    ((op.token == "<" || op.token == ">") && (next == '<' || next == '>' || next == '=')) ||
                    ((op.token == "=" || op.token == "!") && next == '='))
                    continue;
            }
            return &op;
        }
        return nullptr;
    }

    // Each level reads its operands from the next tighter one and loops, which makes equal
    // operators group to the left: 8 - 4 - 2 is 2. For 1 + 2 * 3 the right side of + is read a
    // level tighter, so the code is 1, 2, 3, multiply, add.
    bool Binary(int level, Node& node) {
        if (level == kLevels) return Unary(node);
        if (!Binary(level + 1, node)) return false;
        while (const Operator* op = OperatorHere(level)) {
            at_ += op->token.size();
            Node right;
            if (op->code == kAndThen || op->code == kOrElse) {
                const size_t jumpAt = out_.code_.size();
                Emit(op->code);
                // When the operation does not jump it drops the left value, and the right operand
                // pushes its own in that place. When it jumps the left value stays. Both ways end
                // one value high, which this count has to reflect.
                --depth_;
                if (!Binary(level + 1, right)) return false;
                Emit(kTruth);
                // The target is known only now, just past kTruth. For a && b the code is a,
                // and-then, b, truth, and the jump goes to 4: a 0 in A skips reading b, and
                // otherwise truth turns b into 0 or 1.
                out_.code_[jumpAt].jump = uint16_t(out_.code_.size());
                node = {};
                continue;
            }
            if (!Binary(level + 1, right)) return false;
            const bool comparison = op->code >= kEqual && op->code <= kAtLeast;
            // One wide operand makes the result wide, so e + 1 is not cut to 16 bits. A comparison
            // gives 0 or 1 and is never wide.
            const bool wide = !comparison && (node.wide || right.wide);
            Emit(op->code, 0, wide);
            // An offset from a symbol is still a place in memory: table + 2, 2 + table and table -
            // 2 stay addresses, so Evaluate shows what is stored there. 2 - table is a number.
            const bool address = (op->code == kAdd || op->code == kSubtract) &&
                                 (node.shape == Expression::Shape::Address ||
                                  (op->code == kAdd && right.shape == Expression::Shape::Address));
            node = {address ? Expression::Shape::Address : Expression::Shape::Number, wide};
        }
        return true;
    }

    bool Unary(Node& node) {
        Skip();
        const size_t start = at_;
        if (at_ < text_.size()) {
            const char c = text_[at_];
            uint8_t code = 0xFF;
            if (c == '-') code = kNegate;
            if (c == '~') code = kComplement;
            if (c == '!' && text_.substr(at_, 2) != "!=") code = kNot;
            if (c == '+') code = kAdd;
            if (code != 0xFF) {
                ++at_;
                // Calls itself, so prefixes may be stacked, as in -~a, and they bind tighter than
                // any binary operator.
                if (!Unary(node)) return false;
                // A plus emits nothing and leaves the shape alone, so +a is still shown as
                // register A. The others compute something new, which is a number; a ! gives 0 or
                // 1 and so is narrow even over the clock.
                if (code != kAdd) {
                    Emit(code, 0, node.wide && code != kNot);
                    node.shape = Expression::Shape::Number;
                    if (code == kNot) node.wide = false;
                }
                return true;
            }
        }
        if (!Primary(node)) {
            if (fault_.empty()) Fault("an operand expected", start);
            return false;
        }
        return true;
    }

    bool Primary(Node& node) {
        Skip();
        const size_t start = at_;
        if (at_ == text_.size()) return Fault("an operand expected", at_);
        const char c = text_[at_];
        // Parentheses start again at the loosest level and emit nothing themselves, so the shape
        // of the inside passes through.
        if (c == '(') {
            ++at_;
            if (!Binary(0, node)) return false;
            if (!Take(")")) return Fault("'(' without its ')'", start);
            return true;
        }
        if (c == '[') {
            ++at_;
            Skip();
            if (at_ < text_.size() && text_[at_] == ']') return Fault("nothing to evaluate", start);
            Node inner;
            if (!Binary(0, inner)) return false;
            if (!Take("]")) return Fault("'[' without its ']'", start);
            int bytes = 1;
            // The size suffix belongs to the bracket: [x] and [x]:1 read a byte, [x]:2 a word.
            if (Take(":2")) {
                bytes = 2;
            } else {
                Take(":1");
            }
            Emit(bytes == 2 ? kWord : kByte);
            // An outer read is emitted after the reads within it and so sets this last. When the
            // whole expression has the shape Memory, the size is therefore that of its final
            // operation, which EvaluateAddress leaves out.
            out_.memoryBytes_ = bytes;
            node = {Expression::Shape::Memory, false};
            return true;
        }
        if (c == '\'') {
            // Exactly one character between the quotes; it is taken as an unsigned byte, 0 to 255.
            if (at_ + 2 < text_.size() && text_[at_ + 2] == '\'') {
                Emit(kConst, uint8_t(text_[at_ + 1]));
                at_ += 3;
                node = {};
                return true;
            }
            return Fault("a character needs its closing quote, as in 'c'", start);
        }
        // Here an operand is due, so % begins a binary number; between operands OperatorHere takes
        // it as remainder. 5 % %10 is therefore 5 modulo 2, which is 1.
        if (c == '%') {
            ++at_;
            size_t end = at_;
            while (end < text_.size() && (text_[end] == '0' || text_[end] == '1')) ++end;
            return Number(text_.substr(at_, end - at_), 2, start, end, node);
        }
        if (c == '$') {
            ++at_;
            size_t end = at_;
            while (end < text_.size() && NamePart(text_[end])) ++end;
            const std::string_view name = text_.substr(at_, end - at_);
            // Register names come before hex digits even after a $: $a is register A, while $0a is
            // the number 10. A fault here means a CCR. name with a bad flag, which must not be
            // tried as a number.
            if (Register(name, start, end, node)) return true;
            if (!fault_.empty()) return false;
            return Number(name, 16, start, end, node);
        }
        if (std::isdigit(uint8_t(c))) {
            size_t end = at_;
            while (end < text_.size() && std::isalnum(uint8_t(text_[end]))) ++end;
            std::string_view word = text_.substr(at_, end - at_);
            // Digits without a prefix are hex, so 10 is sixteen; 0d10 is ten. The 0d prefix counts
            // only when decimal digits follow: 0d1f has an f and is read as hex $0d1f.
            int base = 16;
            if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
                word.remove_prefix(2);
            } else if (word.size() > 2 && word[0] == '0' && (word[1] == 'd' || word[1] == 'D') &&
                       Digits(word.substr(2), 10)) {
                word.remove_prefix(2);
                base = 10;
            }
            return Number(word, base, start, end, node);
        }
        if (NameStart(c)) {
            size_t end = at_;
            while (end < text_.size() && NamePart(text_[end])) ++end;
            const std::string_view name = text_.substr(at_, end - at_);
            // A name is tried as a register, then as a symbol, and last as hex digits. So face is
            // the symbol of that name when the debug info has one and the number $face otherwise,
            // and a symbol called x is hidden by the register.
            if (Register(name, start, end, node)) return true;
            if (!fault_.empty()) return false;
            if (info_) {
                if (const std::optional<uint32_t> address = info_->AddressOf(name)) {
                    Emit(kConst, uint16_t(*address));
                    at_ = end;
                    node = {Expression::Shape::Address, false};
                    return true;
                }
            }
            if (Digits(name, 16)) return Number(name, 16, start, end, node);
            return Fault("unknown symbol '" + std::string(name) + "'", start);
        }
        return Fault("an operand expected", start);
    }

    // The digits come without their prefix, while start and end span the word as written, which
    // the messages quote. The position moves past the word only on success.
    bool Number(std::string_view digits, int base, size_t start, size_t end, Node& node) {
        const std::optional<uint64_t> value = Digits(digits, base);
        if (!value) return Fault("'" + std::string(text_.substr(start, end - start)) + "' is no number", start);
        if (*value > 0xFFFF)
            return Fault(std::string(text_.substr(start, end - start)) + " does not fit in 16 bits", start);
        Emit(kConst, *value);
        at_ = end;
        node = {};
        return true;
    }

    // A register, or a flag as CCR.C; nothing (and no fault) for any other name.
    bool Register(std::string_view name, size_t start, size_t end, Node& node) {
        // False has two meanings that callers tell apart by fault_: empty, the name is something
        // else and may be tried further; set, it was a CCR flag that does not exist.
        const std::string lower = Lower(name);
        if (lower.starts_with("ccr.")) {
            const std::string_view letter = std::string_view(lower).substr(4);
            const size_t bit = letter.size() == 1 ? kFlagLetters.find(letter[0]) : std::string_view::npos;
            if (bit == std::string_view::npos)
                return Fault("no flag " + std::string(name.substr(4)) + " in the CCR", start);
            Emit(kFlag, 0x80u >> bit);
            at_ = end;
            node = {Expression::Shape::Flag, false};
            // Overwritten by each later register or flag. It is read only when the whole
            // expression has the shape Register or Flag, and then it names that one operand.
            out_.registerName_ = "CCR." + std::string(1, char(std::toupper(uint8_t(letter[0]))));
            out_.registerBits_ = 1;
            return true;
        }
        const std::optional<int> index = RegisterIndex(name);
        if (!index) return false;
        if (*index == kClockRegister) {
            Emit(kClock);
        } else {
            Emit(kRegister, unsigned(*index));
        }
        at_ = end;
        node = {Expression::Shape::Register, *index == kClockRegister};
        std::string upper(kRegisterNames[*index]);
        for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
        out_.registerName_ = upper;
        out_.registerBits_ = kRegisterBits[*index];
        return true;
    }

    std::string_view text_;
    const DebugInfo* info_;
    Expression& out_;
    size_t at_ = 0;
    int depth_ = 0;
    std::string fault_;
    size_t faultAt_ = 0;
};

// On failure the result is an empty Expression, which callers test with Empty(), never the part
// compiled so far. The error pointer may be null; on success the error is cleared.
Expression Expression::Compile(std::string_view text, const DebugInfo* info, ExpressionError* error) {
    Expression expression;
    expression.text_ = std::string(Trim(text));
    ExpressionError fault;
    // The compiler gets the text untrimmed, so that columns count from the start of what the
    // caller passed.
    ExpressionCompiler compiler(text, info, expression);
    bool ok = compiler.Compile(fault);
    // Nesting on the right is what costs depth: 1+1+1+1 needs 2 places, 1+(1+(1+1)) needs 4. Bare
    // parentheses need none.
    if (ok && expression.depth_ > kMaxDepth) {
        fault = {"too deeply nested", 0};
        ok = false;
    }
    if (!ok) {
        if (error) *error = fault;
        return Expression();
    }
    if (error) *error = {};
    return expression;
}

Expression::Value Expression::Evaluate(const Machine& m) const { return Run(m, code_.size()); }

Expression::Value Expression::EvaluateAddress(const Machine& m) const {
    if (shape_ != Shape::Memory) return Run(m, code_.size());
    // The last operation of a Memory expression is the read itself, so stopping one short leaves
    // the address on top: for [x + 1] that is X plus 1.
    return Run(m, code_.size() - 1);
}

// Runs the first end operations on a local stack and gives the value left on top, or 0 with an
// error text as soon as a read or division fails. The machine is only read. With no operations the
// value is 0.
Expression::Value Expression::Run(const Machine& m, size_t end) const {
    uint64_t stack[kMaxDepth + 1];
    int top = -1;
    std::optional<Peeker> peek;
    const CpuState& cpu = m.cpu;
    for (size_t pc = 0; pc < end; ++pc) {
        const Op& op = code_[pc];
        // Narrow arithmetic wraps at 16 bits as on the CPU: $ffff + 1 is 0 and -1 is $ffff. Values
        // are unsigned throughout, so -1 > 0 holds.
        const uint64_t mask = op.wide ? ~uint64_t(0) : 0xFFFF;
        switch (op.code) {
            case kConst: stack[++top] = op.value; continue;
            case kRegister: {
                uint64_t v = 0;
                switch (op.value) {
                    case 0: v = cpu.GetA(); break;
                    case 1: v = cpu.GetB(); break;
                    case 2: v = cpu.D; break;
                    case 3: v = cpu.X; break;
                    case 4: v = cpu.Y; break;
                    case 5: v = cpu.SP; break;
                    case 6: v = cpu.PC; break;
                    default: v = cpu.PackCcr(); break;
                }
                stack[++top] = v;
                continue;
            }
            case kFlag: stack[++top] = (cpu.PackCcr() & op.value) ? 1 : 0; continue;
            case kClock: stack[++top] = cpu.EClockTicks; continue;
            case kByte:
            case kWord: {
                // Made at the first memory read and kept for the rest of the run; an expression
                // without brackets never builds one.
                if (!peek) peek.emplace(m);
                const uint16_t address = uint16_t(stack[top]);
                if (op.code == kByte) {
                    const std::optional<uint8_t> byte = peek->Byte(address);
                    if (!byte) return {0, "the byte at " + Hex(address, 4) + " holds no value"};
                    stack[top] = *byte;
                } else {
                    const std::optional<uint16_t> word = peek->Word(address);
                    if (!word) return {0, "the word at " + Hex(address, 4) + " holds no value"};
                    stack[top] = *word;
                }
                continue;
            }
            case kNegate: stack[top] = (0 - stack[top]) & mask; continue;
            case kComplement: stack[top] = ~stack[top] & mask; continue;
            case kNot: stack[top] = stack[top] == 0; continue;
            case kTruth: stack[top] = stack[top] != 0; continue;
            case kAndThen:
                if (stack[top] == 0) {
                    // One less than the target, because the loop adds one before the next
                    // operation.
                    pc = size_t(op.jump) - 1;
                } else {
                    --top;
                }
                continue;
            case kOrElse:
                if (stack[top] != 0) {
                    // The jump skips kTruth, so the value has to be made 1 here. In kAndThen the
                    // value that jumps is already 0.
                    stack[top] = 1;
                    pc = size_t(op.jump) - 1;
                } else {
                    --top;
                }
                continue;
            default: break;
        }
        // What reaches this point is a binary operation. The right operand was pushed last and is
        // taken off; the result overwrites the left one in its place.
        const uint64_t right = stack[top--];
        uint64_t& left = stack[top];
        switch (op.code) {
            case kAdd: left = (left + right) & mask; break;
            case kSubtract: left = (left - right) & mask; break;
            case kMultiply: left = (left * right) & mask; break;
            case kDivide:
                if (right == 0) return {0, "division by zero"};
                left /= right;
                break;
            case kRemainder:
                if (right == 0) return {0, "division by zero"};
                left %= right;
                break;
            case kAnd: left &= right; break;
            case kOr: left |= right; break;
            case kXor: left ^= right; break;
            // Shifting a 64-bit value by 64 or more is undefined in C++, so such a count gives 0
            // directly. Shifting right needs no mask, since the result cannot exceed the left
            // operand.
            case kShiftLeft: left = right >= 64 ? 0 : (left << right) & mask; break;
            case kShiftRight: left = right >= 64 ? 0 : left >> right; break;
            case kEqual: left = left == right; break;
            case kNotEqual: left = left != right; break;
            case kBelow: left = left < right; break;
            case kAtMost: left = left <= right; break;
            case kAbove: left = left > right; break;
            case kAtLeast: left = left >= right; break;
            default: return {0, "an operation this evaluator does not know"};
        }
    }
    return {top >= 0 ? stack[top] : 0, {}};
}

namespace {

// The short form for log messages, without the decimal in parentheses: two hex digits for an 8-bit
// register or a byte, decimal for the E clock, four hex digits for the rest.
std::string ValueText(const Expression& e, uint64_t value) {
    switch (e.shape()) {
        case Expression::Shape::Flag: return value ? "1" : "0";
        case Expression::Shape::Register:
            if (e.RegisterBits() == 8) return Hex(unsigned(value), 2);
            if (e.RegisterBits() == 64) return std::to_string(value);
            break;
        case Expression::Shape::Memory:
            if (e.MemoryBytes() == 1) return Hex(unsigned(value), 2);
            break;
        default: break;
    }
    return Hex(unsigned(value & 0xFFFF), 4);
}

}  // namespace

// Cuts the text into pieces, each a literal followed by at most one expression: x={x}! becomes
// "x=" with x, then "!" alone. An error gives a message with no pieces.
LogMessage LogMessage::Compile(std::string_view text, const DebugInfo* info, ExpressionError* error) {
    LogMessage message;
    std::string literal;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Tested before the single braces, so {{ and }} are taken as one literal brace each and
        // never open or close an expression.
        if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
            literal += c;
            ++at;
            continue;
        }
        if (c == '}') {
            if (error) *error = {"'}' without its '{' (write }} for a brace)", int(at) + 1};
            return {};
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        // The first } ends the expression, so none can stand inside it, not even as a quoted
        // character.
        const size_t close = text.find('}', at);
        if (close == std::string_view::npos) {
            if (error) *error = {"'{' without its '}'", int(at) + 1};
            return {};
        }
        ExpressionError fault;
        Expression part = Expression::Compile(text.substr(at + 1, close - at - 1), info, &fault);
        // The expression begins one character after the brace at offset at. In v={q} the brace is
        // at 2 and the fault at column 1 of q, which gives column 4. A fault with no column, as
        // for {}, points at the brace.
        if (part.Empty()) {
            // The column within the whole message.
            if (error) *error = {fault.message, fault.column > 0 ? fault.column + int(at) + 1 : int(at) + 1};
            return {};
        }
        message.pieces_.push_back({std::move(literal), std::move(part)});
        // The string was moved from and its content is unspecified, so it is cleared before it is
        // used again.
        literal.clear();
        at = close;
    }
    // An empty text still gets one empty piece, which tells it apart from a message that failed to
    // compile.
    if (!literal.empty() || message.pieces_.empty()) message.pieces_.push_back({std::move(literal), std::nullopt});
    if (error) *error = {};
    return message;
}

std::string LogMessage::Format(const Machine& m) const {
    std::string text;
    for (const Piece& piece : pieces_) {
        text += piece.literal;
        if (!piece.expression) continue;
        const Expression::Value v = piece.expression->Evaluate(m);
        // A failed expression puts its error in angle brackets into the line, and the remaining
        // pieces are still written.
        text += v.error.empty() ? ValueText(*piece.expression, v.value) : "<" + v.error + ">";
    }
    return text;
}

std::optional<HitCondition> HitCondition::Parse(std::string_view text, ExpressionError* error) {
    const std::string_view whole = text;
    text = Trim(text);
    // The blanks trimmed off the front, added back so that the column refers to the text as given.
    const int lead = int(text.data() - whole.data());
    HitCondition condition;
    struct Form {
        std::string_view token;
        Test test;
    };
    // The two-character tokens come first; otherwise >= would match > and leave a stray = before
    // the count. Without a token, the condition keeps the test it is constructed with.
    static constexpr Form kForms[] = {{">=", Test::AtLeast}, {"<=", Test::AtMost}, {"==", Test::Equal},
                                      {">", Test::Above},    {"<", Test::Below},   {"%", Test::Every}};
    size_t at = 0;
    for (const Form& form : kForms) {
        if (text.starts_with(form.token)) {
            condition.test_ = form.test;
            at = form.token.size();
            break;
        }
    }
    while (at < text.size() && std::isspace(uint8_t(text[at]))) ++at;
    const std::string_view digits = text.substr(at);
    uint64_t count = 0;
    // Eighteen decimal digits always fit in 64 bits, so the sum below cannot overflow.
    bool ok = !digits.empty() && digits.size() <= 18;
    for (char c : digits) ok = ok && std::isdigit(uint8_t(c));
    if (ok) {
        for (char c : digits) count = count * 10 + unsigned(c - '0');
    }
    // A count of 0 is refused for % because Stops divides by it.
    if (!ok || (condition.test_ == Test::Every && count == 0)) {
        if (error) {
            *error = {"a hit condition is N, >= N, > N, <= N, < N, == N or % N, with N a decimal count" +
                          std::string(condition.test_ == Test::Every ? " above 0" : ""),
                      lead + int(at) + 1};
        }
        return std::nullopt;
    }
    condition.count_ = count;
    return condition;
}

// Says whether the given number of hits meets the condition: % 3 does so at 3, 6 and 9, >= 3 from
// the third on.
bool HitCondition::Stops(uint64_t hits) const {
    switch (test_) {
        case Test::Equal: return hits == count_;
        case Test::AtLeast: return hits >= count_;
        case Test::Above: return hits > count_;
        case Test::AtMost: return hits <= count_;
        case Test::Below: return hits < count_;
        case Test::Every: return hits % count_ == 0;
    }
    return false;
}

// Fills error alone on failure. On success result holds the text, with address set when a place in
// memory is shown and value set when it is a number, register or flag.
Evaluation Evaluate(const Machine& m, const DebugInfo* info, std::string_view text) {
    Evaluation out;
    text = Trim(text);
    // Compared as a whole word in lower case before anything is compiled, so a symbol named lcd is
    // not reached by its bare name.
    if (text == "lcd") {
        out.result = LcdText(m, "\n");
        return out;
    }
    // A trailing :2 after a name reads the word it names (total:2); after
    // a ] the language itself reads it.
    bool word = false;
    // Set by either suffix, and it makes the value an address whatever its shape: x:2 shows the
    // word X points to, x:1 the byte, where plain x shows the register.
    bool forced = false;
    if ((text.ends_with(":2") || text.ends_with(":1")) && !Trim(text.substr(0, text.size() - 2)).ends_with(']')) {
        word = text.back() == '2';
        forced = true;
        text = Trim(text.substr(0, text.size() - 2));
    }
    ExpressionError error;
    const Expression e = Expression::Compile(text, info, &error);
    if (e.Empty()) {
        out.error = error.Text();
        return out;
    }
    if (e.shape() == Expression::Shape::Memory) {
        // Only the address is computed; the content is then read by ByteText or WordText. That
        // gives both for a line such as $1000: $2a, and a byte without a value shows as dots
        // instead of failing the evaluation.
        const Expression::Value address = e.EvaluateAddress(m);
        if (!address.error.empty()) {
            out.error = address.error;
            return out;
        }
        const uint16_t a = uint16_t(address.value);
        out.address = a;
        out.result = Hex(a, 4) + ": " + (e.MemoryBytes() == 2 ? WordText(m, a) : ByteText(m, a));
        return out;
    }
    const Expression::Value v = e.Evaluate(m);
    if (!v.error.empty()) {
        out.error = v.error;
        return out;
    }
    if (e.shape() == Expression::Shape::Address || forced) {
        const uint16_t a = uint16_t(v.value);
        out.address = a;
        out.result = Hex(a, 4) + ": " + (word ? WordText(m, a) : ByteText(m, a));
        return out;
    }
    out.value = uint32_t(v.value);
    if (e.shape() == Expression::Shape::Register || e.shape() == Expression::Shape::Flag) {
        // The E clock is printed in decimal from the full value, because RegisterText is handed
        // only 16 bits.
        if (e.RegisterBits() == 64) {
            out.result = std::to_string(v.value);
        } else {
            out.result = RegisterText({e.RegisterName(), uint16_t(v.value), e.RegisterBits()});
        }
        return out;
    }
    out.result = Hex(unsigned(v.value & 0xFFFF), 4) + " (" + std::to_string(v.value & 0xFFFF) + ")";
    return out;
}
