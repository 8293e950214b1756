// Setup, Hardware: timer periods, the keypad's IRQ wiring and real-time
// pacing. Whatever way the dialog closes, its fields go to the machine and
// to the settings store.
#pragma once

#include <QDialog>
#include <cstdint>

#include "core/evb_state.h"
#include "run/message_host.h"

class Engine;
class QCheckBox;
class QComboBox;
class QLineEdit;
class SettingsStore;

// The box for a number field that holds no number or one out of its range,
// worded the way desktop dialogs have always asked for an integer.
MessageBoxText IntegerRangeBox(uint32_t min, uint32_t max);

// Reads a decimal field into value. When the text is no number in min..max
// it shows the range box, puts the focus on the field and gives false,
// leaving value alone. Shared by Hardware Setup and Protections.
bool TakeRangeField(QLineEdit* edit, uint32_t min, uint32_t max, MessageHost& boxes, uint32_t& value);

// A read-only field looks it, so the user sees why typing does nothing.
void SetFieldReadOnly(QLineEdit* edit, bool readOnly);

class CHardwareDlg : public QDialog {
    Q_OBJECT

public:
    CHardwareDlg(Engine& engine, SettingsStore& store, MessageHost& boxes, QWidget* parent = nullptr);

    QLineEdit* copRateEdit() const { return copRate_; }
    QCheckBox* copEnabledBox() const { return copEnabled_; }
    QLineEdit* sciRateEdit() const { return sciRate_; }
    QLineEdit* rtiRateEdit() const { return rtiRate_; }
    QCheckBox* keypadIrqBox() const { return keypadIrq_; }
    QCheckBox* syncOnBox() const { return syncOn_; }
    QLineEdit* kHzEdit() const { return kHz_; }
    // The board the next power-on or Reset brings up, and the EVB's CONFIG.
    QComboBox* boardBox() const { return board_; }
    QComboBox* spiDeviceBox() const { return spiDevice_; }
    QLineEdit* configEdit() const { return config_; }

    // Set: closes only when every field is valid.
    void accept() override;
    // Set, Escape and the close box all end here.
    void done(int result) override;

private:
    struct Fields {
        uint32_t copRate = 0;
        bool copEnabled = false;
        uint32_t sciRate = 0;
        uint32_t rtiRate = 0;
        bool keypadIrq = false;
        bool syncOn = false;
        uint32_t kHz = 0;
        BoardKind board = BoardKind::Teach;
        SpiDevice spiDevice = SpiDevice::Loopback;
        uint8_t config = 0x0F;
    };

    // All fields from the controls, or none of them: a value the range check
    // refused must not reach the machine when the dialog is closed later.
    bool TakeFields();
    void ShowFields();
    void ApplyFields();

    Engine& engine_;
    SettingsStore& store_;
    MessageHost& boxes_;
    Fields fields_;
    QLineEdit* copRate_;
    QCheckBox* copEnabled_;
    QLineEdit* sciRate_;
    QLineEdit* rtiRate_;
    QCheckBox* keypadIrq_;
    QCheckBox* syncOn_;
    QLineEdit* kHz_;
    QComboBox* board_;
    QComboBox* spiDevice_;
    QLineEdit* config_;
};
