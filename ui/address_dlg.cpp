#include "ui/address_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "debuginfo/debug_info.h"
#include "ui/fixed_font.h"

namespace {

bool HasNames(const DebugInfo* names) { return names != nullptr && !names->Symbols().empty(); }

QString FieldHint(const DebugInfo* names, AddressUse use) {
    if (!HasNames(names)) return QStringLiteral("One to four hexadecimal digits, 0 to ffff");
    if (use == AddressUse::Breakpoint) return QStringLiteral("Hexadecimal digits, a name, NAME+N or FILE:LINE");
    return QStringLiteral("Hexadecimal digits, a name or NAME+N");
}

}  // namespace

MessageBoxText AddressRefusedBox(const std::string& text, const std::string& reason, const DebugInfo* names,
                                 AddressUse use) {
    std::string first;
    if (text.empty()) {
        first = "No address given.";
    } else if (names == nullptr || (names->Symbols().empty() && !names->HasLines())) {
        // Without names every refusal is the same: the text is no number.
        first = "'" + text + "' is not an address.";
    } else {
        first = reason + ".";
        first[0] = char(std::toupper(static_cast<unsigned char>(first[0])));
    }
    return {first + "\n" + FieldHint(names, use).toStdString() + ".", "Error", BoxIcon::Error};
}

CAddressDlg::CAddressDlg(int initial, MessageHost& boxes, QWidget* parent, const DebugInfo* names, AddressUse use)
    : QDialog(parent), boxes_(boxes), names_(names), use_(use) {
    setWindowTitle("Select Address");
    setFont(ReadableCourierFont(10));

    edit_ = new QLineEdit(this);
    // No four-character limit: a name is longer, and a fifth digit cut off
    // silently would give an address the user never typed.
    edit_->setText(QString::fromStdString(AddressText(uint16_t(initial))));
    edit_->setToolTip(FieldHint(names_, use_));
    edit_->setPlaceholderText(FieldHint(names_, use_));
    // Wide enough for a label or a short FILE:LINE, whatever the face.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QString(HasNames(names_) ? 24 : 6, 'D')) + 12);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddressDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddressDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    edit_->setFocus();
    edit_->selectAll();
}

std::vector<uint16_t> CAddressDlg::AskAll(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names,
                                          AddressUse use) {
    CAddressDlg dlg(initial, boxes, parent, names, use);
    dlg.exec();
    return dlg.addresses();
}

int CAddressDlg::Ask(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names) {
    CAddressDlg dlg(initial, boxes, parent, names);
    dlg.exec();
    return dlg.address();
}

void CAddressDlg::accept() {
    const std::string text = edit_->text().trimmed().toStdString();
    AddressReading reading = ReadProgramAddress(text, names_, use_);
    if (reading.addresses.empty()) {
        // Nothing is handed out: the caller changes nothing, and the user
        // corrects the text in the still-open dialog.
        boxes_.ShowMessageBox(AddressRefusedBox(text, reading.error, names_, use_));
        edit_->setFocus();
        edit_->selectAll();
        return;
    }
    addresses_ = std::move(reading.addresses);
    QDialog::accept();
}

void CAddressDlg::reject() {
    addresses_.clear();
    QDialog::reject();
}
