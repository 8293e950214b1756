// The colours the debugging views share, so a breakpoint, the current line
// and a changed value look the same in every window. Changed values are
// blue: red already marks a field whose text is no value.
#pragma once

#include <QColor>

inline const QColor kBreakpointColor{0xd0, 0x20, 0x20};
inline const QColor kCurrentArrowColor{0xe0, 0xa0, 0x00};
inline const QColor kCurrentLineColor{0xff, 0xf0, 0xa0};
// The instruction that made an error or a watchpoint stop, which the run
// stands after: a mark of its own beside the current line's.
inline const QColor kCulpritLineColor{0xff, 0xd8, 0xd8};
inline const QColor kCulpritMarkColor{0xc0, 0x10, 0x10};
inline const QColor kChangedValueColor{0x10, 0x50, 0xe0};
