// The trace window, "HC11 Tracer": the most recent few thousand characters
// of trace lines, a Clear button above them. Closing it ends trace mode.
#pragma once

#include <QDialog>
#include <string>

#include "run/engine.h"
#include "run/trace.h"

class QPlainTextEdit;
class QPushButton;

class CTraceDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTraceDlg(RunControl& run, QWidget* parent = nullptr);

    // Appends at the end, scrolls there and trims. The text is the window's
    // own, so no machine guard is needed.
    void AppendTraceText(const std::string& line);
    // Empties the text; trace mode stays as it is.
    void Clear();

    bool IsMaximizedWindow() const { return isMaximized(); }

    const TraceText& traceText() const { return text_; }
    QPlainTextEdit* textView() const { return view_; }
    QPushButton* clearButton() const { return clear_; }

public slots:
    // Every way of closing comes here: trace mode off, then hide. A traced
    // run sees traceOn fall and ends after its current instruction.
    void reject() override;

private:
    void ScrollToEnd();

    RunControl& run_;
    TraceText text_;
    QPlainTextEdit* view_ = nullptr;
    QPushButton* clear_ = nullptr;
};
