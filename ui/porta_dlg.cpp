#include "ui/porta_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "board/board.h"
#include "run/engine.h"
#include "ui/waveform_panel.h"

CPortLamp::CPortLamp(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void CPortLamp::SetLit(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    update();
}

void CPortLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bulb = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // A lit lamp glows from its centre; a dark one is a dull red glass.
    QRadialGradient glass(bulb.center(), bulb.width() / 2);
    glass.setColorAt(0, lit_ ? QColor(0xFF, 0xE0, 0xD0) : QColor(0x80, 0x30, 0x30));
    glass.setColorAt(1, lit_ ? QColor(0xF0, 0x20, 0x10) : QColor(0x50, 0x10, 0x10));
    painter.setBrush(glass);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    painter.drawEllipse(bulb);
}

CPortADlg::CPortADlg(Engine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Port A"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    note_ =
        new QLabel(QStringLiteral("Port A is the EVB's: choose the EVB board in Setup > Hardware, then reset."), this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    value_ = new QLabel(this);
    layout->addWidget(value_);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // PA7 at the top, as the port's bits read from left to right; XIRQ last.
    for (int pin = kPinCount - 1; pin >= 0; --pin) {
        const int line = pin == kXirq ? kPinCount - 1 : kPinCount - 2 - pin;
        const QString name = pin == kXirq ? QStringLiteral("XIRQ") : QStringLiteral("PA%1").arg(pin);
        Row& row = rows_[size_t(pin)];
        row.lamp = new CPortLamp(this);
        row.direction = new QLabel(this);
        const bool rest = RestLevel(pin);
        row.button = new QPushButton(rest ? QStringLiteral("Low") : QStringLiteral("High"), this);
        row.button->setToolTip(QStringLiteral("Hold to drive %1 %2; with Latch, click to leave it so")
                                   .arg(name, rest ? QStringLiteral("low") : QStringLiteral("high")));
        row.latch = new QCheckBox(QStringLiteral("Latch"), this);
        grid->addWidget(new QLabel(name, this), line, 0);
        grid->addWidget(row.lamp, line, 1);
        grid->addWidget(row.direction, line, 2);
        grid->addWidget(row.button, line, 3);
        grid->addWidget(row.latch, line, 4);
        connect(row.button, &QPushButton::pressed, this, [this, pin] { DriveFromButton(pin); });
        connect(row.button, &QPushButton::released, this, [this, pin] { DriveFromButton(pin); });
        connect(row.button, &QPushButton::toggled, this, [this, pin] { DriveFromButton(pin); });
        connect(row.latch, &QCheckBox::toggled, this, [this, pin](bool latched) { OnLatchChanged(pin, latched); });
    }
    // The pins over the last second, under their lamps; it takes the room a resize gives.
    waveforms_ = new CWaveformPanel(engine_, this);
    layout->addWidget(waveforms_, 1);
}

void CPortADlg::Refresh() {
    const Machine& m = engine_.machine();
    const bool evb = m.board == BoardKind::Evb;
    note_->setVisible(!evb);
    const uint8_t levels = PortAPinLevels(m);
    const uint8_t outputs = PortAOutputMask(m);
    value_->setText(evb ? QStringLiteral("Pins: $%1").arg(QString::number(levels, 16).toUpper().rightJustified(2, '0'))
                        : QString());
    for (int pin = 0; pin < kPinCount; ++pin) {
        Row& row = rows_[size_t(pin)];
        const bool output = pin != kXirq && (outputs & (1u << pin)) != 0;
        const bool level = pin == kXirq ? m.evb.xirqPin : (levels & (1u << pin)) != 0;
        row.lamp->SetLit(evb && level);
        row.direction->setText(output ? QStringLiteral("out") : QStringLiteral("in"));
        const bool drivable = evb && !output;
        row.button->setEnabled(drivable);
        row.latch->setEnabled(drivable);
        // A latched button shows where the pin is, even when going back or a
        // recalled state has moved it since the click.
        if (drivable && row.button->isCheckable() && !row.button->isDown()) {
            const QSignalBlocker quiet(row.button);
            row.button->setChecked(level != RestLevel(pin));
        }
    }
    waveforms_->Refresh();
}

void CPortADlg::OnLatchChanged(int pin, bool latched) {
    QPushButton* button = rows_[size_t(pin)].button;
    if (latched) {
        button->setCheckable(true);
        return;
    }
    // Letting go of the latch lets go of the pin.
    button->setChecked(false);
    button->setCheckable(false);
}

void CPortADlg::DriveFromButton(int pin) {
    const QPushButton* button = rows_[size_t(pin)].button;
    const bool away = button->isDown() || button->isChecked();
    MachineGuard guard(engine_);
    SetBoardPin(engine_.machine(), PinOf(pin), away != RestLevel(pin));
    Refresh();
}
