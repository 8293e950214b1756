#include "ui/disassembly_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "debuginfo/debug_info.h"
#include "disasm/disassembler.h"
#include "ui/debug_colors.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kWheelRows = 3;

}  // namespace

DisassemblyView::DisassemblyView(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), engine_(engine) {
    setFont(ReadableCourierFont(10));
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setRange(0, 0xFFFF);
    verticalScrollBar()->setPageStep(64);
    horizontalScrollBar()->setRange(0, 0);
    const QFontMetrics metrics(font());
    setMinimumWidth(gutterWidth() + metrics.horizontalAdvance(QString(44, '0')));
}

int DisassemblyView::rowHeight() const { return QFontMetrics(font()).height(); }

int DisassemblyView::gutterWidth() const { return 2 * rowHeight(); }

int DisassemblyView::VisibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

void DisassemblyView::Refresh() {
    const Machine& m = engine_.machine();
    // A label takes a row of its own above its instruction.
    std::vector<DisassemblyRow> rows = DisassemblyRows(m, info_.get(), top_, VisibleRows());
    int used = 0;
    size_t keep = 0;
    for (; keep < rows.size(); ++keep) {
        used += rows[keep].label.empty() ? 1 : 2;
        if (used > VisibleRows()) break;
    }
    rows.resize(std::max<size_t>(keep, 1));
    rows_ = std::move(rows);
    settingBar_ = true;
    verticalScrollBar()->setValue(top_);
    settingBar_ = false;
    viewport()->update();
}

void DisassemblyView::FollowPc() {
    const uint16_t pc = engine_.machine().cpu.PC;
    caret_.reset();
    // PC on one of the rows but the last stays where it is on screen.
    for (size_t i = 0; i + 1 < rows_.size(); ++i) {
        if (rows_[i].address == pc) {
            Refresh();
            return;
        }
    }
    ShowAddress(pc);
}

void DisassemblyView::ShowAddress(uint16_t address) {
    // A short window keeps fewer rows above, so the address stays in it.
    const int before = std::min(kRowsBeforePc, VisibleRows() / 3);
    top_ = DisassemblyStartBefore(engine_.machine(), info_.get(), address, before);
    Refresh();
}

void DisassemblyView::SetCulprit(std::optional<uint16_t> address) {
    culprit_ = address;
    viewport()->update();
}

void DisassemblyView::SetTop(uint16_t top) {
    MachineGuard guard(engine_);
    top_ = top;
    Refresh();
}

void DisassemblyView::ScrollRows(int rows) {
    MachineGuard guard(engine_);
    const Machine& m = engine_.machine();
    if (rows < 0) {
        top_ = DisassemblyStartBefore(m, info_.get(), top_, -rows);
    } else {
        for (int i = 0; i < rows; ++i) top_ = uint16_t(top_ + DisassemblyRowLength(m, top_));
    }
    Refresh();
}

void DisassemblyView::scrollContentsBy(int, int) {
    // The bar is the address of the first row: dragging it goes anywhere.
    if (!settingBar_) SetTop(uint16_t(verticalScrollBar()->value()));
}

void DisassemblyView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Later, from the event loop: a resize may come while this thread holds
    // the machine already.
    QMetaObject::invokeMethod(
        this,
        [this] {
            MachineGuard guard(engine_);
            Refresh();
        },
        Qt::QueuedConnection);
}

void DisassemblyView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) ScrollRows(-steps * kWheelRows);
    event->accept();
}

void DisassemblyView::keyPressEvent(QKeyEvent* event) {
    // The caret moves over the rows; at an edge the view moves with it.
    // Without a caret of its own it starts from the current instruction.
    auto caretIndex = [this]() -> int {
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (caret_ ? rows_[i].address == *caret_ : rows_[i].current) return int(i);
        }
        return -1;
    };
    int index = caretIndex();
    switch (event->key()) {
        case Qt::Key_Up:
            if (index <= 0)
                ScrollRows(-1);
            else
                --index;
            break;
        case Qt::Key_Down:
            if (index < 0 || index + 1 >= int(rows_.size()))
                ScrollRows(1), index = int(rows_.size()) - 1;
            else
                ++index;
            break;
        case Qt::Key_PageUp: ScrollRows(-VisibleRows()); break;
        case Qt::Key_PageDown: ScrollRows(VisibleRows()); break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (index >= 0 && index < int(rows_.size())) caret_ = rows_[size_t(index)].address;
    viewport()->update();
    event->accept();
}

void DisassemblyView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int y = 0;
    const int h = rowHeight();
    for (const DisassemblyRow& row : rows_) {
        if (!row.label.empty()) y += h;
        if (event->position().y() >= y && event->position().y() < y + h) {
            caret_ = row.address;
            viewport()->update();
            if (event->position().x() < gutterWidth()) emit ToggleRequested(row.address);
            return;
        }
        y += h;
    }
}

void DisassemblyView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.fillRect(QRect(0, 0, gutterWidth(), viewport()->height()), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int h = rowHeight();
    const int digit = metrics.horizontalAdvance('0');
    const int textLeft = gutterWidth() + 4;
    int y = 0;
    for (const DisassemblyRow& row : rows_) {
        if (!row.label.empty()) {
            QFont bold = font();
            bold.setBold(true);
            painter.setFont(bold);
            painter.setPen(QColor(0x80, 0x00, 0x80));
            painter.drawText(QRect(textLeft, y, viewport()->width(), h), Qt::AlignVCenter,
                             QString::fromStdString(row.label) + ":");
            painter.setFont(font());
            y += h;
        }
        const QRect line(gutterWidth(), y, viewport()->width() - gutterWidth(), h);
        const bool culprit = culprit_ && *culprit_ == row.address && !row.current;
        if (row.current) painter.fillRect(line, kCurrentLineColor);
        if (culprit) painter.fillRect(line, kCulpritLineColor);
        if (caret_ && *caret_ == row.address) {
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
        if (row.breakpoint) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kBreakpointColor);
            painter.drawEllipse(QRectF(2, y + 2, h - 4, h - 4));
        }
        if (culprit) DrawCulpritMark(painter, y, h);
        if (row.current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kCurrentArrowColor);
            const QPointF arrow[] = {{h + 2.0, y + 3.0}, {2.0 * h - 2, y + h / 2.0}, {h + 2.0, y + h - 3.0}};
            painter.drawPolygon(arrow, 3);
        }
        painter.setPen(palette().color(QPalette::Text));
        QString text = QString::fromStdString(row.text);
        const qsizetype tab = text.indexOf('\t');
        if (tab >= 0) text = text.left(tab).leftJustified(7) + text.mid(tab + 1);
        painter.drawText(QRect(textLeft, y, 5 * digit, h), Qt::AlignVCenter,
                         QString("%1").arg(row.address, 4, 16, QChar('0')));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(textLeft + 6 * digit, y, 15 * digit, h), Qt::AlignVCenter,
                         QString::fromStdString(row.bytes));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(textLeft + 21 * digit, y, viewport()->width(), h), Qt::AlignVCenter, text);
        y += h;
    }
}
