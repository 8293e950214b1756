#include "ui/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

FindBar::FindBar(std::function<QPlainTextEdit*()> target, QWidget* parent)
    : QWidget(parent),
      target_(std::move(target)),
      field_(new QLineEdit),
      matchCase_(new QCheckBox("Match &case")),
      note_(new QLabel) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel("Find:");
    label->setBuddy(field_);
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(220);
    auto* previous = new QToolButton;
    previous->setText("Previous");
    previous->setToolTip("Find the previous match (Shift+F3)");
    auto* next = new QToolButton;
    next->setText("Next");
    next->setToolTip("Find the next match (F3)");
    auto* close = new QToolButton;
    close->setText("Close");
    close->setToolTip("Close the find bar (Esc)");
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(matchCase_);
    layout->addWidget(note_, 1);
    layout->addWidget(close);
    connect(field_, &QLineEdit::returnPressed, this, [this] { Find(false); });
    connect(field_, &QLineEdit::textEdited, this, [this] {
        note_->clear();
        field_->setStyleSheet({});
    });
    connect(previous, &QToolButton::clicked, this, [this] { Find(true); });
    connect(next, &QToolButton::clicked, this, [this] { Find(false); });
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    hide();
}

void FindBar::Open() {
    if (QPlainTextEdit* editor = target_()) {
        const QString selected = editor->textCursor().selectedText();
        if (!selected.isEmpty() && !selected.contains(QChar(0x2029))) field_->setText(selected);
    }
    show();
    field_->setFocus();
    field_->selectAll();
}

bool FindBar::Find(bool backwards) {
    QPlainTextEdit* editor = target_();
    const QString text = field_->text();
    if (editor == nullptr || text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (backwards) flags |= QTextDocument::FindBackward;
    if (matchCase_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    QTextCursor found = editor->document()->find(text, editor->textCursor(), flags);
    bool wrapped = false;
    if (found.isNull()) {
        // Round the end to the other side.
        QTextCursor from(editor->document());
        if (backwards) from.movePosition(QTextCursor::End);
        found = editor->document()->find(text, from, flags);
        wrapped = true;
    }
    if (found.isNull()) {
        note_->setText(QString("\"%1\" not found").arg(text));
        field_->setStyleSheet("background: #f8d0d0");
        return false;
    }
    editor->setTextCursor(found);
    editor->centerCursor();
    note_->setText(wrapped ? (backwards ? "Went on from the end" : "Went on from the start") : QString());
    field_->setStyleSheet({});
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        if (QPlainTextEdit* editor = target_()) editor->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}
