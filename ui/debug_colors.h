// The colours the debugging views share, so a breakpoint, the current line
// and a changed value look the same in every window. Changed values are
// blue: red already marks a field whose text is no value.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

inline const QColor kBreakpointColor{0xd0, 0x20, 0x20};
inline const QColor kCurrentArrowColor{0xe0, 0xa0, 0x00};
inline const QColor kCurrentLineColor{0xff, 0xf0, 0xa0};
// The instruction that made an error or a watchpoint stop, which the run
// stands after: a mark of its own beside the current line's.
inline const QColor kCulpritLineColor{0xff, 0xd8, 0xd8};
inline const QColor kCulpritMarkColor{0xc0, 0x10, 0x10};
inline const QColor kChangedValueColor{0x10, 0x50, 0xe0};
// The line numbers of the lines the assembler found fault with.
inline const QColor kProblemErrorColor{0xf4, 0xb0, 0xb0};
inline const QColor kProblemWarningColor{0xf4, 0xdc, 0x90};

// The culprit's mark in a gutter cell of size x size at top: an exclamation
// mark in a ring, where the breakpoint dot goes.
inline void DrawCulpritMark(QPainter& painter, qreal top, qreal size) {
    const QRectF ring(2.5, top + 2.5, size - 5, size - 5);
    painter.setPen(QPen(kCulpritMarkColor, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.drawLine(QPointF(ring.center().x(), ring.top() + 2), QPointF(ring.center().x(), ring.bottom() - 4));
    painter.drawPoint(QPointF(ring.center().x(), ring.bottom() - 2));
}
