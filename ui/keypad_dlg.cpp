#include "ui/keypad_dlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/machine.h"

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 4;

// Row by row, as the keys sit on the board.
constexpr uint16_t kKeyCodes[kRows * kColumns] = {
    0x0002, 0x0004, 0x0008, 0x1000,  // 1 2 3 +
    0x0010, 0x0020, 0x0040, 0x2000,  // 4 5 6 -
    0x0080, 0x0100, 0x0200, 0x4000,  // 7 8 9 X
    0x0400, 0x0001, 0x0800, 0x8000,  // * 0 # %
};
constexpr char16_t kKeyLabels[kRows * kColumns] = {
    u'1', u'2', u'3', u'+', u'4', u'5', u'6', u'\u2212', u'7', u'8', u'9', u'X', u'*', u'0', u'#', u'%',
};

int GridIndex(int pixel) {
    // Truncating toward zero, so the few pixels before the grid still count as its first cell.
    return std::clamp((pixel - CKeypadDlg::kGridOrigin) / CKeypadDlg::kCellSize, 0, kRows - 1);
}

void DrawKey(QPainter& painter, const QRect& rect, QChar label, bool pressed) {
    const QRectF key = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    constexpr qreal kRadius = 6;
    if (!pressed) {
        // A soft shadow below and to the right lifts the key off the panel.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRoundedRect(key.translated(1.5, 1.5), kRadius, kRadius);
    }
    QLinearGradient face(key.topLeft(), key.bottomLeft());
    face.setColorAt(0, pressed ? QColor(0xB4, 0xB4, 0xB4) : QColor(0xEC, 0xEC, 0xEC));
    face.setColorAt(1, pressed ? QColor(0xA6, 0xA6, 0xA6) : QColor(0xC8, 0xC8, 0xC8));
    painter.setBrush(face);
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    painter.drawRoundedRect(key, kRadius, kRadius);
    painter.setPen(Qt::black);
    painter.drawText(key, Qt::AlignCenter, QString(label));
}

}  // namespace

uint16_t KeyFromPoint(int x, int y) { return kKeyCodes[GridIndex(y) * kColumns + GridIndex(x)]; }

CKeypadDlg::CKeypadDlg(IoState& io, QWidget* parent) : QDialog(parent), io_(io) {
    setWindowTitle(QStringLiteral("Keypad"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const int side = 2 * kGridOrigin + kColumns * kCellSize;
    setFixedSize(side, side);
    // A key left down by a release elsewhere follows the pointer over the
    // keypad until the button comes up here again.
    setMouseTracking(true);
}

QRect CKeypadDlg::KeyRect(int row, int column) {
    const int margin = (kCellSize - kKeySize) / 2;
    return QRect(kGridOrigin + column * kCellSize + margin, kGridOrigin + row * kCellSize + margin, kKeySize, kKeySize);
}

void CKeypadDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont labelFont = font();
    labelFont.setPointSize(14);
    labelFont.setBold(true);
    painter.setFont(labelFont);
    const uint16_t held = buttonHeld_ ? io_.keyCode.load() : 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int index = row * kColumns + column;
            DrawKey(painter, KeyRect(row, column), QChar(kKeyLabels[index]), held == kKeyCodes[index]);
        }
    }
}

bool CKeypadDlg::OverWindow(const QMouseEvent& event) const { return rect().contains(event.position().toPoint()); }

void CKeypadDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    buttonHeld_ = true;
    // The code goes first: an IRQ routine that answers the request at once
    // must already read the key that raised it.
    io_.keyCode.store(KeyFromPoint(at.x(), at.y()));
    io_.irqPending.store(true);
    update();
}

void CKeypadDlg::mouseReleaseEvent(QMouseEvent* event) {
    // A release away from the keypad goes unheard: the key stays down until
    // the button comes up over the keypad again.
    if (event->button() != Qt::LeftButton || !OverWindow(*event)) return;
    buttonHeld_ = false;
    io_.keyCode.store(0);
    io_.irqPending.store(true);
    update();
}

void CKeypadDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!buttonHeld_ || !OverWindow(*event)) return;
    const QPoint at = event->position().toPoint();
    const uint16_t code = KeyFromPoint(at.x(), at.y());
    if (code == io_.keyCode.load()) return;
    io_.keyCode.store(code);
    update();
}
