// Find in the text in front: a bar under the tabs with the text to look
// for, the case rule and the way to go; the search wraps round the end.
#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class FindBar : public QWidget {
    Q_OBJECT

public:
    // target gives the editor to search, null when there is none.
    explicit FindBar(std::function<QPlainTextEdit*()> target, QWidget* parent = nullptr);

    // Shown with the keyboard, the selection (one line of it) as the text.
    void Open();
    // The next (or previous) match selected in the editor; false when there
    // is none anywhere, which the bar says.
    bool Find(bool backwards = false);

    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* note() const { return note_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<QPlainTextEdit*()> target_;
    QLineEdit* field_;
    QCheckBox* matchCase_;
    QLabel* note_;
};
