#include "ui/adc_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "board/board.h"
#include "run/engine.h"

CAdcDlg::CAdcDlg(Engine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("A/D Inputs"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(
        QStringLiteral("The A/D converter is the EVB's: choose the EVB board in Setup > Hardware, then reset."), this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The widest reading, so the column does not jump as a slider moves.
    const int readingWidth = fontMetrics().horizontalAdvance(ReadingText(255)) + 8;
    for (int channel = 0; channel < kChannels; ++channel) {
        Row& row = rows_[size_t(channel)];
        row.slider = new QSlider(Qt::Horizontal, this);
        row.slider->setRange(0, 255);
        row.slider->setPageStep(16);
        row.slider->setMinimumWidth(256);
        row.slider->setToolTip(QStringLiteral("PE%1 from 0 V (VRL) to 5 V (VRH)").arg(channel));
        row.reading = new QLabel(ReadingText(0), this);
        row.reading->setMinimumWidth(readingWidth);
        row.reading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(new QLabel(QStringLiteral("PE%1").arg(channel), this), channel, 0);
        grid->addWidget(row.slider, channel, 1);
        grid->addWidget(row.reading, channel, 2);
        connect(row.slider, &QSlider::valueChanged, this, [this, channel](int value) { OnMoved(channel, value); });
    }
    layout->addStretch();
}

QString CAdcDlg::ReadingText(uint8_t value) {
    // As the converter maps it: 0 is VRL, 255 is VRH.
    return QStringLiteral("%1 = %2 V").arg(value).arg(value * 5.0 / 255.0, 0, 'f', 2);
}

void CAdcDlg::Refresh() {
    const Machine& m = engine_.machine();
    const bool evb = m.board == BoardKind::Evb;
    note_->setVisible(!evb);
    for (int channel = 0; channel < kChannels; ++channel) {
        Row& row = rows_[size_t(channel)];
        row.slider->setEnabled(evb);
        // A slider the user is dragging is where the user holds it.
        if (row.slider->isSliderDown()) continue;
        const uint8_t value = m.evb.analogInputs[channel];
        const QSignalBlocker quiet(row.slider);
        row.slider->setValue(value);
        row.reading->setText(ReadingText(value));
    }
}

void CAdcDlg::OnMoved(int channel, int value) {
    rows_[size_t(channel)].reading->setText(ReadingText(uint8_t(value)));
    MachineGuard guard(engine_);
    Machine& m = engine_.machine();
    // The level a Reset starts from too: the knob stays where it was turned.
    m.hardware.adcInputs[channel] = uint8_t(value);
    SetAnalogInput(m, channel, uint8_t(value));
}
