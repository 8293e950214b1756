#include "ui/source_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include "debuginfo/debug_info.h"
#include "ui/asm_highlighter.h"
#include "ui/debug_colors.h"
#include "ui/fixed_font.h"

class SourceGutter : public QWidget {
public:
    explicit SourceGutter(SourceEditor& editor) : QWidget(&editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_.gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_.PaintGutter(event); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const uint32_t line = editor_.LineAt(int(event->position().y()));
        if (line != 0) emit editor_.GutterClicked(line);
    }

private:
    SourceEditor& editor_;
};

SourceEditor::SourceEditor(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new SourceGutter(*this)), highlighter_(new AsmHighlighter(document())) {
    setFont(ReadableCourierFont(10));
    setReadOnly(true);
    // The caret still shows and moves, so F9 and Ctrl+F10 know their line.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setPlainText(text);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &SourceEditor::UpdateGutter);
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

QWidget* SourceEditor::gutter() const { return gutter_; }

int SourceEditor::gutterWidth() const {
    const int digits = int(QString::number(std::max(1, blockCount())).size());
    const QFontMetrics metrics(font());
    // The marker column, the arrow column, then the numbers.
    return 2 * metrics.height() + metrics.horizontalAdvance('9') * digits + 6;
}

uint32_t SourceEditor::LineAt(int y) const {
    const QTextCursor cursor = cursorForPosition(QPoint(0, y));
    const QTextBlock block = cursor.block();
    if (!block.isValid()) return 0;
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (y < box.top() || y >= box.bottom()) return 0;
    return uint32_t(block.blockNumber() + 1);
}

void SourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), gutterWidth(), area.height()));
}

void SourceEditor::UpdateGutter(const QRect& rect, int dy) {
    if (dy != 0) {
        gutter_->scroll(0, dy);
    } else {
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
}

void SourceEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int marker = metrics.height();
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > event->rect().bottom()) break;
        const uint32_t line = uint32_t(block.blockNumber() + 1);
        const int top = int(box.top());
        if (breakpoints_.count(line) != 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kBreakpointColor);
            painter.drawEllipse(QRectF(2, top + 2, marker - 4, marker - 4));
        }
        if (line == culprit_ && line != 0) {
            // An exclamation mark in a ring, where the breakpoint dot goes.
            const QRectF ring(2.5, top + 2.5, marker - 5, marker - 5);
            painter.setPen(QPen(kCulpritMarkColor, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring);
            painter.drawLine(QPointF(ring.center().x(), ring.top() + 2), QPointF(ring.center().x(), ring.bottom() - 4));
            painter.drawPoint(QPointF(ring.center().x(), ring.bottom() - 2));
        }
        if (line == current_) {
            const QRectF cell(marker, top, marker, marker);
            QPainterPath arrow;
            arrow.moveTo(cell.left() + 2, cell.top() + marker * 0.3);
            arrow.lineTo(cell.center().x(), cell.top() + marker * 0.3);
            arrow.lineTo(cell.center().x(), cell.top() + 2);
            arrow.lineTo(cell.right() - 1, cell.center().y());
            arrow.lineTo(cell.center().x(), cell.bottom() - 2);
            arrow.lineTo(cell.center().x(), cell.bottom() - marker * 0.3);
            arrow.lineTo(cell.left() + 2, cell.bottom() - marker * 0.3);
            arrow.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(kCurrentArrowColor);
            painter.drawPath(arrow);
        }
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(2 * marker, top, gutter_->width() - 2 * marker - 4, marker), Qt::AlignRight,
                         QString::number(line));
        block = block.next();
    }
}

void SourceEditor::SetCurrentLine(uint32_t line) {
    current_ = line;
    ShowCurrentLine();
    if (line != 0) KeepInView(line);
    gutter_->update();
}

void SourceEditor::SetCulpritLine(uint32_t line) {
    culprit_ = line;
    ShowCurrentLine();
    gutter_->update();
}

void SourceEditor::ShowCurrentLine() {
    QList<QTextEdit::ExtraSelection> selections;
    if (culprit_ != 0 && culprit_ != current_) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(kCulpritLineColor);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(document()->findBlockByNumber(int(culprit_) - 1));
        selections.append(selection);
    }
    if (current_ != 0) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(kCurrentLineColor);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(document()->findBlockByNumber(int(current_) - 1));
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void SourceEditor::KeepInView(uint32_t line) {
    const QTextBlock block = document()->findBlockByNumber(int(line) - 1);
    if (!block.isValid()) return;
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    // Moved only when it left the window, so stepping through a loop on
    // screen keeps the text still.
    if (box.top() >= 0 && box.bottom() <= viewport()->height()) return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
}

void SourceEditor::ShowLine(uint32_t line) {
    const QTextBlock block = document()->findBlockByNumber(int(line) - 1);
    if (!block.isValid()) return;
    setTextCursor(QTextCursor(block));
    centerCursor();
}

void SourceEditor::SetBreakpointLines(std::set<uint32_t> lines) {
    if (lines == breakpoints_) return;
    breakpoints_ = std::move(lines);
    gutter_->update();
}

SourceView::SourceView(QWidget* listing, QWidget* parent) : QTabWidget(parent) {
    addTab(listing, "Listing");
    // Without line information the listing is all there is: no tab bar.
    setTabBarAutoHide(true);
    setDocumentMode(true);
}

std::vector<std::string> SourceView::SetDebugInfo(std::shared_ptr<const DebugInfo> info) {
    for (SourceEditor* editor : editors_) delete editor;
    editors_.clear();
    info_ = std::move(info);
    std::vector<std::string> missing;
    if (!info_ || !info_->HasLines()) return missing;
    const std::vector<SourceFile>& files = info_->Files();
    editors_.assign(files.size(), nullptr);
    for (uint32_t i = 0; i < files.size(); ++i) {
        const SourceFile& file = files[i];
        if (!file.found) {
            missing.push_back(file.name);
            continue;
        }
        QStringList lines;
        for (const std::string& line : file.lines) lines << QString::fromStdString(line);
        auto* editor = new SourceEditor(lines.join('\n'));
        editor->setObjectName(QString::fromStdString("source:" + file.name));
        connect(editor, &SourceEditor::GutterClicked, this,
                [this, i](uint32_t line) { emit ToggleRequested(i, line); });
        addTab(editor, QString::fromStdString(file.name).section('/', -1));
        setTabToolTip(indexOf(editor), QString::fromStdString(file.path));
        editors_[i] = editor;
    }
    return missing;
}

SourceEditor* SourceView::editor(uint32_t file) const { return file < editors_.size() ? editors_[file] : nullptr; }

SourceEditor* SourceView::currentEditor(uint32_t* file) const {
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editors_[i] != nullptr && editors_[i] == currentWidget()) {
            if (file) *file = i;
            return editors_[i];
        }
    }
    return nullptr;
}

void SourceView::ShowPc(uint16_t pc) {
    if (!info_) return;
    const std::optional<SourcePosition> at = info_->LineAt(pc);
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editors_[i] != nullptr) editors_[i]->SetCurrentLine(at && at->file == i ? at->line : 0);
    }
    if (at && editor(at->file) != nullptr) setCurrentWidget(editor(at->file));
}

void SourceView::ShowCulprit(std::optional<uint16_t> address) {
    std::optional<SourcePosition> at;
    if (info_ && address) at = info_->LineAt(*address);
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editors_[i] != nullptr) editors_[i]->SetCulpritLine(at && at->file == i ? at->line : 0);
    }
}

bool SourceView::ShowAddress(uint16_t address) {
    if (!info_) return false;
    const std::optional<SourcePosition> at = info_->LineAt(address);
    if (!at || editor(at->file) == nullptr) return false;
    setCurrentWidget(editor(at->file));
    editor(at->file)->ShowLine(at->line);
    return true;
}

void SourceView::ShowBreakpoints(const std::vector<std::set<uint32_t>>& linesByFile) {
    for (uint32_t i = 0; i < editors_.size() && i < linesByFile.size(); ++i) {
        if (editors_[i] != nullptr) editors_[i]->SetBreakpointLines(linesByFile[i]);
    }
}
