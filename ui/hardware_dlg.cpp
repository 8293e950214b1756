#include "ui/hardware_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "run/engine.h"
#include "run/settings.h"

namespace {

QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Room for the largest rate, 5000000, with a digit to spare.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    return edit;
}

QGroupBox* Group(const char* title, QLayout* content, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setLayout(content);
    return group;
}

}  // namespace

MessageBoxText IntegerRangeBox(uint32_t min, uint32_t max) {
    return {"Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".", "Zentrel",
            BoxIcon::Error};
}

bool TakeRangeField(QLineEdit* edit, uint32_t min, uint32_t max, MessageHost& boxes, uint32_t& value) {
    // Blanks around the digits are forgiven; a sign, a fraction or trailing
    // words make it no number at all.
    const QString text = edit->text().trimmed();
    bool digitsOnly = !text.isEmpty();
    for (QChar c : text) digitsOnly = digitsOnly && c.isDigit() && c.unicode() < 0x80;
    bool ok = false;
    const qulonglong number = digitsOnly ? text.toULongLong(&ok) : 0;
    if (!ok || number < min || number > max) {
        boxes.ShowMessageBox(IntegerRangeBox(min, max));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = uint32_t(number);
    return true;
}

void SetFieldReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    if (readOnly) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    } else {
        edit->setPalette(QPalette());
    }
}

CHardwareDlg::CHardwareDlg(Engine& engine, SettingsStore& store, MessageHost& boxes, QWidget* parent)
    : QDialog(parent), engine_(engine), store_(store), boxes_(boxes) {
    setWindowTitle("Hardware Setup");

    copRate_ = NumberEdit(this);
    copEnabled_ = new QCheckBox("Enable COP", this);
    sciRate_ = NumberEdit(this);
    rtiRate_ = NumberEdit(this);
    keypadIrq_ = new QCheckBox("Keypad", this);
    syncOn_ = new QCheckBox("ON", this);
    kHz_ = NumberEdit(this);
    board_ = new QComboBox(this);
    board_->addItem("Teaching board");
    board_->addItem("M68HC11 EVB");
    spiDevice_ = new QComboBox(this);
    spiDevice_->addItem("Loop-back (MOSI to MISO)");
    spiDevice_->addItem("74HC595 shift register");
    config_ = NumberEdit(this);

    auto* cop = new QFormLayout;
    cop->addRow("Rate / Eclk =", copRate_);
    cop->addRow(copEnabled_);
    auto* sci = new QFormLayout;
    sci->addRow("Eclk per Char =", sciRate_);
    auto* rti = new QFormLayout;
    rti->addRow("Rate / Eclk =", rtiRate_);
    auto* irq = new QVBoxLayout;
    irq->addWidget(keypadIrq_);
    auto* sync = new QFormLayout;
    sync->addRow(syncOn_);
    sync->addRow("Eclk / kHz=", kHz_);

    // All three take effect at the next power-on or Reset, as on the chip,
    // where CONFIG is an EEPROM cell read at reset; the SPI device is the
    // EVB's wiring, changed with the power off.
    auto* board = new QFormLayout;
    board->addRow("Board:", board_);
    board->addRow("EVB SPI device:", spiDevice_);
    board->addRow("EVB CONFIG ($103F) =", config_);

    auto* groups = new QVBoxLayout;
    groups->addWidget(Group("Board (at the next Reset)", board, this));
    groups->addWidget(Group("COP Watchdog", cop, this));
    groups->addWidget(Group(" SCI: Serial COM Interface", sci, this));
    groups->addWidget(Group("RTI: Real Time Interrupt", rti, this));
    groups->addWidget(Group("IRQ: Interrupt source", irq, this));
    groups->addWidget(Group("Real World Sync", sync, this));

    auto* set = new QPushButton("Set", this);
    set->setDefault(true);
    connect(set, &QPushButton::clicked, this, &CHardwareDlg::accept);

    auto* layout = new QGridLayout(this);
    layout->addLayout(groups, 0, 0, 2, 1);
    layout->addWidget(set, 0, 1, Qt::AlignTop);
    layout->setRowStretch(1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked, not toggled: only the user's click takes the fields, never
    // the filling below.
    connect(copEnabled_, &QCheckBox::clicked, this, [this] {
        TakeFields();
        SetFieldReadOnly(copRate_, !copEnabled_->isChecked());
    });
    connect(syncOn_, &QCheckBox::clicked, this, [this] {
        TakeFields();
        SetFieldReadOnly(kHz_, !syncOn_->isChecked());
    });

    {
        MachineGuard guard(engine_);
        const HardwareSettings& hardware = engine_.machine().hardware;
        fields_.copRate = hardware.COPrate;
        fields_.copEnabled = hardware.COPrate != 0;
        fields_.sciRate = uint32_t(hardware.SCIrate);
        fields_.rtiRate = hardware.RTIrate;
        fields_.keypadIrq = hardware.INTsource;
        fields_.kHz = hardware.EClock.load();
        fields_.syncOn = fields_.kHz != 0;
        fields_.board = hardware.board;
        fields_.spiDevice = hardware.spiDevice;
        fields_.config = hardware.CONFIG;
    }
    ShowFields();
    SetFieldReadOnly(kHz_, !fields_.syncOn);
    SetFieldReadOnly(copRate_, !fields_.copEnabled);
}

void CHardwareDlg::ShowFields() {
    copRate_->setText(QString::number(fields_.copRate));
    copEnabled_->setChecked(fields_.copEnabled);
    sciRate_->setText(QString::number(fields_.sciRate));
    rtiRate_->setText(QString::number(fields_.rtiRate));
    keypadIrq_->setChecked(fields_.keypadIrq);
    syncOn_->setChecked(fields_.syncOn);
    kHz_->setText(QString::number(fields_.kHz));
    board_->setCurrentIndex(fields_.board == BoardKind::Evb ? 1 : 0);
    spiDevice_->setCurrentIndex(fields_.spiDevice == SpiDevice::ShiftRegister595 ? 1 : 0);
    config_->setText(QString("%1").arg(fields_.config, 2, 16, QChar('0')));
}

bool CHardwareDlg::TakeFields() {
    Fields taken;
    if (!TakeRangeField(copRate_, kCopRateRange.min, kCopRateRange.max, boxes_, taken.copRate)) return false;
    taken.copEnabled = copEnabled_->isChecked();
    if (!TakeRangeField(sciRate_, kSciRateRange.min, kSciRateRange.max, boxes_, taken.sciRate)) return false;
    if (!TakeRangeField(rtiRate_, kRtiRateRange.min, kRtiRateRange.max, boxes_, taken.rtiRate)) return false;
    taken.keypadIrq = keypadIrq_->isChecked();
    taken.syncOn = syncOn_->isChecked();
    if (!TakeRangeField(kHz_, kEClockRange.min, kEClockRange.max, boxes_, taken.kHz)) return false;
    taken.board = board_->currentIndex() == 1 ? BoardKind::Evb : BoardKind::Teach;
    taken.spiDevice = spiDevice_->currentIndex() == 1 ? SpiDevice::ShiftRegister595 : SpiDevice::Loopback;
    bool ok = false;
    const QString config = config_->text().trimmed();
    const uint32_t value = config.toUInt(&ok, 16);
    if (!ok || value > 0xFF || config.startsWith('+') || config.startsWith('-')) {
        boxes_.ShowMessageBox({"Please enter a hexadecimal byte between 00 and ff.", "Zentrel", BoxIcon::Error});
        config_->setFocus();
        config_->selectAll();
        return false;
    }
    taken.config = uint8_t(value);
    fields_ = taken;
    return true;
}

void CHardwareDlg::accept() {
    if (TakeFields()) QDialog::accept();
}

void CHardwareDlg::done(int result) {
    ApplyFields();
    QDialog::done(result);
}

void CHardwareDlg::ApplyFields() {
    // The worker may be running; it sees the new rates at its next
    // instruction, and the counters under way are left as they are.
    MachineGuard guard(engine_);
    HardwareSettings& hardware = engine_.machine().hardware;
    hardware.COPrate = fields_.copEnabled ? fields_.copRate : 0;
    hardware.INTsource = fields_.keypadIrq;
    hardware.EClock = fields_.syncOn ? fields_.kHz : 0;
    hardware.SCIrate = int32_t(fields_.sciRate);
    hardware.RTIrate = fields_.rtiRate;
    hardware.board = fields_.board;
    hardware.spiDevice = fields_.spiDevice;
    hardware.CONFIG = fields_.config;
    WriteHardwareSettings(store_, hardware);
    WriteBoardSetting(store_, hardware.board);
    WriteSpiDeviceSetting(store_, hardware.spiDevice);
}
