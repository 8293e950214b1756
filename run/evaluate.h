// The expressions a debugger's user types or hovers over, and the texts it
// shows registers and bytes in: one evaluator for every front end. Memory
// is read only through Peek (run/peek.h), so evaluating never disturbs the
// machine; the caller holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"

class DebugInfo;
class Peeker;

// "$3f", or ".." for a byte that holds no value, as the dumps show it.
std::string ByteText(const Peeker& peek, uint16_t address);
std::string ByteText(const Machine& m, uint16_t address);
// "$1234", or ".." when either byte holds no value.
std::string WordText(const Peeker& peek, uint16_t address);
std::string WordText(const Machine& m, uint16_t address);

struct RegisterValue {
    std::string name;
    uint16_t value = 0;
    int bits = 8;
};
// A, B, D, X, Y, SP, PC and CCR, in the order a register window lists them.
std::vector<RegisterValue> Registers(const CpuState& cpu);
// S X H I N Z V C, from the top bit down.
std::vector<RegisterValue> CcrFlags(const CpuState& cpu);
std::string RegisterText(const RegisterValue& r);
// A register by name (any case), or a flag of the CCR by its letter when
// flags is set. Gives the refusal, or "" when written.
std::string WriteRegister(CpuState& cpu, std::string_view name, uint32_t value, bool flags);

// The teaching board's panel: ten lines of twenty characters, each ended by
// lineEnd; a byte that is no printable character shows as a space. The
// panel's own view of its display RAM, as the LCD window draws it.
std::string LcdText(const Machine& m, std::string_view lineEnd);

// The expression language of every front end (docs/expressions.md): C's
// operators and precedence over 16-bit unsigned values, registers, flags,
// the E clock, symbols, numbers and bytes or words of memory. Text is
// compiled once, when a point or a watch is set, into a short program for a
// stack machine, so that a condition tested at every pass of a loop costs a
// handful of operations and no parsing.
struct ExpressionError {
    std::string message;
    int column = 0;  // 1-based, where the fault begins; 0 for none
    // "column 7: an operand expected", as the front ends print it.
    std::string Text() const;
};

class Expression {
public:
    Expression() = default;
    // Compiled against the names at hand (info may be null: numbers and
    // registers only); symbols are bound to their addresses now.
    static Expression Compile(std::string_view text, const DebugInfo* info, ExpressionError* error);

    bool Empty() const { return code_.empty(); }
    const std::string& Text() const { return text_; }

    struct Value {
        uint64_t value = 0;
        std::string error;  // set when the value could not be had: a byte never written, a division by zero
    };
    // With the machine held; never disturbs it.
    Value Evaluate(const Machine& m) const;

    // What the whole expression is, for a display that shows more than the
    // number: a lone register, a memory read, or an address a symbol names.
    enum class Shape : uint8_t { Number, Register, Flag, Memory, Address };
    Shape shape() const { return shape_; }
    // A Memory shape's: 1 for a byte, 2 for a word, and the address it reads.
    int MemoryBytes() const { return memoryBytes_; }
    Value EvaluateAddress(const Machine& m) const;
    int RegisterBits() const { return registerBits_; }
    const std::string& RegisterName() const { return registerName_; }

    struct Op {
        uint8_t code = 0;
        bool wide = false;
        uint16_t jump = 0;
        uint64_t value = 0;
    };

private:
    Value Run(const Machine& m, size_t end) const;

    friend class ExpressionCompiler;
    std::string text_;
    std::vector<Op> code_;
    int depth_ = 0;
    Shape shape_ = Shape::Number;
    int memoryBytes_ = 1;
    int registerBits_ = 16;
    std::string registerName_;
    bool wide_ = false;  // the E clock is in it: computed in 64 bits
};

// A logpoint's message: literal text with {EXPR} parts, "{{" and "}}" for
// braces themselves. Each part is compiled once.
class LogMessage {
public:
    static LogMessage Compile(std::string_view text, const DebugInfo* info, ExpressionError* error);
    bool Empty() const { return pieces_.empty(); }
    // The message with each part's value: a register as its width shows it
    // ($42), anything else as a 16-bit "$1234"; a part that cannot be
    // evaluated shows as "<why>".
    std::string Format(const Machine& m) const;

private:
    struct Piece {
        std::string literal;
        std::optional<Expression> expression;
    };
    std::vector<Piece> pieces_;
};

// A hit condition as VS Code writes it: "N" or "== N" stops at the Nth hit,
// ">= N", "> N", "<= N", "< N" compare the hits, "% N" every Nth hit.
// Numbers are decimal, as counts are.
class HitCondition {
public:
    static std::optional<HitCondition> Parse(std::string_view text, ExpressionError* error);
    bool Stops(uint64_t hits) const;

private:
    enum class Test : uint8_t { Equal, AtLeast, Above, AtMost, Below, Every };
    Test test_ = Test::Equal;
    uint64_t count_ = 0;
};

struct Evaluation {
    std::string result;
    std::string error;  // set when the text was refused
    // The address the result names, for the client's memory view.
    std::optional<uint16_t> address;
    std::optional<uint32_t> value;  // a register's or a number's value, for setVariable
};
// An expression of the language above, shown for a watch or a hover: a
// lone register as its width shows it, a symbol or an address computed from
// one as that address and the byte there (a trailing :2: the word), [expr]
// likewise, anything else as a 16-bit number. "lcd" is the panel's text.
Evaluation Evaluate(const Machine& m, const DebugInfo* info, std::string_view text);
