#include "ui/trace_dlg.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/fixed_font.h"

namespace {

constexpr int kFontPoints = 10;
constexpr int kWidthDlu = 116;
constexpr int kHeightDlu = 226;
// An edit control's tab stops: every 32 dialog units, eight characters.
constexpr int kTabStopChars = 8;
// Narrow as the window is, a trace line fits on one line of it.
constexpr int kMinimumLineChars = 24;

}  // namespace

CTraceDlg::CTraceDlg(RunControl& run, QWidget* parent) : QDialog(parent), run_(run) {
    setWindowTitle(QStringLiteral("HC11 Tracer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const QFont font = CourierFont(kFontPoints);
    setFont(font);
    const QFontMetrics metrics(font);

    clear_ = new QPushButton(QStringLiteral("Clear"));
    clear_->setAutoDefault(false);
    connect(clear_, &QPushButton::clicked, this, &CTraceDlg::Clear);

    view_ = new QPlainTextEdit;
    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char(' ')) * kTabStopChars);
    view_->setMinimumWidth(metrics.horizontalAdvance(QString(kMinimumLineChars, QLatin1Char('0'))) +
                           view_->verticalScrollBar()->sizeHint().width());

    // The button spans the top, the text fills the rest, edge to edge.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(clear_);
    layout->addWidget(view_, 1);
    const QPoint size = DialogUnits(font, kWidthDlu, kHeightDlu);
    resize(QSize(size.x(), size.y()).expandedTo(minimumSizeHint()));

    viewTimer_.setSingleShot(true);
    viewTimer_.setInterval(kViewUpdateMs);
    connect(&viewTimer_, &QTimer::timeout, this, &CTraceDlg::UpdateView);
}

void CTraceDlg::AppendTraceText(const std::string& line) {
    if (text_.AppendTraceText(line)) {
        // The cut fell somewhere in the text: the view shows what is left.
        reloadPending_ = true;
        pending_.clear();
    } else if (!reloadPending_) {
        pending_ += line;
    }
    if (!viewTimer_.isActive()) viewTimer_.start();
}

void CTraceDlg::UpdateView() {
    viewTimer_.stop();
    if (reloadPending_) {
        view_->setPlainText(QString::fromStdString(text_.text()));
    } else if (!pending_.empty()) {
        QTextCursor cursor(view_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdString(pending_));
    } else {
        return;
    }
    reloadPending_ = false;
    pending_.clear();
    ScrollToEnd();
}

void CTraceDlg::Clear() {
    text_.Clear();
    pending_.clear();
    reloadPending_ = false;
    view_->clear();
}

void CTraceDlg::reject() {
    run_.traceOn = false;
    QDialog::reject();
}

void CTraceDlg::ScrollToEnd() {
    QTextCursor cursor = view_->textCursor();
    cursor.movePosition(QTextCursor::End);
    view_->setTextCursor(cursor);
    view_->ensureCursorVisible();
}
