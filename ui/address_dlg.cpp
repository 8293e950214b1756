#include "ui/address_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "run/points.h"
#include "ui/fixed_font.h"

CAddressDlg::CAddressDlg(int initial, MessageHost& boxes, QWidget* parent)
    : QDialog(parent), boxes_(boxes), initial_(uint16_t(initial)), address_(kAddressDlgCancel) {
    setWindowTitle("Select Address");
    setFont(ReadableCourierFont(10));

    edit_ = new QLineEdit(this);
    edit_->setMaxLength(4);
    edit_->setText(QString::fromStdString(AddressText(initial_)));
    // Wide enough for four digits and the cursor, whatever the face.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDD")) + 12);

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

int CAddressDlg::Ask(QWidget* parent, int initial, MessageHost& boxes) {
    CAddressDlg dlg(initial, boxes, parent);
    dlg.exec();
    return dlg.address();
}

void CAddressDlg::accept() {
    const auto address = ParseAddressText(edit_->text().toStdString(), initial_);
    if (!address) {
        // A sign or a number past $FFFF is no address; let the user try again
        // rather than hand the caller something it would have to reduce.
        boxes_.ShowMessageBox(InvalidAddressBox());
        edit_->setFocus();
        edit_->selectAll();
        return;
    }
    address_ = *address;
    QDialog::accept();
}

void CAddressDlg::reject() {
    address_ = kAddressDlgCancel;
    QDialog::reject();
}
