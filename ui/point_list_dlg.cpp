#include "ui/point_list_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "run/debugger.h"
#include "ui/fixed_font.h"

CPointListDlg::CPointListDlg(Debugger& debugger, PointKind kind, QWidget* parent)
    : QDialog(parent), debugger_(debugger), kind_(kind) {
    setWindowTitle("Dialogfeld");
    setFont(ReadableCourierFont(10));

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // "%04x" sorts as text in address order, so the list's own sorting keeps
    // the order whatever gets removed.
    list_->setSortingEnabled(true);
    const int row = list_->fontMetrics().height() + 2;
    list_->setMinimumSize(list_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 60, row * 10);

    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    clear_ = new QPushButton("Clear", this);
    // Enter belongs to OK; Clear only by a click or its own key.
    clear_->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CPointListDlg::accept);
    connect(clear_, &QPushButton::clicked, this, &CPointListDlg::OnClear);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(clear_);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    std::vector<std::string> points;
    {
        MachineGuard guard(debugger_.engine());
        points = debugger_.points().List(kind_);
    }
    for (const std::string& text : points) list_->addItem(QString::fromStdString(text));
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void CPointListDlg::OnClear() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    const QString text = selected.front()->text();
    delete list_->takeItem(list_->row(selected.front()));
    if (list_->count() > 0) list_->setCurrentRow(0);

    bool ok = false;
    const uint address = text.toUInt(&ok, 16);
    if (!ok || address > 0xFFFF) return;
    MachineGuard guard(debugger_.engine());
    debugger_.points().RemoveAt(kind_, uint16_t(address));
}
