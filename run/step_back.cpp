// Going back over the recording of the run: Step Back and Reverse Run, and
// the recording's bookkeeping around the engine's steps.
#include "run/engine.h"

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
    while (out.steps < count) {
        const History::LastStep last = history_.PeekLast(m);
        if (!history_.UndoStep(m)) {
            out.stop = BackStop::Beginning;
            break;
        }
        ++out.steps;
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
