// Going back over the recording of the run: Step Back and Reverse Run, and
// the recording's bookkeeping around the engine's steps.
#include <string_view>

#include "disasm/disassembler.h"
#include "run/engine.h"

namespace {

// What the machine shows after a recorded step, to tell once it is undone
// whether the step ran an instruction of the program.
struct AfterStep {
    CpuState cpu;
    uint16_t stackedPc;  // the return address an interrupt's entry would have stacked
    bool chipReset;      // on the EVB, the chip has reset and nothing ran since
};

AfterStep LookAfterStep(const Machine& m) {
    const uint16_t sp = m.cpu.SP;
    const uint16_t stackedPc = uint16_t(m.memory.data[uint16_t(sp + 8)] << 8 | m.memory.data[uint16_t(sp + 9)]);
    return {m.cpu, stackedPc, m.board == BoardKind::Evb && m.evb.resetAt == m.evb.boardClock};
}

// An interrupt's entry, a failure reset and a slot spent waiting in WAI are
// steps of the recording but no instruction: the entry stacks the PC of the
// instruction it came before, which no instruction does (SWI and WAI stack
// the address after themselves, an illegal opcode is its own trap).
bool RanAnInstruction(const AfterStep& after, const Machine& before) {
    if (before.cpu.waitState || after.chipReset) return false;
    const bool stackedItsPc = after.cpu.SP == uint16_t(before.cpu.SP - 9) && after.stackedPc == before.cpu.PC;
    if (!stackedItsPc || !after.cpu.flagI) return true;
    char text[kDisassemblyBufferSize];
    Disassemble(before, before.cpu.PC, text);
    return std::string_view(text).starts_with("illegal");
}

}  // namespace

void Engine::MarkHistoryEnd() {
    if (recording_) historyEnd_ = StateFingerprint(machine_);
}

void Engine::CutHistoryIfChanged() {
    if (history_.Steps() != 0 && StateFingerprint(machine_) != historyEnd_) history_.Clear();
}

void Engine::SetRecording(bool on, size_t byteLimit) {
    if (run_.running) return;
    MachineGuard guard(*this);
    recording_ = on;
    if (!on) {
        history_.Clear();
        return;
    }
    history_.SetByteLimit(byteLimit);
}

uint64_t Engine::StepsBack() {
    CheckMachineHeld(machine_, "Engine::StepsBack");
    if (run_.running) return history_.Steps();
    CutHistoryIfChanged();
    return history_.Steps();
}

Engine::GoneBack Engine::StepBack(uint64_t count) { return GoBack(count, false); }

Engine::GoneBack Engine::ReverseRun() { return GoBack(UINT64_MAX, true); }

Engine::GoneBack Engine::GoBack(uint64_t count, bool toPoint) {
    GoneBack out;
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        out.stop = BackStop::Running;
        return out;
    }
    MachineGuard guard(*this);
    Machine& m = machine_;
    CutHistoryIfChanged();
    EClocks();  // the 64-bit count up to here, to be taken back from
    // The count is of instructions, as the program ran them.
    while (out.steps < count) {
        const History::LastStep last = history_.PeekLast(m);
        const AfterStep after = LookAfterStep(m);
        if (!history_.UndoStep(m)) {
            out.stop = BackStop::Beginning;
            break;
        }
        if (RanAnInstruction(after, m)) ++out.steps;
        if (!toPoint) continue;
        // Going forward, the step just undone would have stopped the run
        // after it by its watchpoint, or the one before it (if any) at its
        // breakpoint: going back, the machine stops before that step.
        // The points as they are set now: what the step hit going forward
        // counts only where a watchpoint still is.
        const auto watched = [&m](uint16_t a) {
            return ((m.memory.attributes[a] | m.memory.attributes[uint16_t(a + 1)]) & ATTR_WATCH) != 0;
        };
        const bool hitWatched = (last.status & ST_WATCHPOINT) && watched(last.statusAddress);
        if (last.wroteWatched || hitWatched) {
            out.stop = BackStop::Watchpoint;
            out.address = last.wroteWatched ? last.watchedAddress : last.statusAddress;
            break;
        }
        if (m.memory.attributes[m.cpu.PC] & ATTR_BREAK) {
            out.stop = BackStop::Breakpoint;
            out.address = m.cpu.PC;
            break;
        }
    }
    historyEnd_ = StateFingerprint(m);
    eClocks_.GoBack(m.cpu.EClockTicks);
    idleClocks_.GoBack(m.cpu.idleTicks);
    host_.RefreshAllWindows();
    return out;
}
