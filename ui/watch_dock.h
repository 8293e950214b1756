// The Watch dock: expressions of the debugger's language (run/evaluate.h)
// with their values, worked out again at every stop. A value that differs
// from the one at the stop before is drawn as the register window draws a
// changed register. An expression is added by typing it in the field below
// the list or from a source's selection, and removed with Delete or the
// list's menu; one that does not evaluate shows why in its value.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "run/evaluate.h"

class QLineEdit;
class QTreeWidget;

class WatchView : public QWidget {
    Q_OBJECT

public:
    // Evaluates a text; called with the machine not held.
    using Evaluator = std::function<Evaluation(const std::string&)>;
    explicit WatchView(Evaluator evaluate, QWidget* parent = nullptr);

    // A new expression at the end, evaluated at once; blank ones are not kept.
    void Add(const QString& text);
    // The row's expression goes.
    void Remove(int row);
    // A stop (machine not held): every value again, the changed ones marked.
    void Update();

    std::vector<std::string> expressions() const;
    QTreeWidget* list() const { return list_; }
    QLineEdit* entry() const { return entry_; }
    // Whether the row's value changed at the last stop.
    bool changed(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watch {
        std::string text;
        std::string shown;
        bool changed = false;
    };
    static std::string Shown(const Evaluation& value);
    void Draw(int row);

    Evaluator evaluate_;
    std::vector<Watch> watches_;
    QTreeWidget* list_;
    QLineEdit* entry_;
};
