#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/commands.h"

namespace {

// Toolbar images are laid out on the 16 x 15 grid of a toolbar button and
// rendered at several sizes, so they stay crisp on any screen.
constexpr int kGridWidth = 16;
constexpr int kGridHeight = 15;

using Painting = std::function<void(QPainter&)>;

QIcon Render(const Painting& paint, int gridWidth = kGridWidth, int gridHeight = kGridHeight) {
    QIcon icon;
    for (int scale : {1, 2, 3, 4}) {
        QPixmap pixmap(gridWidth * scale, gridHeight * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, scale > 1);
        painter.scale(scale, scale);
        paint(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPen Outline(const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A small filled arrow head pointing along (dx, dy) with its tip at (x, y).
void ArrowHead(QPainter& p, qreal x, qreal y, qreal dx, qreal dy, const QColor& colour, qreal size = 3.0) {
    const QPointF tip(x, y);
    const QPointF back(x - dx * size, y - dy * size);
    const QPointF side(-dy * size * 0.8, dx * size * 0.8);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(back + side);
    head.lineTo(back - side);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

// A memory chip seen from above: the body with pins on both long sides.
void Chip(QPainter& p, const QRectF& body, const QColor& colour) {
    p.setPen(Outline(QColor(0x60, 0x60, 0x60)));
    const int pins = int(body.width() / 2.5);
    for (int i = 0; i < pins; ++i) {
        const qreal x = body.left() + 1.5 + i * (body.width() - 3.0) / std::max(1, pins - 1);
        p.drawLine(QPointF(x, body.top() - 1.5), QPointF(x, body.top()));
        p.drawLine(QPointF(x, body.bottom()), QPointF(x, body.bottom() + 1.5));
    }
    p.setPen(Outline(colour.darker(160)));
    p.setBrush(colour);
    p.drawRoundedRect(body, 1.0, 1.0);
}

void Floppy(QPainter& p) {
    const QColor blue(0x2f, 0x5f, 0xb0);
    p.setPen(Outline(blue.darker(150)));
    p.setBrush(blue);
    QPainterPath disk;
    disk.moveTo(1.5, 1.5);
    disk.lineTo(12.0, 1.5);
    disk.lineTo(14.5, 4.0);
    disk.lineTo(14.5, 13.5);
    disk.lineTo(1.5, 13.5);
    disk.closeSubpath();
    p.drawPath(disk);
    // Shutter and label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawRect(QRectF(4.0, 1.5, 7.0, 4.0));
    p.setBrush(blue.darker(130));
    p.drawRect(QRectF(8.5, 2.2, 1.6, 2.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 8.0, 9.0, 5.5));
}

void LoadS19(QPainter& p) {
    // A program arriving in memory: an arrow down into a chip.
    Chip(p, QRectF(2.5, 9.5, 11.0, 4.0), QColor(0x30, 0x30, 0x30));
    const QColor green(0x1e, 0x9a, 0x3c);
    p.setPen(Outline(green, 2.0));
    p.drawLine(QPointF(8.0, 0.8), QPointF(8.0, 5.0));
    ArrowHead(p, 8.0, 8.3, 0.0, 1.0, green, 3.2);
}

// The disk with a bold arrow on its label: into it to save, out to recall.
void SaveState(QPainter& p) {
    Floppy(p);
    const QColor red(0xc8, 0x28, 0x28);
    p.setPen(Outline(red, 2.0));
    p.drawLine(QPointF(8.0, 6.5), QPointF(8.0, 10.0));
    ArrowHead(p, 8.0, 14.5, 0.0, 1.0, red, 4.5);
}

void RecallState(QPainter& p) {
    Floppy(p);
    const QColor green(0x1e, 0x9a, 0x3c);
    p.setPen(Outline(green, 2.0));
    p.drawLine(QPointF(8.0, 13.5), QPointF(8.0, 10.0));
    ArrowHead(p, 8.0, 5.5, 0.0, -1.0, green, 4.5);
}

void PowerOnReset(QPainter& p) {
    const QColor red(0xc0, 0x20, 0x20);
    p.setPen(Outline(red, 1.8));
    p.setBrush(Qt::NoBrush);
    // The power symbol: a ring open at the top with a bar through the gap.
    p.drawArc(QRectF(2.5, 2.5, 11.0, 11.0), 125 * 16, 290 * 16);
    p.drawLine(QPointF(8.0, 1.2), QPointF(8.0, 7.5));
}

// The play triangle, from its left edge at left to its tip at right.
void Play(QPainter& p, qreal left, qreal top, qreal right, qreal bottom, const QColor& colour) {
    QPainterPath play;
    play.moveTo(left, top);
    play.lineTo(right, (top + bottom) / 2);
    play.lineTo(left, bottom);
    play.closeSubpath();
    p.setPen(Outline(colour.darker(140)));
    p.setBrush(colour);
    p.drawPath(play);
}

void Run(QPainter& p) { Play(p, 4.0, 2.0, 13.5, 13.0, QColor(0x1e, 0xa0, 0x3c)); }

void Stop(QPainter& p) {
    const QColor red(0xd0, 0x24, 0x24);
    p.setPen(Outline(red.darker(150)));
    p.setBrush(red);
    p.drawRoundedRect(QRectF(3.0, 2.5, 10.0, 10.0), 1.2, 1.2);
}

// Play one instruction and halt: a triangle up against a bar; mirrored, the
// instruction undone.
void StepAgainstBar(QPainter& p, bool backwards) {
    if (backwards) {
        p.translate(kGridWidth, 0);
        p.scale(-1, 1);
    }
    Play(p, 3.0, 2.5, 10.0, 12.5, QColor(0x24, 0x60, 0xc0));
    p.drawRect(QRectF(11.0, 2.5, 2.5, 10.0));
}

void SingleStep(QPainter& p) { StepAgainstBar(p, false); }
void StepBack(QPainter& p) { StepAgainstBar(p, true); }

// Run backwards: two triangles pointing left.
void ReverseRun(QPainter& p) {
    for (qreal tip : {1.5, 8.0}) Play(p, tip + 6.5, 2.5, tip, 12.5, QColor(0x1e, 0xa0, 0x3c));
}

void SlowMotion(QPainter& p) {
    // A snail: a spiral shell on a crawling body.
    const QColor body(0x8a, 0x9a, 0x3a);
    p.setPen(Outline(body.darker(150)));
    p.setBrush(body);
    QPainterPath foot;
    foot.moveTo(1.0, 13.5);
    foot.lineTo(14.0, 13.5);
    foot.quadTo(15.0, 13.5, 14.5, 11.5);
    foot.lineTo(13.0, 9.0);
    foot.lineTo(11.5, 11.5);
    foot.lineTo(2.5, 11.5);
    foot.closeSubpath();
    p.drawPath(foot);
    p.setPen(Outline(body.darker(150), 0.8));
    p.drawLine(QPointF(13.2, 9.2), QPointF(12.2, 6.2));
    p.drawLine(QPointF(13.6, 9.4), QPointF(15.0, 6.8));
    const QColor shell(0xd2, 0x7a, 0x24);
    p.setPen(Outline(shell.darker(160)));
    p.setBrush(shell);
    p.drawEllipse(QRectF(2.0, 2.5, 9.5, 9.5));
    QPainterPath spiral;
    const QPointF centre(6.75, 7.25);
    spiral.moveTo(centre);
    for (int i = 1; i <= 40; ++i) {
        const qreal angle = i * 0.28;
        const qreal radius = 0.11 * i;
        spiral.lineTo(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(shell.darker(200), 0.9));
    p.drawPath(spiral);
}

void CallSubroutine(QPainter& p) {
    // Jump into a routine and come back: an arrow into a block, one out.
    const QColor block(0x6a, 0x4c, 0xa8);
    p.setPen(Outline(block.darker(150)));
    p.setBrush(block.lighter(160));
    p.drawRect(QRectF(10.5, 1.5, 4.0, 12.0));
    const QColor arrow(0x24, 0x60, 0xc0);
    p.setPen(Outline(arrow, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath out;
    out.moveTo(2.0, 13.5);
    out.lineTo(2.0, 5.5);
    out.quadTo(2.0, 3.5, 4.0, 3.5);
    out.lineTo(7.0, 3.5);
    p.drawPath(out);
    ArrowHead(p, 10.5, 3.5, 1.0, 0.0, arrow, 3.5);
    p.setPen(Outline(arrow, 1.6));
    p.drawLine(QPointF(10.0, 10.5), QPointF(7.5, 10.5));
    ArrowHead(p, 4.0, 10.5, -1.0, 0.0, arrow, 3.5);
}

// The step icons share a row of text lines, the current one marked.
void TextLines(QPainter& p) {
    p.setPen(Outline(QColor(0x90, 0x90, 0x90), 1.2));
    for (qreal y : {3.0, 7.5, 12.0}) p.drawLine(QPointF(9.5, y), QPointF(14.5, y));
}

void StepOver(QPainter& p) {
    // An arc over a line to the one below it.
    TextLines(p);
    const QColor arrow(0x24, 0x60, 0xc0);
    p.setPen(Outline(arrow, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(2.0, 4.0);
    arc.cubicTo(9.0, 1.0, 9.0, 11.0, 4.5, 11.0);
    p.drawPath(arc);
    ArrowHead(p, 2.0, 11.0, -1.0, 0.0, arrow, 3.0);
}

void StepOut(QPainter& p) {
    // An arrow up and out of a block.
    const QColor block(0x6a, 0x4c, 0xa8);
    p.setPen(Outline(block.darker(150)));
    p.setBrush(block.lighter(160));
    p.drawRect(QRectF(1.5, 7.5, 8.0, 6.0));
    const QColor arrow(0x24, 0x60, 0xc0);
    p.setPen(Outline(arrow, 1.6));
    p.drawLine(QPointF(5.5, 11.0), QPointF(5.5, 5.0));
    p.drawLine(QPointF(5.5, 3.0), QPointF(11.0, 3.0));
    ArrowHead(p, 14.5, 3.0, 1.0, 0.0, arrow, 3.0);
}

void RunToCursor(QPainter& p) {
    // Play towards a text caret.
    Play(p, 1.5, 3.0, 8.5, 12.0, QColor(0x24, 0x60, 0xc0));
    p.setPen(Outline(QColor(0x20, 0x20, 0x20), 1.4));
    p.drawLine(QPointF(12.0, 1.5), QPointF(12.0, 13.5));
    p.drawLine(QPointF(10.0, 1.5), QPointF(14.0, 1.5));
    p.drawLine(QPointF(10.0, 13.5), QPointF(14.0, 13.5));
}

void ToggleBreakpoint(QPainter& p) {
    // The gutter's red dot beside a line of text.
    TextLines(p);
    const QColor red(0xd0, 0x20, 0x20);
    p.setPen(Outline(red.darker(140)));
    p.setBrush(red);
    p.drawEllipse(QRectF(1.5, 3.0, 6.5, 6.5));
}

void Microcontroller(QPainter& p) {
    Chip(p, QRectF(3.0, 5.0, 26.0, 22.0), QColor(0x28, 0x2c, 0x34));
    QFont font("Sans Serif");
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xf0, 0xd0, 0x40));
    p.drawText(QRectF(3.0, 5.0, 26.0, 22.0), Qt::AlignCenter, "HC11");
}

}  // namespace

QIcon ToolbarIcon(int command) {
    switch (command) {
        case kCmdLoadS19: return Render(LoadS19);
        case kCmdSaveState: return Render(SaveState);
        case kCmdRecallState: return Render(RecallState);
        case kCmdPowerOnReset: return Render(PowerOnReset);
        case kCmdRun: return Render(Run);
        case kCmdStop: return Render(Stop);
        case kCmdSingleStep: return Render(SingleStep);
        case kCmdSlowMotion: return Render(SlowMotion);
        case kCmdStepBack: return Render(StepBack);
        case kCmdReverseRun: return Render(ReverseRun);
        case kCmdCallSubroutine: return Render(CallSubroutine);
        case kCmdStepOver: return Render(StepOver);
        case kCmdStepOut: return Render(StepOut);
        case kCmdRunToCursor: return Render(RunToCursor);
        case kCmdToggleBreakpoint: return Render(ToggleBreakpoint);
        default: return {};
    }
}

QIcon MainIcon() { return Render(Microcontroller, 32, 32); }
