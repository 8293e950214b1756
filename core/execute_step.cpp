// The checked step and the run through the register cache, and the entry
// points that choose between a plain run and a recorded one.
#include "core/cpu.h"
#include "core/history.h"
#include "core/step_loop.h"

namespace step_loop {

ExecStatus CheckedStep(Machine& m, bool honourBreakpoints) {
    uint32_t executed;
    return Steps<Machine>(m, honourBreakpoints, 1, executed);
}

}  // namespace step_loop

ExecStatus ExecuteSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed) {
    ArmEvents(m);
    m.events.endBatch = false;
    m.StatusAddress = 0;
    m.OtherAddress = 0;
    m.watchHitCount = 0;
    m.execStatus = 0;
    ExecStatus status;
    if (m.history) [[unlikely]] {
        status = step_loop::RecordedSteps(m, honourBreakpoints, maxSteps, executed);
        // The settling below is the last step's doing.
        m.history->NoteBoard(m);
    } else {
        status = step_loop::Steps<RegisterCache>(m, honourBreakpoints, maxSteps, executed);
    }
    SettleCycles(m);
    return status;
}

ExecStatus ExecuteStep(Machine& m, bool honourBreakpoints) {
    uint32_t executed;
    return ExecuteSteps(m, honourBreakpoints, 1, executed);
}
