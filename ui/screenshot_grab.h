// The end of every staged picture: the part of the screen the windows
// cover, saved as a PNG, then the application ends.
#pragma once

#include <QString>
#include <vector>

class QWidget;

// Grabs what `main` and the shown ones of `others` cover, with `margin`
// pixels more at the right and bottom for their shadows, into output, and
// ends the application: 0 when saved.
void GrabWindowsAndExit(const QWidget& main, const std::vector<const QWidget*>& others, int margin,
                        const QString& output);
