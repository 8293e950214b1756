// The register window: the CPU's registers, its eight flags and the E-clock
// figures. Every field mirrors the register file and the user may change any
// register or flag in place, keystroke by keystroke.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "run/engine.h"
#include "run/message_host.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The box that refuses a register entry: the text as the user left it.
MessageBoxText IllegalValueBox(const std::string& text);

class CRegisterDlg : public QDialog {
    Q_OBJECT

public:
    enum Register { kRegA, kRegB, kRegX, kRegY, kRegSP, kRegPC, kRegisterCount };
    enum Flag { kFlagS, kFlagX, kFlagH, kFlagI, kFlagN, kFlagZ, kFlagV, kFlagC, kFlagCount };

    // Shows the registers once it is built, so it takes the machine guard
    // itself: do not create it while holding one.
    CRegisterDlg(Engine& engine, MessageHost& boxes, QWidget* parent = nullptr);

    // Both are called with the machine guard already held. They only write
    // the display; nothing they put into a field is read back.
    void Refresh();
    void ShowTicks();

    bool IsMaximizedWindow() const { return isMaximized(); }

    QLineEdit* registerField(int index) const { return fields_[size_t(index)]; }
    QCheckBox* flagBox(int index) const { return flags_[size_t(index)]; }
    QLabel* ticksText() const { return ticks_; }
    QLabel* loadText() const { return load_; }
    QPushButton* resetButton() const { return reset_; }

public slots:
    // Enter in a field must neither close the window nor commit anything:
    // every keystroke has been taken already.
    void accept() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnRegisterEdited(int index);
    void OnFlagClicked(int index, bool ticked);
    void OnReset();

    Engine& engine_;
    MessageHost& boxes_;
    std::array<QLineEdit*, kRegisterCount> fields_{};
    std::array<QCheckBox*, kFlagCount> flags_{};
    QLabel* ticks_ = nullptr;
    QLabel* load_ = nullptr;
    QPushButton* reset_ = nullptr;
};
