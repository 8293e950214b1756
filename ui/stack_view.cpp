#include "ui/stack_view.h"

#include <QHeaderView>

#include "ui/debug_models.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kPlaceRole = Qt::UserRole;

}  // namespace

StackView::StackView(Engine& engine, QWidget* parent) : QTreeWidget(parent), engine_(engine) {
    setFont(ReadableCourierFont(10));
    setColumnCount(3);
    setHeaderLabels({"Stack", "Bytes", "Called from"});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    const QFontMetrics metrics(font());
    setColumnWidth(0, metrics.horizontalAdvance("000000"));
    setColumnWidth(1, metrics.horizontalAdvance("0000000"));
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QVariant place = item->data(0, kPlaceRole);
        if (place.isValid()) emit PlaceRequested(uint16_t(place.toUInt()));
    });
}

void StackView::Refresh() {
    const std::vector<StackRow> rows = StackRows(engine_.machine(), info_.get());
    // Rows are reused so a refresh during a run keeps the selection and the
    // scroll position.
    while (topLevelItemCount() > int(rows.size())) delete takeTopLevelItem(topLevelItemCount() - 1);
    while (topLevelItemCount() < int(rows.size())) addTopLevelItem(new QTreeWidgetItem);
    for (size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = topLevelItem(int(i));
        const StackRow& row = rows[i];
        item->setText(0, QString("%1").arg(row.slot, 4, 16, QChar('0')));
        item->setText(1, QString::fromStdString(row.bytes));
        item->setText(2, QString::fromStdString(row.text));
        item->setData(0, kPlaceRole, row.place ? QVariant(unsigned(*row.place)) : QVariant());
    }
}
