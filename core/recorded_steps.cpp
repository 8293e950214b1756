// The step loop of a recorded run: its own instantiation, built apart from
// the plain run's (core/step_loop.h).
#include "core/history.h"
#include "core/recording_cache.h"
#include "core/step_loop.h"

namespace step_loop {

ExecStatus RecordedSteps(Machine& m, bool honourBreakpoints, uint32_t maxSteps, uint32_t& executed) {
    return Steps<RecordingCache>(m, honourBreakpoints, maxSteps, executed);
}

}  // namespace step_loop

void ReplaySteps(Machine& m, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        m.execStatus = 0;
        m.StatusAddress = 0;
        m.OtherAddress = 0;
        m.watchHitCount = 0;
        uint32_t executed = 0;
        step_loop::Steps<RecordingCache>(m, false, count - done, executed);
        done += executed;
    }
}
