// zentrel-run --debug: a debugger at a "(zentrel) " prompt with the
// commands gdb users type (run, break, step, print, x, backtrace...), over
// the debugger every front end shares (run/debugger.h). It parses what is
// typed and prints what the debugger answers; the points, the steps, going
// back and the expressions are the debugger's own.
//
// On a terminal the line is edited with libedit (history kept between
// sessions, Tab completing commands and the program's names); otherwise the
// commands are read one a line and echoed after the prompt, so that a
// command file piped in makes a transcript.
#pragma once

#include "cli/runner_options.h"

// The session on the program of the options; gives the exit status: 0 after
// quit, or with --batch the program's, as a run of zentrel-run would have
// ended where its last stop was (2 when the program could not be loaded).
// Call it before the process has started any thread of its own.
int RunDebugConsole(const RunnerOptions& options, const DebugConsoleOptions& console);
