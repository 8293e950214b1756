// The runner's trace file: one line per executed instruction, written by the
// worker itself as the instruction is about to execute. Lines go into a large
// buffer that is written out in big blocks, so a traced run keeps the pace of
// the CPU and holds the same memory however long it goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "debuginfo/debug_info.h"
#include "run/engine.h"
#include "run/wide_counter.h"

// The longest register text "A=.. B=.. X=.... Y=.... SP=.... PC=.... CCR=.. E=" and 20 digits.
inline constexpr std::size_t kRegistersTextSize = 80;

// "A=%02x B=%02x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%llu" into out,
// without a terminating zero, with eClock for the E clock (the machine's
// counter read 64 bits wide); gives its length.
std::size_t WriteRegisters(const CpuState& cpu, uint64_t eClock, char* out);

struct RunnerTraceOptions {
    // Each line followed by a tab and the registers after the instruction.
    bool registers = false;
    // With names and lines: before the first instruction of each new source
    // line, that line as a comment ("; prog.s:17  ldaa  count"), and the
    // targets of branches and calls named as the disassembly view names them.
    const DebugInfo* source = nullptr;
};

class RunnerTrace final : public StepTracer {
public:
    explicit RunnerTrace(RunnerTraceOptions options = {});
    ~RunnerTrace() override;
    RunnerTrace(const RunnerTrace&) = delete;
    RunnerTrace& operator=(const RunnerTrace&) = delete;

    // Creates or truncates the file; on failure gives why (strerror).
    std::optional<std::string> Open(const std::string& path);
    // Writes what is buffered and closes; false when any write failed.
    bool Close();
    uint64_t lines() const { return lines_; }

    // "%04x\t%s" for the instruction at PC, as Disassemble gives it, kept
    // until AfterStep knows whether the step executed it: a breakpoint stop
    // executes nothing, an interrupt entry is taken instead of it, and a
    // wait slot is no instruction.
    void BeforeStep(const Machine& m) override;
    void AfterStep(const Machine& m, ExecStatus status) override;

private:
    struct CachedLine;
    void Flush();
    std::string InstructionText(const Machine& m, uint16_t pc) const;
    const CachedLine& LineFor(const Machine& m, uint16_t pc);
    // The comment for the source line at PC when it is not the one shown last.
    std::string SourceComment(const Machine& m);

    RunnerTraceOptions options_;
    // The E clock of --trace-regs, counted from the first step on.
    WideCounter eClock_;
    bool eClockStarted_ = false;
    int fd_ = -1;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    uint64_t lines_ = 0;
    // The step under way.
    bool pending_ = false;
    std::size_t lineStart_ = 0;
    uint16_t pc_ = 0;
    uint16_t sp_ = 0;
    // The source line the last comment named; kept as it was when a line is
    // taken back. file is UINT32_MAX before the first.
    SourcePosition shownSource_{UINT32_MAX, 0};
    SourcePosition sourceBefore_{UINT32_MAX, 0};
    // The text of the instruction at each address, keyed by the bytes it was
    // made from, so changed code is disassembled again.
    std::vector<CachedLine> cache_;
};
