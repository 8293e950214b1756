#include "ui/ports_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "board/board.h"
#include "board/evb/evb.h"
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

namespace {

// PIOC's INVB: STRB is active high.
constexpr uint8_t kInvb = 0x01;

struct SectionShape {
    const char* title;
    const char* prefix;  // the pins' names: prefix and bit
    int bits;
};
constexpr std::array<SectionShape, kPanelPortCount> kSections = {{
    {"Port A", "PA", 8},
    {"Port B", "PB", 8},
    {"Port C", "PC", 8},
    {"Port D", "PD", 6},
    {"Port E", "PE", 8},
    {"74HC595 on the SPI", "Q", 8},
}};

QString Hex2(uint8_t value) { return QString::number(value, 16).toUpper().rightJustified(2, '0'); }

bool Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

}  // namespace

CPortsDlg::CPortsDlg(Engine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Ports"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(QStringLiteral("The ports are the EVB's: choose the EVB board in Setup > Hardware, then reset."),
                       this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    // The ports a user drives on the left, those that only show on the right,
    // so the window fits a laptop's screen.
    auto* columns = new QGridLayout;
    layout->addLayout(columns);
    constexpr PanelPort kLeft[] = {PanelPort::A, PanelPort::C, PanelPort::D};
    constexpr PanelPort kRight[] = {PanelPort::B, PanelPort::E, PanelPort::Sr595};
    for (int row = 0; row < 3; ++row) {
        for (const PanelPort port : {kLeft[row], kRight[row]}) {
            BuildSection(port, this);
            columns->addWidget(section(port), row, port == kLeft[row] ? 0 : 1);
        }
    }
    columns->setRowStretch(3, 1);
    // The pins over the last second, under their lamps; it takes the room a resize gives.
    waveforms_ = new CWaveformPanel(engine_, this);
    layout->addWidget(waveforms_, 1);
}

void CPortsDlg::BuildSection(PanelPort port, QWidget* parent) {
    const SectionShape& shape = kSections[size_t(port)];
    Section& section = sections_[size_t(port)];
    section.box = new QGroupBox(QString::fromLatin1(shape.title), parent);
    section.value = new QLabel(section.box);
    auto* column = new QVBoxLayout(section.box);
    column->addWidget(section.value);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    column->addStretch();

    section.count = shape.bits;
    std::array<QString, kMaxPins> names;
    for (int bit = 0; bit < shape.bits; ++bit) {
        names[size_t(bit)] = QStringLiteral("%1%2").arg(QLatin1String(shape.prefix)).arg(bit);
        PinCell& cell = section.cells[size_t(bit)];
        switch (port) {
            case PanelPort::A: cell.pin = BoardPin(int(BoardPin::PA0) + bit); break;
            case PanelPort::C: cell.pin = BoardPin(int(BoardPin::PC0) + bit); break;
            case PanelPort::D:
                cell.pin = BoardPin(int(BoardPin::PD0) + bit);
                cell.restHigh = true;  // the board's pull-ups
                break;
            default: break;
        }
    }
    if (port == PanelPort::A) {
        section.count = kIrq + 1;
        names[kXirq] = QStringLiteral("XIRQ");
        section.cells[kXirq].pin = BoardPin::XIRQ;
        section.cells[kXirq].restHigh = true;  // not asserted
        names[kIrq] = QStringLiteral("IRQ");
        section.cells[kIrq].pin = BoardPin::IRQ;
        section.cells[kIrq].restHigh = true;
    } else if (port == PanelPort::C) {
        section.count = kStrb + 1;
        names[kStra] = QStringLiteral("STRA");
        section.cells[kStra].pin = BoardPin::STRA;
        names[kStrb] = QStringLiteral("STRB");
    }

    // The port's bits read from left to right, PX7 first; the extra pins after.
    for (int pin = 0; pin < section.count; ++pin) {
        const int place = pin < shape.bits ? shape.bits - 1 - pin : pin;
        PinCell& cell = section.cells[size_t(pin)];
        auto* name = new QLabel(names[size_t(pin)], section.box);
        name->setAlignment(Qt::AlignCenter);
        cell.lamp = new CPortLamp(section.box);
        cell.direction = new QLabel(section.box);
        cell.direction->setAlignment(Qt::AlignCenter);
        // Room for the longest function name, so the row does not jump.
        cell.direction->setMinimumWidth(cell.direction->fontMetrics().horizontalAdvance(QStringLiteral("MISO")) + 4);
        grid->addWidget(name, 0, place, Qt::AlignCenter);
        grid->addWidget(cell.lamp, 1, place, Qt::AlignCenter);
        grid->addWidget(cell.direction, 2, place, Qt::AlignCenter);
        if (!cell.pin) continue;
        const bool rest = cell.restHigh;
        cell.button = new QPushButton(rest ? QStringLiteral("Low") : QStringLiteral("High"), section.box);
        cell.button->setMaximumWidth(cell.button->fontMetrics().horizontalAdvance(QStringLiteral("High")) + 24);
        cell.button->setToolTip(QStringLiteral("Hold to drive %1 %2; with Latch, click to leave it so")
                                    .arg(names[size_t(pin)], rest ? QStringLiteral("low") : QStringLiteral("high")));
        cell.latch = new QCheckBox(QStringLiteral("Latch"), section.box);
        grid->addWidget(cell.button, 3, place);
        grid->addWidget(cell.latch, 4, place);
        connect(cell.button, &QPushButton::pressed, this, [this, &cell] { DriveFromButton(cell); });
        connect(cell.button, &QPushButton::released, this, [this, &cell] { DriveFromButton(cell); });
        connect(cell.button, &QPushButton::toggled, this, [this, &cell] { DriveFromButton(cell); });
        connect(cell.latch, &QCheckBox::toggled, this, [this, &cell](bool latched) { OnLatchChanged(cell, latched); });
    }
}

uint8_t CPortsDlg::PortByte(const Machine& m, PanelPort port) {
    const PortLevels levels = BoardPortLevels(m);
    switch (port) {
        case PanelPort::A: return levels.a;
        case PanelPort::B: return levels.b;
        case PanelPort::C: return levels.c;
        case PanelPort::D: return levels.d;
        case PanelPort::E: return levels.e;
        case PanelPort::Sr595: return SpiShiftRegisterOutputs(m);
    }
    return 0;
}

CPortsDlg::PinView CPortsDlg::ViewOf(const Machine& m, PanelPort port, int pin) {
    const EvbState& s = m.evb;
    const uint8_t byte = PortByte(m, port);
    const auto plain = [&](uint8_t outputs) {
        const bool output = Bit(outputs, pin);
        return PinView{Bit(byte, pin), !output, output ? QStringLiteral("out") : QStringLiteral("in"), {}};
    };
    const auto held = [&](const char* function, const char* device) {
        return PinView{Bit(byte, pin), false, QString::fromLatin1(function),
                       QStringLiteral("%1: the %2's").arg(QLatin1String(function), QLatin1String(device))};
    };
    switch (port) {
        case PanelPort::A:
            if (pin == kXirq) return {s.xirqPin, true, QStringLiteral("in"), {}};
            if (pin == kIrq) return {s.irqPin, true, QStringLiteral("in"), {}};
            return plain(PortAOutputMask(m));
        case PanelPort::B:
        case PanelPort::Sr595: return plain(0xFF);
        case PanelPort::C:
            if (pin == kStra) return {s.straPin, true, QStringLiteral("in"), {}};
            if (pin == kStrb) {
                // Its two E clock pulse after a write to PORTB is over long
                // before the next refresh: the lamp shows where it rests.
                return {(s.regs[evb::PIOC] & kInvb) == 0, false, QStringLiteral("out"),
                        QStringLiteral("STRB pulses for two E clocks after each write to PORTB")};
            }
            return plain(s.regs[evb::DDRC]);
        case PanelPort::D: {
            const uint8_t sccr2 = s.regs[evb::SCCR2];
            if (pin == 0 && (sccr2 & evb::kRe)) return held("RxD", "SCI");
            if (pin == 1 && (sccr2 & evb::kTe)) return held("TxD", "SCI");
            const uint8_t ddrd = s.regs[evb::DDRD];
            if ((s.regs[evb::SPCR] & evb::kSpe) && pin >= 2) {
                static constexpr const char* kSpiPins[] = {"MISO", "MOSI", "SCK", "SS"};
                PinView view = held(kSpiPins[pin - 2], "SPI");
                // SS as an input is the master's mode-fault line, which the
                // user may well want to pull low.
                view.drivable = pin == 5 && !Bit(ddrd, 5);
                return view;
            }
            return plain(ddrd);
        }
        case PanelPort::E:
            return {Bit(byte, pin), false, QStringLiteral("in"),
                    QStringLiteral("PE%1 follows its slider in the A/D panel").arg(pin)};
    }
    return {};
}

void CPortsDlg::Refresh() {
    const Machine& m = engine_.machine();
    const bool evb = m.board == BoardKind::Evb;
    note_->setVisible(!evb);
    section(PanelPort::Sr595)->setVisible(evb && m.evb.spiDevice == SpiDevice::ShiftRegister595);
    for (int port = 0; port < kPanelPortCount; ++port) {
        Section& section = sections_[size_t(port)];
        section.value->setText(evb ? QStringLiteral("Pins: $%1").arg(Hex2(PortByte(m, PanelPort(port)))) : QString());
        for (int pin = 0; pin < section.count; ++pin) {
            PinCell& cell = section.cells[size_t(pin)];
            const PinView view = evb ? ViewOf(m, PanelPort(port), pin) : PinView{};
            cell.lamp->SetLit(view.level);
            cell.direction->setText(view.direction);
            cell.direction->setToolTip(view.function);
            if (!cell.button) continue;
            cell.button->setEnabled(view.drivable);
            cell.latch->setEnabled(view.drivable);
            // A latched button shows where the pin is, even when going back or a
            // recalled state has moved it since the click.
            if (view.drivable && cell.button->isCheckable() && !cell.button->isDown()) {
                const QSignalBlocker quiet(cell.button);
                cell.button->setChecked(view.level != cell.restHigh);
            }
        }
    }
    waveforms_->Refresh();
}

void CPortsDlg::OnLatchChanged(PinCell& cell, bool latched) {
    if (latched) {
        cell.button->setCheckable(true);
        return;
    }
    // Letting go of the latch lets go of the pin.
    cell.button->setChecked(false);
    cell.button->setCheckable(false);
}

void CPortsDlg::DriveFromButton(const PinCell& cell) {
    const bool away = cell.button->isDown() || cell.button->isChecked();
    MachineGuard guard(engine_);
    SetBoardPin(engine_.machine(), *cell.pin, away != cell.restHigh);
    Refresh();
}
