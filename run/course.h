// Where a run is going, told to the one loop that runs every command of the
// engine: a plain run, a call, a step over, a step out, a run to an address.
// The loop applies every stop rule itself (a status, the cycle limit, a
// Stop, the target); a course only says how each step is taken and whether
// the run has got where it was going.
#pragma once

#include <cstdint>
#include <memory>

#include "core/exec_status.h"
#include "core/machine.h"

class DebugInfo;

inline constexpr ExecStatus kPointBits = ST_BREAKPOINT | ST_WATCHPOINT;

class Course {
public:
    virtual ~Course() = default;
    // How the next step is taken: whether it honours a breakpoint at PC,
    // and the status bits it may raise without ending the run.
    struct Step {
        bool honour = true;
        ExecStatus ignored = 0;
    };
    // first: the step the run starts with. By default the instruction a run
    // starts on runs even when it holds a breakpoint, since the user started
    // there on purpose; a watchpoint it trips stops the run as any other
    // instruction's does (a run resumed after a watchpoint starts on the
    // instruction after the one that tripped it).
    virtual Step Next(const Machine& /*m*/, bool first) { return first ? Step{false, ST_BREAKPOINT} : Step{}; }
    // Before every step but the first: the run has got where it was going.
    virtual bool Reached(const Machine& /*m*/) { return false; }
    // After each step that did not end the run.
    virtual void Stepped(const Machine& /*m*/) {}
    // Nobody looks at the steps one by one (no target), so the run may go
    // in batches when nothing else needs each step either.
    virtual bool Batched() const { return false; }

    // Set by the loop once the first step is taken.
    bool started = false;
    // The loop's: the run stands at a breakpoint its judge let go, so the
    // next step runs that instruction through it.
    bool passing = false;
};

// Run: until a status, the cycle limit or a Stop.
class RunCourse : public Course {
public:
    bool Batched() const override { return true; }
};

// The step operations' courses, for a driver that runs them itself.
std::unique_ptr<Course> MakeStepOverCourse();
std::unique_ptr<Course> MakeStepOutCourse();
std::unique_ptr<Course> MakeRunToCourse(uint16_t address);
// One instruction, not held by a breakpoint it starts on (stepi).
std::unique_ptr<Course> MakeInstructionCourse();
// A source line (step; over: next): instructions, each stepped over for
// next, until PC stands on another line than the one the course began on. A
// breakpoint on a later instruction of the line stops it, as any run's
// does; with no names, or no line where it began, one instruction.
std::unique_ptr<Course> MakeLineCourse(const DebugInfo* names, bool over);

// Call Subroutine: as a run, but the breakpoint at the called address
// counts, and so does a point raised by its first instruction.
class CallCourse : public RunCourse {
public:
    Step Next(const Machine&, bool) override { return {}; }
};
