// Select Address: the small prompt that Set Breakpoint, Set Watchpoint, Call
// Subroutine and the memory windows share.
#pragma once

#include <QDialog>

#include "run/message_host.h"

class QLineEdit;

class CAddressDlg : public QDialog {
    Q_OBJECT

public:
    CAddressDlg(int initial, MessageHost& boxes, QWidget* parent = nullptr);

    // Runs the prompt modally: the address typed, the initial one when the
    // text holds no number, or kAddressDlgCancel.
    static int Ask(QWidget* parent, int initial, MessageHost& boxes);

    // What the dialog ended with; kAddressDlgCancel until OK succeeds.
    int address() const { return address_; }
    QLineEdit* edit() const { return edit_; }

    void accept() override;
    void reject() override;

private:
    MessageHost& boxes_;
    uint16_t initial_;
    int address_;
    QLineEdit* edit_;
};
