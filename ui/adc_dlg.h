// The EVB's analog inputs from outside: a slider per pin PE0-PE7, as a
// potentiometer between VRL (0 V) and VRH (5 V) would set it, showing the
// result the converter gives for it and the voltage. A move reaches the
// program between two instructions and stays through a Reset, as a knob
// does; going back or a recalled state moves the sliders to its own levels.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class Engine;
class QLabel;
class QSlider;

class CAdcDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kChannels = 8;

    explicit CAdcDlg(Engine& engine, QWidget* parent = nullptr);

    // Called with the machine guard held.
    void Refresh();

    QSlider* slider(int channel) const { return rows_[size_t(channel)].slider; }
    // "128 = 2.51 V": the 8-bit result and the voltage it stands for.
    QLabel* reading(int channel) const { return rows_[size_t(channel)].reading; }
    QLabel* boardNote() const { return note_; }

    static QString ReadingText(uint8_t value);

private:
    struct Row {
        QSlider* slider = nullptr;
        QLabel* reading = nullptr;
    };
    void OnMoved(int channel, int value);

    Engine& engine_;
    QLabel* note_;
    std::array<Row, kChannels> rows_;
};
