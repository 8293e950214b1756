// The board demo staged for a picture: running, with the terminal, the
// keypad, the LCD and the registers beside the main window, a line typed and
// a key held down. scripts/screenshot.sh --board takes it under Xvfb.
#pragma once

#include <QString>

class CMainFrame;

// Sets the scene on the program the frame has loaded, then grabs the whole
// screen into output (PNG) and ends the application: 0 when saved.
void ShowBoardForScreenshot(CMainFrame& frame, const QString& output);
