// The trace window, "HC11 Tracer": the most recent few thousand characters
// of trace lines, a Clear button above them. Closing it ends trace mode.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

#include "run/engine.h"
#include "run/trace.h"

class QPlainTextEdit;
class QPushButton;

class CTraceDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTraceDlg(RunControl& run, QWidget* parent = nullptr);

    // Appends at the end and trims. The text is the window's own, so no
    // machine guard is needed. The view follows within kViewUpdateMs,
    // scrolled to the end: drawing the view after every line would hold a
    // traced run to a few thousand lines a second.
    void AppendTraceText(const std::string& line);
    // Brings the view up to date with the text at once.
    void UpdateView();
    static constexpr int kViewUpdateMs = 50;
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
    QTimer viewTimer_;
    std::string pending_;         // lines the view has not shown yet
    bool reloadPending_ = false;  // a trim happened: the view takes the whole text again
};
