// The typewriter face the windows and dialogs are drawn in, and the dialog
// units their layouts are given in.
#pragma once

#include <QFont>
#include <QPoint>

// The system's fixed-pitch face at the given size.
QFont CourierFont(int points);
// The same face at its system size, but never smaller than minimumPoints.
QFont ReadableCourierFont(int minimumPoints);

// Dialog units in pixels for a font: a quarter of its average character
// width across, an eighth of its height down.
QPoint DialogUnits(const QFont& font, int x, int y);
