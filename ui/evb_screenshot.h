// The potentiometer lab staged for a picture on the EVB: running, with the
// A/D Inputs window's PE1 slider turned to the middle and the Ports window
// showing the bar of LEDs on Port B and Port E's level, beside the main
// window. scripts/screenshot.sh --evb takes it under Xvfb.
#pragma once

#include <QString>

class CMainFrame;

// Sets the scene on the program the frame has loaded (the EVB chosen in the
// settings), then grabs the screen into output (PNG) and ends the
// application: 0 when saved.
void ShowEvbForScreenshot(CMainFrame& frame, const QString& output);
