// The Breakpoints dock: every breakpoint, logpoint and watchpoint of the
// debugger's table in one list, with where it is, what it stops for, its
// settings and its hits so far. A condition, a hit condition or a log
// message is edited in place; one that does not compile is refused with
// its column and the old text comes back. The box of a row turns its point
// on and off. The Output pane beside it shows what the logpoints print.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/engine.h"
#include "run/point_table.h"

class DebugInfo;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

class BreakpointsView : public QWidget {
    Q_OBJECT

public:
    enum Column { kLocation, kKind, kCondition, kHitCondition, kLogMessage, kHits, kColumns };

    BreakpointsView(Engine& engine, PointTable& points, QWidget* parent = nullptr);

    // The names the conditions are compiled with; null for none.
    void SetDebugInfo(std::shared_ptr<const DebugInfo> info) { info_ = std::move(info); }
    // With the machine held: the rows as the table now has them. An edit
    // going on in a cell is left alone.
    void Refresh();

    QTableWidget* table() const { return table_; }
    // Why the last edit was refused, or empty.
    QLabel* problem() const { return problem_; }
    // The point of a row.
    int pointOf(int row) const { return row >= 0 && row < int(ids_.size()) ? ids_[size_t(row)] : 0; }

signals:
    // A point was turned on or off, or its settings changed: the marks of
    // the source and the disassembly follow.
    void PointsChanged();

private:
    void Fill();
    void Edited(QTableWidgetItem* item);

    Engine& engine_;
    PointTable& points_;
    std::shared_ptr<const DebugInfo> info_;
    QTableWidget* table_;
    QLabel* problem_;
    std::vector<int> ids_;
    // What the table held at the last refresh, so a refresh with nothing
    // new keeps the selection and the scroll.
    std::vector<DebugPoint> shown_;
    bool filling_ = false;
};

// Where the logpoints' lines go: one line per hit, "log LOC: TEXT", kept
// to the last few thousand lines.
class OutputPane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit OutputPane(QWidget* parent = nullptr);
    // From any thread: the line is added on the user-interface thread.
    void Post(const std::string& line);

signals:
    // A line was added.
    void Logged(const QString& line);
};

// "Edit Breakpoint...": a point's condition, hit condition and log
// message. OK gives them to apply, which answers with a refusal or empty;
// the dialog closes only on empty, and says the refusal otherwise.
class PointSettingsDlg : public QDialog {
    Q_OBJECT

public:
    using Apply = std::function<std::string(const PointSettings&)>;
    PointSettingsDlg(const QString& title, const PointSettings& settings, Apply apply, QWidget* parent = nullptr);

    QLineEdit* conditionField() const { return condition_; }
    QLineEdit* hitConditionField() const { return hitCondition_; }
    QLineEdit* logMessageField() const { return logMessage_; }
    QLabel* problem() const { return problem_; }
    void accept() override;

private:
    Apply apply_;
    bool temporary_;
    QLineEdit* condition_;
    QLineEdit* hitCondition_;
    QLineEdit* logMessage_;
    QLabel* problem_;
};

// The kind of a point as the dock lists it: "Breakpoint", "Logpoint",
// "Watchpoint (write)", "Watchpoint (read, word)".
std::string PointKindText(const DebugPoint& point);
