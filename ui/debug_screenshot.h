// The example program debugged for a picture: a breakpoint set on a source
// line, a run to it and one step over, with the source, disassembly, memory
// and stack views and the register window showing what changed.
// scripts/screenshot.sh --debug takes it under Xvfb.
#pragma once

#include <QString>

class CMainFrame;

// Debugs the program the frame has loaded (it needs its line table), then
// grabs the screen into output (PNG) and ends the application: 0 when saved.
void ShowDebugForScreenshot(CMainFrame& frame, const QString& output);
