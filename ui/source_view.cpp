#include "ui/source_view.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTextBlock>
#include <QToolTip>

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
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = editor_.GutterToolTip(help->pos().y());
            if (tip.isEmpty()) {
                QToolTip::hideText();
            } else {
                QToolTip::showText(help->globalPos(), tip, this);
            }
            return true;
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const uint32_t line = editor_.LineAt(int(event->position().y()));
        if (line != 0) emit editor_.GutterClicked(line);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        const uint32_t line = editor_.LineAt(event->pos().y());
        if (line != 0) emit editor_.GutterMenuRequested(line, event->globalPos());
    }

private:
    SourceEditor& editor_;
};

SourceEditor::SourceEditor(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new SourceGutter(*this)) {
    setFont(ReadableCourierFont(10));
    setReadOnly(true);
    // The caret still shows and moves, so F9 and Ctrl+F10 know their line.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(8 * QFontMetricsF(font()).horizontalAdvance(' '));
    setPlainText(text);
    document()->setModified(false);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &SourceEditor::UpdateGutter);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) { TextChanged(added, removed); });
    connect(document(), &QTextDocument::modificationChanged, this, [this] { emit TitleChanged(); });
    setViewportMargins(gutterWidth(), 0, 0, 0);
    highlighter_ = new AsmHighlighter(document());
}

void SourceEditor::ColourAs(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    const bool motorola = fileName.isEmpty() || suffix.compare("asm", Qt::CaseInsensitive) == 0 ||
                          suffix.compare("a11", Qt::CaseInsensitive) == 0;
    const auto dialect = motorola ? AsmHighlighter::Dialect::Motorola : AsmHighlighter::Dialect::Gnu;
    if (highlighter_ != nullptr && highlighter_->dialect() == dialect) return;
    delete highlighter_;
    highlighter_ = new AsmHighlighter(document(), dialect);
}

void SourceEditor::MakeEditable(const QString& path, const QString& key, bool crlf) {
    ColourAs(path);
    editable_ = true;
    path_ = path;
    key_ = key;
    crlf_ = crlf;
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setUndoRedoEnabled(true);
    emit TitleChanged();
}

QByteArray SourceEditor::FileBytes() const {
    QString text = document()->toRawText();
    text.replace(QChar(0x2029), QChar('\n'));
    return ListingBytesFromText(text, crlf_);
}

void SourceEditor::Saved(const QString& path) {
    path_ = path;
    key_ = path;
    document()->setModified(false);
    emit TitleChanged();
}

QString SourceEditor::TabTitle() const {
    const QString name = QFileInfo(key_.isEmpty() ? path_ : key_).fileName();
    return document()->isModified() ? name + '*' : name;
}

void SourceEditor::TextChanged(int added, int removed) {
    // A new colouring changes the formats only.
    if (added == 0 && removed == 0) return;
    editedSinceAssembly_ = true;
    mapStale_ = true;
    ShowCurrentLine();
    gutter_->update();
}

void SourceEditor::TakeAssembledText() {
    anchors_.clear();
    anchors_.reserve(size_t(blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        anchors_.emplace_back(block);
    }
    editedSinceAssembly_ = false;
    mapStale_ = true;
    ShowCurrentLine();
    gutter_->update();
}

// An anchor that is no longer at the start of a line lost its line; of
// several at one line's start (the lines before it were taken away with
// their breaks), the last is the line's own.
void SourceEditor::BuildLineMap() const {
    if (!mapStale_) return;
    mapStale_ = false;
    programOfText_.assign(size_t(blockCount()), 0);
    textOfProgram_.assign(anchors_.size(), 0);
    for (size_t i = 0; i < anchors_.size(); ++i) {
        const QTextBlock block = anchors_[i].block();
        if (!block.isValid() || anchors_[i].position() != block.position()) continue;
        programOfText_[size_t(block.blockNumber())] = uint32_t(i + 1);
    }
    for (size_t text = 0; text < programOfText_.size(); ++text) {
        if (programOfText_[text] != 0) textOfProgram_[programOfText_[text] - 1] = uint32_t(text + 1);
    }
}

uint32_t SourceEditor::TextLine(uint32_t programLine) const {
    if (programLine == 0) return 0;
    if (anchors_.empty()) return programLine;
    BuildLineMap();
    return programLine <= textOfProgram_.size() ? textOfProgram_[programLine - 1] : 0;
}

uint32_t SourceEditor::ProgramLine(uint32_t textLine) const {
    if (textLine == 0) return 0;
    if (anchors_.empty()) return textLine;
    BuildLineMap();
    return textLine <= programOfText_.size() ? programOfText_[textLine - 1] : 0;
}

QTextCursor SourceEditor::LineCursor(uint32_t textLine) const {
    return QTextCursor(document()->findBlockByNumber(int(textLine) - 1));
}

void SourceEditor::SetProblems(const std::vector<SourceProblem>& problems) {
    problems_.clear();
    for (const SourceProblem& problem : problems) {
        const QTextBlock block = document()->findBlockByNumber(int(std::max<uint32_t>(problem.line, 1)) - 1);
        if (!block.isValid()) continue;
        problems_.push_back({QTextCursor(block), problem.error, problem.message});
    }
    gutter_->update();
}

std::vector<std::pair<uint32_t, bool>> SourceEditor::problemLines() const {
    std::vector<std::pair<uint32_t, bool>> lines;
    for (const Problem& problem : problems_) lines.emplace_back(uint32_t(problem.at.blockNumber() + 1), problem.error);
    return lines;
}

uint32_t SourceEditor::ProblemLine(size_t index) const {
    return index < problems_.size() ? uint32_t(problems_[index].at.blockNumber() + 1) : 0;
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

QString SourceEditor::GutterToolTip(int y) const {
    const uint32_t line = LineAt(y);
    QStringList messages;
    for (const Problem& problem : problems_) {
        if (uint32_t(problem.at.blockNumber() + 1) == line) {
            messages << QString(problem.error ? "error: " : "warning: ") + problem.message;
        }
    }
    return messages.join('\n');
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
    // Errors outrank warnings on a line that has both.
    std::vector<int> problemOf(size_t(blockCount()) + 1, 0);
    for (const Problem& problem : problems_) {
        int& kind = problemOf[size_t(problem.at.blockNumber() + 1)];
        kind = std::max(kind, problem.error ? 2 : 1);
    }
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > event->rect().bottom()) break;
        const uint32_t textLine = uint32_t(block.blockNumber() + 1);
        const uint32_t line = ProgramLine(textLine);
        const int top = int(box.top());
        const QRect number(2 * marker, top, gutter_->width() - 2 * marker, marker);
        if (const int problem = problemOf[textLine]; problem != 0) {
            painter.fillRect(number, problem == 2 ? kProblemErrorColor : kProblemWarningColor);
        }
        if (const uint8_t mark = pointMark(line); line != 0 && (breakpoints_.count(line) != 0 || mark != 0)) {
            const QRectF cell(2, top + 2, marker - 4, marker - 4);
            const bool hollow = (mark & kMarkDisabled) != 0;
            painter.setPen(hollow ? QPen(kBreakpointColor, 1.5) : QPen(Qt::NoPen));
            painter.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(kBreakpointColor));
            if ((mark & kMarkLogpoint) != 0) {
                const QPointF diamond[] = {{cell.center().x(), cell.top()},
                                           {cell.right(), cell.center().y()},
                                           {cell.center().x(), cell.bottom()},
                                           {cell.left(), cell.center().y()}};
                painter.drawPolygon(diamond, 4);
            } else {
                painter.drawEllipse(cell);
            }
        }
        if (line == culprit_ && line != 0) DrawCulpritMark(painter, top, marker);
        if (line == current_ && line != 0) {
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
        painter.drawText(number.adjusted(0, 0, -4, 0), Qt::AlignRight, QString::number(textLine));
        block = block.next();
    }
}

void SourceEditor::SetCurrentLine(uint32_t line) {
    current_ = line;
    ShowCurrentLine();
    if (const uint32_t text = TextLine(line); text != 0) KeepInView(text);
    gutter_->update();
}

void SourceEditor::SetCulpritLine(uint32_t line) {
    culprit_ = line;
    ShowCurrentLine();
    gutter_->update();
}

void SourceEditor::ShowCurrentLine() {
    QList<QTextEdit::ExtraSelection> selections;
    const auto mark = [&](uint32_t programLine, const QColor& colour) {
        const uint32_t text = TextLine(programLine);
        if (text == 0) return;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(colour);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = LineCursor(text);
        selections.append(selection);
    };
    if (culprit_ != current_) mark(culprit_, kCulpritLineColor);
    mark(current_, kCurrentLineColor);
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

void SourceEditor::ShowLine(uint32_t line) { ShowTextLine(TextLine(line)); }

void SourceEditor::ShowTextLine(uint32_t line) {
    const QTextBlock block = document()->findBlockByNumber(int(line) - 1);
    if (line == 0 || !block.isValid()) return;
    setTextCursor(QTextCursor(block));
    centerCursor();
}

void SourceEditor::SetBreakpointLines(std::set<uint32_t> lines) {
    if (lines == breakpoints_) return;
    breakpoints_ = std::move(lines);
    gutter_->update();
}

void SourceEditor::SetPointMarks(std::map<uint32_t, uint8_t> marks) {
    if (marks == pointMarks_) return;
    pointMarks_ = std::move(marks);
    gutter_->update();
}

QString SourceEditor::WatchText(const QPoint& pos) const {
    const QString selected = textCursor().selectedText().trimmed();
    // A selection across lines holds a paragraph separator: no expression.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) return selected;
    QTextCursor word = cursorForPosition(pos);
    word.select(QTextCursor::WordUnderCursor);
    return word.selectedText().trimmed();
}

QMenu* SourceEditor::ContextMenu(const QPoint& pos) {
    QMenu* menu = createStandardContextMenu(pos);
    if (const QString text = WatchText(pos); !text.isEmpty()) {
        menu->addSeparator();
        QAction* watch = menu->addAction("Add Watch");
        watch->setStatusTip(QString("Watch %1 in the Watch window").arg(text));
        connect(watch, &QAction::triggered, this, [this, text] { emit AddWatchRequested(text); });
    }
    return menu;
}

QString SourceEditor::HoverText(const QPoint& pos) const {
    if (!hover_) return {};
    QTextCursor word = cursorForPosition(pos);
    // Past the end of a line the cursor stands on its last word: no hover.
    if (!cursorRect(word).adjusted(-fontMetrics().averageCharWidth(), 0, 0, 0).contains(pos) && word.atBlockEnd()) {
        return {};
    }
    word.select(QTextCursor::WordUnderCursor);
    const QString text = word.selectedText().trimmed();
    return text.isEmpty() ? QString() : hover_(text);
}

bool SourceEditor::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QString tip = HoverText(help->pos()); !tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void SourceView::SetHover(SourceEditor::Hover hover) {
    hover_ = std::move(hover);
    for (int i = 1; i < count(); ++i) {
        if (auto* editor = qobject_cast<SourceEditor*>(widget(i))) editor->SetHover(hover_);
    }
}

void SourceEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = ContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

void SourceView::ConnectGutter(SourceEditor* editor, uint32_t file) {
    connect(editor, &SourceEditor::GutterClicked, this,
            [this, file](uint32_t line) { emit ToggleRequested(file, line); });
    connect(editor, &SourceEditor::GutterMenuRequested, this,
            [this, file](uint32_t line, const QPoint& at) { emit PointMenuRequested(file, line, at); });
}

SourceView::SourceView(QWidget* listing, QWidget* parent) : QTabWidget(parent) {
    addTab(listing, "Listing");
    // Without line information the listing is all there is: no tab bar.
    setTabBarAutoHide(true);
    setDocumentMode(true);
    setTabsClosable(true);
    ShowCloseButton(nullptr, false);
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
        auto* source = qobject_cast<SourceEditor*>(widget(index));
        if (source != nullptr && source->editable()) emit CloseRequested(source);
    });
}

void SourceView::ShowCloseButton(SourceEditor* editor, bool shown) {
    const int index = editor ? indexOf(editor) : 0;
    if (index < 0) return;
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        if (QWidget* button = tabBar()->tabButton(index, side)) button->setVisible(shown);
    }
}

namespace {

// The same file whichever way it was named.
bool SameFile(const QString& a, const QString& b) {
    if (a == b) return true;
    if (a.isEmpty() || b.isEmpty()) return false;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

SourceEditor* SourceView::ReadOnlyTab(uint32_t file) {
    const SourceFile& source = info_->Files()[file];
    QStringList lines;
    for (const std::string& line : source.lines) lines << QString::fromStdString(line);
    auto* editor = new SourceEditor(lines.join('\n'));
    editor->ColourAs(QString::fromStdString(source.name));
    editor->setObjectName(QString::fromStdString("source:" + source.name));
    ConnectGutter(editor, file);
    connect(editor, &SourceEditor::AddWatchRequested, this, &SourceView::WatchRequested);
    editor->SetHover(hover_);
    addTab(editor, QString::fromStdString(source.name).section('/', -1));
    setTabToolTip(indexOf(editor), QString::fromStdString(source.path));
    ShowCloseButton(editor, false);
    return editor;
}

std::vector<std::string> SourceView::SetDebugInfo(std::shared_ptr<const DebugInfo> info) {
    for (SourceEditor* editor : editors_) {
        if (editor == nullptr) continue;
        if (editor->editable()) {
            // Kept for the user, without the marks of a program that is gone.
            disconnect(editor, &SourceEditor::GutterClicked, this, nullptr);
            disconnect(editor, &SourceEditor::GutterMenuRequested, this, nullptr);
            editor->SetCurrentLine(0);
            editor->SetCulpritLine(0);
            editor->SetBreakpointLines({});
            editor->SetPointMarks({});
        } else {
            delete editor;
        }
    }
    editors_.clear();
    info_ = std::move(info);
    std::vector<std::string> missing;
    if (!info_ || !info_->HasLines()) return missing;
    const std::vector<SourceFile>& files = info_->Files();
    editors_.assign(files.size(), nullptr);
    for (uint32_t i = 0; i < files.size(); ++i) {
        const SourceFile& file = files[i];
        SourceEditor* open = FindSource(QString::fromStdString(file.name));
        if (open == nullptr) open = FindSource(QString::fromStdString(file.path));
        if (open != nullptr) {
            // The program was made from the text the tab holds, unless the
            // names came from elsewhere (an ELF file, the file on disk) and
            // the tab was edited since: its lines then stay as they were.
            QStringList lines;
            for (const std::string& line : file.lines)
                lines << QString::fromLatin1(line.data(), qsizetype(line.size()));
            const QString assembled = lines.join('\n');
            const QString text = open->toPlainText();
            if (text == assembled || text == assembled + '\n') open->TakeAssembledText();
            ConnectGutter(open, i);
            editors_[i] = open;
            continue;
        }
        if (!file.found) {
            missing.push_back(file.name);
            continue;
        }
        editors_[i] = ReadOnlyTab(i);
    }
    return missing;
}

void SourceView::AddSourceTab(SourceEditor* source) {
    source->SetHover(hover_);
    connect(source, &SourceEditor::AddWatchRequested, this, &SourceView::WatchRequested);
    connect(source, &SourceEditor::TitleChanged, this, [this, source] {
        const int index = indexOf(source);
        if (index < 0) return;
        setTabText(index, source->TabTitle());
        setTabToolTip(index, source->path().isEmpty() ? source->key() : source->path());
    });
    if (indexOf(source) < 0) addTab(source, source->TabTitle());
    ShowCloseButton(source, true);
    emit source->TitleChanged();
    setCurrentWidget(source);
}

SourceEditor* SourceView::OpenSource(const QString& path, const ListingText& text) {
    if (SourceEditor* open = FindSource(path); open != nullptr && open->editable()) {
        setCurrentWidget(open);
        return open;
    }
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        SourceEditor* tab = editors_[i];
        if (tab == nullptr || tab->editable()) continue;
        const SourceFile& file = info_->Files()[i];
        if (!SameFile(QString::fromStdString(file.path), path) && !SameFile(QString::fromStdString(file.name), path)) {
            continue;
        }
        // The program's own tab becomes the editor; what was assembled and
        // the file may differ, and then the file is what is edited.
        if (tab->toPlainText() != text.text) {
            tab->setPlainText(text.text);
            tab->document()->setModified(false);
        }
        tab->MakeEditable(QFileInfo(path).absoluteFilePath(), QString::fromStdString(file.name), text.crlf);
        if (tab->toPlainText() == text.text) tab->TakeAssembledText();
        AddSourceTab(tab);
        return tab;
    }
    auto* source = new SourceEditor(text.text);
    source->setObjectName("source:" + path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    source->MakeEditable(absolute, absolute, text.crlf);
    AddSourceTab(source);
    return source;
}

SourceEditor* SourceView::NewSource(const QString& key) {
    auto* source = new SourceEditor(QString());
    source->setObjectName("source:" + key);
    source->MakeEditable({}, key, false);
    AddSourceTab(source);
    return source;
}

void SourceView::CloseSource(SourceEditor* source) {
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editors_[i] != source) continue;
        editors_[i] = nullptr;
        if (info_ && info_->Files()[i].found) editors_[i] = ReadOnlyTab(i);
    }
    delete source;
}

std::vector<SourceEditor*> SourceView::sources() const {
    std::vector<SourceEditor*> open;
    for (int i = 0; i < count(); ++i) {
        auto* source = qobject_cast<SourceEditor*>(widget(i));
        if (source != nullptr && source->editable()) open.push_back(source);
    }
    return open;
}

SourceEditor* SourceView::FindSource(const QString& pathOrKey) const {
    for (SourceEditor* source : sources()) {
        if (source->key() == pathOrKey || SameFile(source->path(), pathOrKey)) return source;
    }
    return nullptr;
}

std::optional<uint32_t> SourceView::FileOf(const SourceEditor* editor) const {
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editor != nullptr && editors_[i] == editor) return i;
    }
    return std::nullopt;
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

SourceEditor* SourceView::frontSource() const { return qobject_cast<SourceEditor*>(currentWidget()); }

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

void SourceView::ShowPointMarks(const std::vector<std::map<uint32_t, uint8_t>>& marksByFile) {
    for (uint32_t i = 0; i < editors_.size(); ++i) {
        if (editors_[i] != nullptr)
            editors_[i]->SetPointMarks(i < marksByFile.size() ? marksByFile[i] : std::map<uint32_t, uint8_t>{});
    }
}
