#include "ui/watch_dock.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/debug_colors.h"

WatchView::WatchView(Evaluator evaluate, QWidget* parent) : QWidget(parent), evaluate_(std::move(evaluate)) {
    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Expression", "Value"});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 160);
    list_->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction("Remove Watch", list_);
    connect(remove, &QAction::triggered, this, [this] {
        // From the bottom, so the rows above keep their numbers.
        for (int row = list_->topLevelItemCount() - 1; row >= 0; --row) {
            if (list_->topLevelItem(row)->isSelected()) Remove(row);
        }
    });
    list_->addAction(remove);
    entry_ = new QLineEdit(this);
    entry_->setPlaceholderText("Add a watch: X, [count], count:2, A + B...");
    connect(entry_, &QLineEdit::returnPressed, this, [this] {
        Add(entry_->text());
        entry_->clear();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    layout->addWidget(entry_);
}

std::string WatchView::Shown(const Evaluation& value) {
    return value.error.empty() ? value.result : "<" + value.error + ">";
}

void WatchView::Add(const QString& text) {
    const std::string expression = text.simplified().toStdString();
    if (expression.empty()) return;
    watches_.push_back({expression, Shown(evaluate_(expression)), false});
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(expression));
    Draw(int(watches_.size()) - 1);
}

void WatchView::Remove(int row) {
    if (row < 0 || row >= int(watches_.size())) return;
    watches_.erase(watches_.begin() + row);
    delete list_->takeTopLevelItem(row);
}

void WatchView::Update() {
    for (size_t row = 0; row < watches_.size(); ++row) {
        Watch& watch = watches_[row];
        std::string now = Shown(evaluate_(watch.text));
        watch.changed = now != watch.shown;
        watch.shown = std::move(now);
        Draw(int(row));
    }
}

void WatchView::Draw(int row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    const Watch& watch = watches_[size_t(row)];
    item->setText(1, QString::fromStdString(watch.shown));
    item->setToolTip(1, QString::fromStdString(watch.shown));
    item->setForeground(1, watch.changed ? QBrush(kChangedValueColor) : list_->palette().text());
}

std::vector<std::string> WatchView::expressions() const {
    std::vector<std::string> texts;
    for (const Watch& watch : watches_) texts.push_back(watch.text);
    return texts;
}

bool WatchView::changed(int row) const {
    return row >= 0 && row < int(watches_.size()) && watches_[size_t(row)].changed;
}

bool WatchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (QAction* action : list_->actions()) action->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
