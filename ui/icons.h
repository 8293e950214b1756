// The pictures of the program: the eleven toolbar images and the main icon,
// drawn in code so that they scale cleanly and need no resource files.
#pragma once

#include <QIcon>

// The toolbar image of a command; an empty icon for a command without one.
QIcon ToolbarIcon(int command);
// The main window's icon: the teaching board's microcontroller.
QIcon MainIcon();
