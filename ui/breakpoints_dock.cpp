#include "ui/breakpoints_dock.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "debuginfo/debug_info.h"
#include "ui/fixed_font.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The location as the user gave it, and the address it resolved to when
// the text does not say it already.
QString LocationText(const DebugPoint& p) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", p.address);
    const QString location = Q(p.location);
    if (location.compare(QString(hex), Qt::CaseInsensitive) == 0 || location.isEmpty()) return "$" + QString(hex);
    return location + " ($" + hex + ")";
}

// The settings of a point with one of its texts replaced.
PointSettings SettingsOf(const DebugPoint& p) { return {p.condition, p.hitCondition, p.logMessage, p.temporary}; }

}  // namespace

std::string PointKindText(const DebugPoint& point) {
    if (point.kind == PointKind::Breakpoint) return point.logMessage.empty() ? "Breakpoint" : "Logpoint";
    std::string access = point.access == kWatchRead ? "read" : point.access == kWatchWrite ? "write" : "access";
    if (point.length == 2) access += ", word";
    return (point.logMessage.empty() ? "Watchpoint (" : "Logging watchpoint (") + access + ")";
}

BreakpointsView::BreakpointsView(Engine& engine, PointTable& points, QWidget* parent)
    : QWidget(parent), engine_(engine), points_(points) {
    table_ = new QTableWidget(0, kColumns, this);
    table_->setHorizontalHeaderLabels({"Location", "Kind", "Condition", "Hit Condition", "Log Message", "Hits"});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(kLogMessage, QHeaderView::Stretch);
    problem_ = new QLabel(this);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    layout->addWidget(problem_);
    connect(table_, &QTableWidget::itemChanged, this, &BreakpointsView::Edited);
}

void BreakpointsView::Refresh() {
    if (points_.All() == shown_) return;
    // A cell being typed in keeps its text: the edit ends on its own, and
    // the next refresh shows the rest.
    if (const QWidget* focus = QApplication::focusWidget();
        focus != nullptr && focus != table_ && table_->isAncestorOf(focus)) {
        return;
    }
    shown_ = points_.All();
    Fill();
}

void BreakpointsView::Fill() {
    filling_ = true;
    const int current = table_->currentRow();
    const int currentColumn = table_->currentColumn();
    table_->setRowCount(int(shown_.size()));
    ids_.clear();
    int row = 0;
    for (const DebugPoint& p : shown_) {
        ids_.push_back(p.id);
        const QString texts[kColumns] = {LocationText(p),   Q(PointKindText(p)), Q(p.condition),
                                         Q(p.hitCondition), Q(p.logMessage),     QString::number(p.hits)};
        for (int column = 0; column < kColumns; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (column == kCondition || column == kHitCondition || column == kLogMessage) flags |= Qt::ItemIsEditable;
            if (column == kLocation) {
                flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
                item->setToolTip(p.enabled ? "Enabled: clear the box to keep the point without it stopping"
                                           : "Disabled: check the box to turn it on");
            }
            if (column == kHits) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(flags);
            table_->setItem(row, column, item);
        }
        ++row;
    }
    table_->resizeColumnToContents(kLocation);
    table_->resizeColumnToContents(kKind);
    if (current >= 0 && current < table_->rowCount()) table_->setCurrentCell(current, currentColumn);
    filling_ = false;
}

void BreakpointsView::Edited(QTableWidgetItem* item) {
    if (filling_) return;
    const int id = pointOf(item->row());
    const int column = item->column();
    std::string refusal;
    bool changed = false;
    {
        MachineGuard guard(engine_);
        const DebugPoint* point = points_.Find(id);
        if (point == nullptr) {
            refusal = "The point is gone";
        } else if (column == kLocation) {
            const bool on = item->checkState() == Qt::Checked;
            changed = on != point->enabled && points_.Enable(id, on);
        } else {
            PointSettings settings = SettingsOf(*point);
            const std::string text = item->text().trimmed().toStdString();
            std::string& edited = column == kCondition      ? settings.condition
                                  : column == kHitCondition ? settings.hitCondition
                                                            : settings.logMessage;
            if (text != edited) {
                edited = text;
                refusal = points_.Configure(id, settings, info_.get());
                changed = refusal.empty();
            }
        }
        // The row shows what the table holds now: the old text after a
        // refusal, the kind of a breakpoint that became a logpoint. The
        // edited item goes with it.
        shown_ = points_.All();
        Fill();
    }
    if (refusal.empty()) {
        problem_->hide();
        problem_->clear();
    } else {
        problem_->setText(Q(refusal));
        problem_->show();
    }
    if (changed) emit PointsChanged();
}

OutputPane::OutputPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFont(ReadableCourierFont(10));
    setMaximumBlockCount(5000);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void OutputPane::Post(const std::string& line) {
    QMetaObject::invokeMethod(
        this,
        [this, text = Q(line)] {
            appendPlainText(text);
            emit Logged(text);
        },
        Qt::QueuedConnection);
}

PointSettingsDlg::PointSettingsDlg(const QString& title, const PointSettings& settings, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)), temporary_(settings.temporary) {
    setWindowTitle(title);
    condition_ = new QLineEdit(Q(settings.condition));
    condition_->setPlaceholderText("stop only when it holds: X == 2010");
    hitCondition_ = new QLineEdit(Q(settings.hitCondition));
    hitCondition_->setPlaceholderText("5, >= 5 or % 5");
    logMessage_ = new QLineEdit(Q(settings.logMessage));
    logMessage_->setPlaceholderText("print it and go on: A={A}");
    problem_ = new QLabel;
    problem_->setWordWrap(true);
    problem_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &PointSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PointSettingsDlg::reject);
    auto* form = new QFormLayout(this);
    form->addRow("&Condition:", condition_);
    form->addRow("&Hit condition:", hitCondition_);
    form->addRow("&Log message:", logMessage_);
    form->addRow(problem_);
    form->addRow(buttons);
    setMinimumWidth(420);
}

void PointSettingsDlg::accept() {
    const PointSettings settings{condition_->text().trimmed().toStdString(),
                                 hitCondition_->text().trimmed().toStdString(),
                                 logMessage_->text().trimmed().toStdString(), temporary_};
    const std::string refusal = apply_(settings);
    if (refusal.empty()) {
        QDialog::accept();
        return;
    }
    problem_->setText(Q(refusal));
    problem_->show();
}
