// Select Address: the small prompt that Set Breakpoint, Set Watchpoint, Call
// Subroutine and the memory windows share.
#pragma once

#include <QDialog>
#include <vector>

#include "run/message_host.h"
#include "run/points.h"
#include "run/program_address.h"

class DebugInfo;
class QLineEdit;

class CAddressDlg : public QDialog {
    Q_OBJECT

public:
    // The field takes hexadecimal digits and, with names, what
    // ReadProgramAddress reads for use; anything else is refused with a box
    // that quotes it, and the dialog stays open for a correction.
    CAddressDlg(int initial, MessageHost& boxes, QWidget* parent = nullptr, const DebugInfo* names = nullptr,
                AddressUse use = AddressUse::Address);

    // Runs the prompt modally: every address the text names (FILE:LINE may
    // name several), empty when cancelled.
    static std::vector<uint16_t> AskAll(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names,
                                        AddressUse use);
    // The same for one address, or kAddressDlgCancel.
    static int Ask(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names = nullptr);

    // What the dialog ended with: the first address, kAddressDlgCancel until
    // OK succeeds; and all of them.
    int address() const { return addresses_.empty() ? kAddressDlgCancel : addresses_.front(); }
    const std::vector<uint16_t>& addresses() const { return addresses_; }
    QLineEdit* edit() const { return edit_; }

    void accept() override;
    void reject() override;

private:
    MessageHost& boxes_;
    const DebugInfo* names_;
    AddressUse use_;
    std::vector<uint16_t> addresses_;
    QLineEdit* edit_;
};

// The refusal of a text that names no address: the text quoted, why, and
// what the field takes.
MessageBoxText AddressRefusedBox(const std::string& text, const std::string& reason, const DebugInfo* names,
                                 AddressUse use);
