// The EVB's ports from outside: a lamp for each pin, lit while the pin is
// high, and for each pin the user may drive (an input of Port A, Port C or
// Port D, XIRQ, IRQ, STRA) a button held to drive the pin the other way from
// where it rests, or with "Latch" checked, clicked to leave it there. The
// levels reach the program between two instructions, as a pin file's do.
// Port E's pins follow the A/D panel's sliders; with the 74HC595 on the
// SPI, its eight outputs show as a port of their own.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <optional>

#include "core/evb_state.h"

class CWaveformPanel;
class Engine;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPaintEvent;
class QPushButton;
struct Machine;

// A round lamp; lit or dark.
class CPortLamp : public QWidget {
    Q_OBJECT

public:
    explicit CPortLamp(QWidget* parent = nullptr);
    void SetLit(bool lit);
    bool lit() const { return lit_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

// The sections of the window, top to bottom.
enum class PanelPort : uint8_t { A, B, C, D, E, Sr595 };
inline constexpr int kPanelPortCount = 6;

class CPortsDlg : public QDialog {
    Q_OBJECT

public:
    // The most pins a section shows: Port C's eight and its two strobes.
    static constexpr int kMaxPins = 10;
    // The pins past a port's eight bits.
    static constexpr int kXirq = 8;  // in Port A
    static constexpr int kIrq = 9;   // in Port A
    static constexpr int kStra = 8;  // in Port C
    static constexpr int kStrb = 9;  // in Port C

    explicit CPortsDlg(Engine& engine, QWidget* parent = nullptr);

    // Called with the machine guard held.
    void Refresh();

    // Pin `pin` of a section: bit i is PXi, then the extra pins above. A pin
    // no one drives from outside has no button and no latch (nullptr).
    CPortLamp* lamp(PanelPort port, int pin) const { return Cell(port, pin).lamp; }
    QLabel* direction(PanelPort port, int pin) const { return Cell(port, pin).direction; }
    QPushButton* button(PanelPort port, int pin) const { return Cell(port, pin).button; }
    QCheckBox* latch(PanelPort port, int pin) const { return Cell(port, pin).latch; }
    int pinCount(PanelPort port) const { return sections_[size_t(port)].count; }
    QGroupBox* section(PanelPort port) const { return sections_[size_t(port)].box; }
    // "Pins: $xx", the levels of the port's eight bits.
    QLabel* portValue(PanelPort port) const { return sections_[size_t(port)].value; }
    QLabel* boardNote() const { return note_; }
    CWaveformPanel* waveforms() const { return waveforms_; }

private:
    struct PinCell {
        CPortLamp* lamp = nullptr;
        QLabel* direction = nullptr;
        QPushButton* button = nullptr;
        QCheckBox* latch = nullptr;
        std::optional<BoardPin> pin;  // what the button drives
        bool restHigh = false;        // the level while the button is up
    };
    struct Section {
        QGroupBox* box = nullptr;
        QLabel* value = nullptr;
        int count = 0;
        std::array<PinCell, kMaxPins> cells;
    };
    // What Refresh shows of one pin.
    struct PinView {
        bool level = false;
        bool drivable = false;
        QString direction;  // "in", "out" or the function that holds the pin
        QString function;   // the tooltip for a pin a device holds
    };

    const PinCell& Cell(PanelPort port, int pin) const { return sections_[size_t(port)].cells[size_t(pin)]; }
    PinCell& Cell(PanelPort port, int pin) { return sections_[size_t(port)].cells[size_t(pin)]; }
    void BuildSection(PanelPort port, QWidget* parent);
    static PinView ViewOf(const Machine& m, PanelPort port, int pin);
    static uint8_t PortByte(const Machine& m, PanelPort port);

    void OnLatchChanged(PinCell& cell, bool latched);
    // Drives the pin from its button's state: down or checked is the other
    // way from the rest level.
    void DriveFromButton(const PinCell& cell);

    Engine& engine_;
    QLabel* note_;
    std::array<Section, kPanelPortCount> sections_;
    CWaveformPanel* waveforms_;
};
