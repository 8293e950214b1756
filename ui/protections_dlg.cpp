#include "ui/protections_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "run/engine.h"
#include "run/settings.h"
#include "ui/hardware_dlg.h"

namespace {

constexpr uint32_t kNoAccessBytesMax = 255;

}  // namespace

CProtectionsDlg::CProtectionsDlg(Engine& engine, SettingsStore& store, MessageHost& boxes, QWidget* parent)
    : QDialog(parent), engine_(engine), store_(store), boxes_(boxes) {
    setWindowTitle("Protections");

    auto* set = new QPushButton("Set", this);
    set->setDefault(true);
    connect(set, &QPushButton::clicked, this, &CProtectionsDlg::accept);
    stackPull_ = new QCheckBox("Stack pull uninitializes Memory", this);
    uninitializedRead_ = new QCheckBox("Report reading uninitialized RAM", this);
    codeFetch_ = new QCheckBox("Report code fetch from RAM", this);
    unsupportedIo_ = new QCheckBox("Report access of unsupported IO", this);
    romWrite_ = new QCheckBox("Report writing to ROM", this);
    noAccess_ = new QLineEdit(this);
    noAccess_->setAlignment(Qt::AlignCenter);
    noAccess_->setMinimumWidth(noAccess_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);

    auto* bytes = new QHBoxLayout;
    bytes->addWidget(new QLabel("Noaccess address 0 # Bytes:", this));
    bytes->addWidget(noAccess_);
    bytes->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(set, 0, Qt::AlignHCenter);
    layout->addWidget(stackPull_);
    layout->addWidget(uninitializedRead_);
    layout->addWidget(codeFetch_);
    layout->addWidget(unsupportedIo_);
    layout->addWidget(romWrite_);
    layout->addLayout(bytes);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    {
        MachineGuard guard(engine_);
        const ProtectionOptions& options = engine_.machine().protections;
        fields_.noAccessBytes = uint32_t(options.noAccessBytes);
        fields_.reportUninitializedRead = options.reportUninitializedRead;
        fields_.reportUnsupportedIo = options.reportUnsupportedIo;
        fields_.stackPullUninitializes = options.stackPullUninitializes;
        fields_.reportCodeFetchFromRam = options.reportCodeFetchFromRam;
        fields_.reportRomWrite = options.reportRomWrite;
    }
    noAccess_->setText(QString::number(fields_.noAccessBytes));
    uninitializedRead_->setChecked(fields_.reportUninitializedRead);
    unsupportedIo_->setChecked(fields_.reportUnsupportedIo);
    stackPull_->setChecked(fields_.stackPullUninitializes);
    codeFetch_->setChecked(fields_.reportCodeFetchFromRam);
    romWrite_->setChecked(fields_.reportRomWrite);
}

bool CProtectionsDlg::TakeFields() {
    Fields taken;
    if (!TakeRangeField(noAccess_, 0, kNoAccessBytesMax, boxes_, taken.noAccessBytes)) return false;
    taken.reportUninitializedRead = uninitializedRead_->isChecked();
    taken.reportUnsupportedIo = unsupportedIo_->isChecked();
    taken.stackPullUninitializes = stackPull_->isChecked();
    taken.reportCodeFetchFromRam = codeFetch_->isChecked();
    taken.reportRomWrite = romWrite_->isChecked();
    fields_ = taken;
    return true;
}

void CProtectionsDlg::accept() {
    if (TakeFields()) QDialog::accept();
}

void CProtectionsDlg::done(int result) {
    {
        // The worker checks the options at its next access; the byte count
        // waits for the next reset.
        MachineGuard guard(engine_);
        ProtectionOptions& options = engine_.machine().protections;
        options.noAccessBytes = int(fields_.noAccessBytes);
        options.reportUninitializedRead = fields_.reportUninitializedRead;
        options.reportUnsupportedIo = fields_.reportUnsupportedIo;
        options.stackPullUninitializes = fields_.stackPullUninitializes;
        options.reportCodeFetchFromRam = fields_.reportCodeFetchFromRam;
        options.reportRomWrite = fields_.reportRomWrite;
    }
    // Kept for the next start, unlike the other options.
    WriteReportRomWrite(store_, fields_.reportRomWrite);
    QDialog::done(result);
}
