// The EVB's Port A from outside: a lamp for each pin, lit while the pin is
// high, and for the input pins (PA2-PA0, PA7 while it is one, and XIRQ) a
// button the user holds to drive the pin the other way, or with "Latch"
// checked, clicks to leave it there. The levels reach the program between
// two instructions, as a pin file's do.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>

#include "core/evb_state.h"

class CWaveformPanel;
class Engine;
class QCheckBox;
class QLabel;
class QPaintEvent;
class QPushButton;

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

class CPortADlg : public QDialog {
    Q_OBJECT

public:
    // PA0-PA7, then XIRQ.
    static constexpr int kPinCount = 9;
    static constexpr int kXirq = 8;

    explicit CPortADlg(Engine& engine, QWidget* parent = nullptr);

    // Called with the machine guard held.
    void Refresh();

    CPortLamp* lamp(int pin) const { return rows_[size_t(pin)].lamp; }
    QPushButton* button(int pin) const { return rows_[size_t(pin)].button; }
    QCheckBox* latch(int pin) const { return rows_[size_t(pin)].latch; }
    QLabel* boardNote() const { return note_; }
    QLabel* portValue() const { return value_; }
    CWaveformPanel* waveforms() const { return waveforms_; }

private:
    struct Row {
        CPortLamp* lamp = nullptr;
        QLabel* direction = nullptr;
        QPushButton* button = nullptr;
        QCheckBox* latch = nullptr;
    };
    // The level the pin rests at while its button is up: PA inputs low,
    // XIRQ high (not asserted).
    static bool RestLevel(int pin) { return pin == kXirq; }
    static BoardPin PinOf(int pin) { return pin == kXirq ? BoardPin::XIRQ : BoardPin(pin); }

    void OnLatchChanged(int pin, bool latched);
    // Drives the pin from its button's state: down or checked is the other
    // way from the rest level.
    void DriveFromButton(int pin);

    Engine& engine_;
    QLabel* note_;
    QLabel* value_;
    std::array<Row, kPinCount> rows_;
    CWaveformPanel* waveforms_;
};
