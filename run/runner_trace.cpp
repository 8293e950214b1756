#include "run/runner_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/interrupts.h"
#include "debuginfo/where.h"
#include "disasm/disassembler.h"
#include "run/open_flags.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t(1) << 20;
// An interrupt entry stacks the nine bytes of the registers.
constexpr uint16_t kInterruptFrame = 9;
constexpr uint64_t kKeyValid = uint64_t(1) << 40;

constexpr char kHexDigits[] = "0123456789abcdef";

char* Hex2(char* out, unsigned value) {
    out[0] = kHexDigits[(value >> 4) & 0xF];
    out[1] = kHexDigits[value & 0xF];
    return out + 2;
}

char* Hex4(char* out, unsigned value) {
    out = Hex2(out, (value >> 8) & 0xFF);
    return Hex2(out, value & 0xFF);
}

char* Decimal(char* out, uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

char* Text(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

template <std::size_t N>
char* Literal(char* out, const char (&text)[N]) {
    return Text(out, text, N - 1);
}

// The five bytes an instruction can take: a page prefix, the opcode and up
// to three operand bytes.
uint64_t InstructionKey(const MemoryImage& memory, uint16_t pc) {
    uint64_t key = kKeyValid;
    for (unsigned i = 0; i < 5; ++i) key |= uint64_t(memory.data[uint16_t(pc + i)]) << (8 * i);
    return key;
}

uint16_t StackedPc(const Machine& m) {
    const uint16_t at = uint16_t(m.cpu.SP + 8);
    return uint16_t(m.memory.data[at] << 8 | m.memory.data[uint16_t(at + 1)]);
}

}  // namespace

std::size_t WriteRegisters(const CpuState& cpu, uint64_t eClock, char* out) {
    char* p = out;
    p = Hex2(Literal(p, "A="), cpu.GetA());
    p = Hex2(Literal(p, " B="), cpu.GetB());
    p = Hex4(Literal(p, " X="), cpu.X);
    p = Hex4(Literal(p, " Y="), cpu.Y);
    p = Hex4(Literal(p, " SP="), cpu.SP);
    p = Hex4(Literal(p, " PC="), cpu.PC);
    p = Hex2(Literal(p, " CCR="), cpu.PackCcr());
    p = Decimal(Literal(p, " E="), eClock);
    return std::size_t(p - out);
}

struct RunnerTrace::CachedLine {
    static constexpr uint8_t kTooLong = 0xFF;
    uint64_t key = 0;  // 0: nothing cached
    uint8_t length = 0;
    char text[55];  // "%04x\t%s" without a line end
};

RunnerTrace::RunnerTrace(RunnerTraceOptions options)
    : options_(options), buffer_(new char[kBufferSize]), cache_(kMemorySize) {}

RunnerTrace::~RunnerTrace() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> RunnerTrace::Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, 0666);
    if (fd_ < 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

void RunnerTrace::Flush() {
    const char* p = buffer_.get();
    std::size_t left = used_;
    while (left > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
    used_ = 0;
}

bool RunnerTrace::Close() {
    if (fd_ < 0) return !failed_;
    Flush();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed && !failed_;
}

std::string RunnerTrace::InstructionText(const Machine& m, uint16_t pc) const {
    if (const DebugInfo* info = options_.source) {
        return DisassembleNamed(m, pc, [info](uint16_t target) { return SymbolText(target, info); });
    }
    char plain[kDisassemblyBufferSize];
    Disassemble(m, pc, plain);
    return plain;
}

const RunnerTrace::CachedLine& RunnerTrace::LineFor(const Machine& m, uint16_t pc) {
    CachedLine& entry = cache_[pc];
    const uint64_t key = InstructionKey(m.memory, pc);
    if (entry.key == key) return entry;
    const std::string text = InstructionText(m, pc);
    char* p = Literal(Hex4(entry.text, pc), "\t");
    if (text.size() > sizeof entry.text - std::size_t(p - entry.text)) {
        // Only a long symbol name in a named trace; made again each time.
        entry.key = 0;
        entry.length = CachedLine::kTooLong;
        return entry;
    }
    p = Text(p, text.data(), text.size());
    entry.key = key;
    entry.length = uint8_t(p - entry.text);
    return entry;
}

std::string RunnerTrace::SourceComment(const Machine& m) {
    const std::optional<SourcePosition> at = options_.source->LineAt(m.cpu.PC);
    if (!at || (at->file == shownSource_.file && at->line == shownSource_.line)) return {};
    shownSource_ = *at;
    const SourceFile& file = options_.source->Files()[at->file];
    std::string comment = "; " + file.name + ":" + std::to_string(at->line);
    if (at->line - 1 < file.lines.size()) {
        std::string_view text = file.lines[at->line - 1];
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        if (!text.empty()) comment.append("  ").append(text);
    }
    // A source line of a megabyte is cut to what the buffer holds.
    if (comment.size() > kBufferSize / 2) comment.resize(kBufferSize / 2);
    comment.push_back('\n');
    return comment;
}

void RunnerTrace::BeforeStep(const Machine& m) {
    if (!eClockStarted_) {
        eClock_.Restart(m.cpu.EClockTicks);
        eClockStarted_ = true;
    }
    pending_ = m.cpu.waitState == 0;
    if (!pending_) return;
    pc_ = m.cpu.PC;
    sp_ = m.cpu.SP;
    std::string comment;
    if (options_.source) {
        sourceBefore_ = shownSource_;
        comment = SourceComment(m);
    }
    const CachedLine& line = LineFor(m, pc_);
    std::string longText;
    std::size_t lineSize = line.length;
    if (line.length == CachedLine::kTooLong) {
        longText = InstructionText(m, pc_);
        // A symbol name of a megabyte, as only a damaged file holds, is cut.
        if (longText.size() > kBufferSize / 4) longText.resize(kBufferSize / 4);
        lineSize = 5 + longText.size();
    }
    // Everything the step may write stays in the buffer until AfterStep,
    // which may take it back.
    if (used_ + comment.size() + lineSize + 1 + kRegistersTextSize + 1 > kBufferSize) Flush();
    lineStart_ = used_;
    char* p = Text(buffer_.get() + used_, comment.data(), comment.size());
    if (longText.empty()) {
        p = Text(p, line.text, line.length);
    } else {
        p = Text(Literal(Hex4(p, pc_), "\t"), longText.data(), longText.size());
    }
    used_ = std::size_t(p - buffer_.get());
}

void RunnerTrace::AfterStep(const Machine& m, ExecStatus status) {
    if (!pending_) return;
    pending_ = false;
    bool executed = status != ST_BREAKPOINT;
    if (executed && uint16_t(sp_ - m.cpu.SP) == kInterruptFrame && StackedPc(m) == pc_) {
        // An interrupt entry stacks the PC of the instruction it comes
        // before, and so does the illegal-opcode trap of a TEST byte, which
        // is an instruction.
        const uint16_t trapVector =
            uint16_t(m.memory.data[kVectorIllegalOpcode] << 8 | m.memory.data[kVectorIllegalOpcode + 1]);
        executed = m.memory.data[pc_] == 0x00 && m.cpu.PC == trapVector;
    }
    if (!executed) {
        used_ = lineStart_;
        shownSource_ = sourceBefore_;
        return;
    }
    char* p = buffer_.get() + used_;
    if (options_.registers) {
        *p++ = '\t';
        p += WriteRegisters(m.cpu, eClock_.Sample(m.cpu.EClockTicks), p);
    }
    *p++ = '\n';
    used_ = std::size_t(p - buffer_.get());
    ++lines_;
}
