#include "ui/memory_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "run/machine_lock.h"
#include "run/memory_dump.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kFontPoints = 10;
constexpr int kWidthDlu = 222;
constexpr int kHeightDlu = 135;
constexpr int kDumpLineChars = 5 + 3 * kDumpBytesPerLine;

}  // namespace

MessageBoxText NoMoreWindowsBox() { return {"No More Memory\nWindows available", "Error", BoxIcon::Error}; }

CMemoryDlg::CMemoryDlg(const Machine& machine, QWidget* parent) : QDialog(parent), machine_(machine) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const QFont font = CourierFont(kFontPoints);
    setFont(font);

    view_ = new QLabel(this);
    view_->setTextFormat(Qt::PlainText);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a whole dump as the label lays it out in this font, whatever
    // the dialog units give.
    const QString line = QString(kDumpLineChars, QLatin1Char('0')) + QLatin1Char('\n');
    view_->setText(line.repeated(kDumpWindowLines));
    view_->setMinimumSize(view_->sizeHint());
    view_->clear();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    const QPoint size = DialogUnits(font, kWidthDlu, kHeightDlu);
    resize(QSize(size.x(), size.y()).expandedTo(minimumSizeHint()));
}

void CMemoryDlg::Assign(uint16_t address) {
    startAddress_ = address;
    char caption[24];
    std::snprintf(caption, sizeof caption, "Memory[0x%04X]", unsigned(address));
    setWindowTitle(QString::fromLatin1(caption));
    Refresh();
}

// Straight from the image: looking at memory must not run an I/O hook, note
// a status or trip a watchpoint. Lines past $FFFF go on from $0000. The
// lines end in Qt's line end, which the label breaks on.
void CMemoryDlg::BuildDump() {
    if (IsFree()) return;
    CheckMachineHeld(machine_, "memory dump");
    dumpText_ = BuildDumpText(machine_.memory, uint16_t(startAddress_), kDumpBytesPerLine * kDumpWindowLines, "\n");
}

void CMemoryDlg::Refresh() {
    BuildDump();
    view_->setText(QString::fromStdString(dumpText_));
}

void CMemoryDlg::reject() {
    startAddress_ = kFreeWindow;
    QDialog::reject();
}

void CMemoryDlg::keyPressEvent(QKeyEvent* event) { event->accept(); }

MemoryWindowPool::MemoryWindowPool(Engine& engine, MessageHost& boxes) : engine_(engine), boxes_(boxes) {
    MachineGuard guard(engine);
    for (auto& window : windows_) window = std::make_unique<CMemoryDlg>(engine.machine());
}

MemoryWindowPool::~MemoryWindowPool() = default;

void MemoryWindowPool::OpenAt(uint16_t address) {
    for (auto& window : windows_) {
        if (!window->IsFree()) continue;
        {
            MachineGuard guard(engine_);
            window->Assign(address);
        }
        window->show();
        return;
    }
    boxes_.ShowMessageBox(NoMoreWindowsBox());
}

void MemoryWindowPool::RefreshInUse() {
    for (auto& window : windows_) {
        if (!window->IsFree()) window->Refresh();
    }
}
