#include "ui/lcd_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "board/board.h"
#include "core/machine.h"
#include "run/evaluate.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kFontPoints = 13;
constexpr int kGlassMargin = 10;  // glass around the character cells
constexpr int kCellGap = 2;       // dark seam between two character cells

// A yellow-green reflective panel: unlit cells a shade darker than the
// glass, lit segments nearly black.
const QColor kGlass(0xA8, 0xC0, 0x3C);
const QColor kGlassEdge(0x7E, 0x94, 0x24);
const QColor kUnlitCell(0x9C, 0xB4, 0x34);
const QColor kInk(0x1C, 0x26, 0x0A);
const QColor kBezel(0x26, 0x28, 0x2A);

QFont PanelFont() {
    QFont font = CourierFont(kFontPoints);
    font.setBold(true);
    return font;
}

}  // namespace

std::string LcdPanelText(const Machine& m) { return LcdText(m, "\r\n"); }

CLcdPanel::CLcdPanel(QWidget* parent) : QWidget(parent) {
    setFont(PanelFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CLcdPanel::SetPanelText(const QString& text) {
    text_ = text;
    update();
}

QSize CLcdPanel::CellSize() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QLatin1Char('M')) + kCellGap, metrics.height() + kCellGap);
}

QSize CLcdPanel::sizeHint() const {
    const QSize cell = CellSize();
    return QSize(kLcdColumns * cell.width(), kLcdLines * cell.height()) + QSize(2 * kGlassMargin, 2 * kGlassMargin);
}

void CLcdPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glass = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(kGlassEdge, 1));
    painter.setBrush(kGlass);
    painter.drawRoundedRect(glass, 3, 3);

    const QSize cell = CellSize();
    const QStringList lines = text_.split(QStringLiteral("\r\n"));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int line = 0; line < kLcdLines; ++line) {
        for (int column = 0; column < kLcdColumns; ++column) {
            const QRect box(kGlassMargin + column * cell.width(), kGlassMargin + line * cell.height(),
                            cell.width() - kCellGap, cell.height() - kCellGap);
            painter.fillRect(box, kUnlitCell);
            if (line < lines.size() && column < lines[line].size() && lines[line][column] != QLatin1Char(' ')) {
                painter.setPen(kInk);
                painter.drawText(box, Qt::AlignCenter, QString(lines[line][column]));
            }
        }
    }
}

CLcdDlg::CLcdDlg(Machine& m, QWidget* parent) : QDialog(parent), m_(m) {
    setWindowTitle(QStringLiteral("LCD"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The module's dark frame around the glass.
    QPalette frame = palette();
    frame.setColor(QPalette::Window, kBezel);
    setPalette(frame);
    setAutoFillBackground(true);

    panel_ = new CLcdPanel;
    panel_->setObjectName(QStringLiteral("lcdText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(panel_);
    // Below the glass, lit while the buzzer sounds; its room stays when it
    // is dark, so the window never changes size.
    buzzer_ = new QLabel(QString::fromUtf8("\u266a BUZZER"));
    buzzer_->setObjectName(QStringLiteral("buzzerIndicator"));
    QPalette lit = buzzer_->palette();
    lit.setColor(QPalette::WindowText, QColor(255, 176, 32));
    buzzer_->setPalette(lit);
    QFont bold = buzzer_->font();
    bold.setBold(true);
    buzzer_->setFont(bold);
    QSizePolicy keepRoom = buzzer_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    buzzer_->setSizePolicy(keepRoom);
    buzzer_->hide();
    layout->addWidget(buzzer_, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CLcdDlg::ShowBuzzer(bool sounding) { buzzer_->setVisible(sounding); }

void CLcdDlg::RenderLcd() {
    // Cleared before the RAM is read: a write landing while the panel is
    // drawn sets it again, and the next refresh shows that write.
    if (!m_.io.lcdDirty.exchange(false)) return;
    panel_->SetPanelText(QString::fromLatin1(LcdPanelText(m_)));
}
