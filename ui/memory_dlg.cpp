#include "ui/memory_dlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "run/machine_lock.h"
#include "run/memory_dump.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kFontPoints = 10;
constexpr int kWidthDlu = 222;
constexpr int kHeightDlu = 135;
constexpr int kDumpLineChars = 5 + 3 * kDumpBytesPerLine;
// Tall enough for the whole address space, and no taller.
constexpr int kMaxDumpLines = 0x10000 / kDumpBytesPerLine;

// The label's height for lines lines of the dump, as it lays text out.
int LabelHeight(QLabel& label, int lines) {
    const QString line = QString(kDumpLineChars, QLatin1Char('0')) + QLatin1Char('\n');
    label.setText(line.repeated(lines));
    const int height = label.sizeHint().height();
    label.clear();
    return height;
}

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
    // The height decides how many lines the dump has, not the other way round.
    view_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    const int fullHeight = LabelHeight(*view_, kDumpWindowLines);
    labelExtra_ = fullHeight - kDumpWindowLines * lineSpacing;
    lineSpacing_ = lineSpacing;
    const QString line = QString(kDumpLineChars, QLatin1Char('0'));
    view_->setText(line);
    view_->setMinimumSize(view_->sizeHint().width(), labelExtra_ + lineSpacing);
    view_->clear();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    // Window managers that honour it let the height change by whole lines.
    setSizeIncrement(0, lineSpacing);
    const QMargins margins = layout->contentsMargins();
    const QSize full(view_->minimumWidth() + margins.left() + margins.right(),
                     fullHeight + margins.top() + margins.bottom());
    const QPoint size = DialogUnits(font, kWidthDlu, kHeightDlu);
    resize(QSize(size.x(), full.height()).expandedTo(full));
}

void CMemoryDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int lines = std::clamp((view_->height() - labelExtra_) / lineSpacing_, 1, kMaxDumpLines);
    if (lines == lines_) return;
    lines_ = lines;
    // Later, from the event loop: a resize may come while the machine is
    // held, and the dump needs it.
    if (!IsFree() && linesChanged_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (linesChanged_) linesChanged_();
            },
            Qt::QueuedConnection);
    }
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
    dumpText_ = BuildDumpText(machine_, uint16_t(startAddress_), uint32_t(kDumpBytesPerLine * lines_), "\n");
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

MemoryWindowPool::MemoryWindowPool(Engine& engine, MessageHost& boxes, SettingsStore* store)
    : engine_(engine), boxes_(boxes), store_(store) {
    // Each window reads the machine only while its refresh holds it.
    const Machine* machine;
    {
        MachineGuard guard(engine);
        machine = &engine.machine();
    }
    for (int i = 0; i < kWindowCount; ++i) {
        auto& window = windows_[size_t(i)];
        window = std::make_unique<CMemoryDlg>(*machine);
        window->SetLinesChanged([this, i] {
            MachineGuard guard(engine_);
            windows_[size_t(i)]->Refresh();
        });
        QObject::connect(window.get(), &QDialog::finished, [this, i] { Remember(i); });
    }
}

MemoryWindowPool::~MemoryWindowPool() {
    for (int i = 0; i < kWindowCount; ++i) {
        if (!windows_[size_t(i)]->IsFree()) Remember(i);
    }
}

void MemoryWindowPool::OpenAt(uint16_t address) {
    for (int i = 0; i < kWindowCount; ++i) {
        CMemoryDlg& window = *windows_[size_t(i)];
        if (!window.IsFree()) continue;
        Place(i);
        {
            MachineGuard guard(engine_);
            window.Assign(address);
        }
        window.show();
        lastOpened_ = i;
        return;
    }
    boxes_.ShowMessageBox(NoMoreWindowsBox());
}

void MemoryWindowPool::RefreshInUse() {
    for (auto& window : windows_) {
        if (!window->IsFree()) window->Refresh();
    }
}

// A window that was open before keeps its place for the rest of the run.
// The first time, it goes where it was in an earlier run if that is still
// on a screen, else a step down and right from the window opened last, back
// at the top left of the screen when that would leave it.
void MemoryWindowPool::Place(int index) {
    if (placed_[size_t(index)]) return;
    placed_[size_t(index)] = true;
    CMemoryDlg& window = *windows_[size_t(index)];
    if (const std::optional<QRect> where = Remembered(index)) {
        window.resize(where->size());
        window.move(where->topLeft());
        return;
    }
    if (lastOpened_ < 0) return;
    const CMemoryDlg& last = *windows_[size_t(lastOpened_)];
    QPoint at = last.pos() + QPoint(kCascadeOffset, kCascadeOffset);
    if (const QScreen* screen = last.screen()) {
        const QRect room = screen->availableGeometry();
        if (!room.contains(QRect(at, window.frameGeometry().size()))) at = room.topLeft();
    }
    window.move(at);
}

void MemoryWindowPool::Remember(int index) {
    if (!store_ || !placed_[size_t(index)]) return;
    const CMemoryDlg& window = *windows_[size_t(index)];
    const QString where =
        QString("%1 %2 %3 %4").arg(window.pos().x()).arg(window.pos().y()).arg(window.width()).arg(window.height());
    store_->WriteProfileString(kMemoryWindowSection, "Window" + std::to_string(index + 1), where.toStdString());
}

std::optional<QRect> MemoryWindowPool::Remembered(int index) {
    if (!store_) return std::nullopt;
    const QString text = QString::fromStdString(
        store_->GetProfileString(kMemoryWindowSection, "Window" + std::to_string(index + 1), ""));
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    const QRect where(numbers[0], numbers[1], numbers[2], numbers[3]);
    // A screen that is gone since, or a hand-edited store, must not put the
    // window where nobody can reach it.
    if (!QGuiApplication::screenAt(where.topLeft() + QPoint(where.width() / 2, 8))) return std::nullopt;
    return where;
}
