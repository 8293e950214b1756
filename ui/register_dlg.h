// The register window: the CPU's registers, its eight flags and the E-clock
// figures. Every field mirrors the register file and the user may change any
// register or flag in place: a flag at its click, a register when the user
// presses Enter in its field or leaves it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "run/engine.h"
#include "run/message_host.h"
#include "ui/debug_models.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The box that refuses a register entry: the text as the user left it.
MessageBoxText IllegalValueBox(const std::string& text);

// A register field's text as a value: one to digits hexadecimal digits,
// blanks around them allowed. Nothing else is a value: no sign, no prefix.
std::optional<uint16_t> RegisterFieldValue(std::string_view text, int digits);

class CRegisterDlg : public QDialog {
    Q_OBJECT

public:
    enum Register { kRegA, kRegB, kRegX, kRegY, kRegSP, kRegPC, kRegisterCount };
    enum Flag { kFlagS, kFlagX, kFlagH, kFlagI, kFlagN, kFlagZ, kFlagV, kFlagC, kFlagCount };

    // Shows the registers once it is built, so it takes the machine guard
    // itself: do not create it while holding one.
    CRegisterDlg(Engine& engine, MessageHost& boxes, QWidget* parent = nullptr);

    // Both are called with the machine guard already held. They only write
    // the display; nothing they put into a field is read back. A field the
    // user is typing into keeps the user's text.
    void Refresh();
    void ShowTicks();

    // The registers and flags that changed at the last stop, drawn in their
    // own colour until the next one.
    void ShowChanges(const RegisterChanges& changed);
    const RegisterChanges& changes() const { return changes_; }

    bool IsMaximizedWindow() const { return isMaximized(); }

    QLineEdit* registerField(int index) const { return fields_[size_t(index)]; }
    QCheckBox* flagBox(int index) const { return flags_[size_t(index)]; }
    QLabel* ticksText() const { return ticks_; }
    QLabel* loadText() const { return load_; }
    QPushButton* resetButton() const { return reset_; }

public slots:
    // Enter belongs to the field it is pressed in, never to the window.
    void accept() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRegisterTyped(int index);
    // Enter (fromEnter) or leaving the field: a valid text becomes the
    // register's value; anything else is refused and the value comes back.
    void CommitRegister(int index, bool fromEnter);
    // The register's value back in its field, as a refresh shows it.
    void RestoreRegister(int index);
    void ShowValidity(int index, bool valid);
    void OnFlagClicked(int index, bool ticked);
    void OnReset();
    // The field's palette: the changed colour when it changed.
    QPalette FieldPalette(int index) const;

    Engine& engine_;
    MessageHost& boxes_;
    std::array<QLineEdit*, kRegisterCount> fields_{};
    std::array<QCheckBox*, kFlagCount> flags_{};
    QLabel* ticks_ = nullptr;
    QLabel* load_ = nullptr;
    QPushButton* reset_ = nullptr;
    // The box of a refusal takes the focus away from the field; that is no
    // second edit.
    bool committing_ = false;
    RegisterChanges changes_;
};
