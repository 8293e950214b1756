#include "ui/memory_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "run/peek.h"
#include "run/program_address.h"
#include "ui/debug_colors.h"
#include "ui/debug_models.h"
#include "ui/fixed_font.h"
#include "ui/register_dlg.h"

MemoryViewModel::MemoryViewModel(Engine& engine, MessageHost& boxes, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), boxes_(boxes) {
    shown_.fill(kNothing);
}

void MemoryViewModel::Refresh() {
    const Machine& m = engine_.machine();
    copy_ = m.memory;
    const Peeker peek(m);
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        const std::optional<uint8_t> byte = peek.Byte(uint16_t(a));
        shown_[a] = byte ? int16_t(*byte) : kNothing;
    }
    emit dataChanged(index(0, 0), index(kRows - 1, kBytesPerRow));
}

QVariant MemoryViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const uint16_t line = uint16_t(index.row() * kBytesPerRow);
    if (index.column() == kTextColumn) {
        if (role != Qt::DisplayRole) return {};
        QString text;
        for (int i = 0; i < kBytesPerRow; ++i) {
            const int16_t b = shown_[uint16_t(line + i)];
            text += b >= 0x20 && b < 0x7f ? QChar(b) : QChar('.');
        }
        return text;
    }
    const uint16_t address = uint16_t(line + index.column());
    switch (role) {
        case Qt::DisplayRole:
            return shown_[address] != kNothing ? QString("%1").arg(shown_[address], 2, 16, QChar('0'))
                                               : QStringLiteral("..");
        case Qt::EditRole: return QString("%1").arg(copy_.data[address], 2, 16, QChar('0'));
        case Qt::ForegroundRole:
            if (changes_ && changes_->ByteChanged(address)) return kChangedValueColor;
            return {};
        case Qt::ToolTipRole: return QString("%1").arg(address, 4, 16, QChar('0'));
        default: return {};
    }
}

QVariant MemoryViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QString("%1").arg(section * kBytesPerRow, 4, 16, QChar('0'));
    if (section == kTextColumn) return QString();
    return QString::number(section, 16);
}

Qt::ItemFlags MemoryViewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() == kTextColumn) return flags;
    // The I/O block answers through its hooks, not through its bytes.
    const uint16_t address = uint16_t(index.row() * kBytesPerRow + index.column());
    if (!(copy_.attributes[address] & ATTR_IO)) flags |= Qt::ItemIsEditable;
    return flags;
}

bool MemoryViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const std::string text = value.toString().toStdString();
    const std::optional<uint16_t> byte = RegisterFieldValue(text, 2);
    if (!byte) {
        boxes_.ShowMessageBox(IllegalValueBox(text));
        return false;
    }
    const uint16_t address = uint16_t(index.row() * kBytesPerRow + index.column());
    {
        MachineGuard guard(engine_);
        Machine& m = engine_.machine();
        m.memory.data[address] = uint8_t(*byte);
        m.memory.attributes[address] |= ATTR_INIT;
        copy_.data[address] = m.memory.data[address];
        copy_.attributes[address] = m.memory.attributes[address];
        shown_[address] = m.memory.data[address];
    }
    emit dataChanged(index, index);
    emit dataChanged(this->index(index.row(), kTextColumn), this->index(index.row(), kTextColumn));
    return true;
}

MemoryView::MemoryView(Engine& engine, MessageHost& boxes, QWidget* parent)
    : QWidget(parent),
      model_(new MemoryViewModel(engine, boxes, this)),
      table_(new QTableView),
      address_(new QLineEdit),
      problem_(new QLabel) {
    address_->setPlaceholderText("Go to address or symbol");
    address_->setClearButtonEnabled(true);
    connect(address_, &QLineEdit::returnPressed, this, &MemoryView::GoToTyped);
    auto* top = new QHBoxLayout;
    top->addWidget(address_, 1);
    top->addWidget(problem_, 2);
    problem_->setStyleSheet("color: #b00000");

    table_->setModel(model_);
    const QFont font = ReadableCourierFont(10);
    table_->setFont(font);
    table_->verticalHeader()->setFont(font);
    table_->horizontalHeader()->setFont(font);
    const QFontMetrics metrics(font);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + 2);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < MemoryViewModel::kBytesPerRow; ++c) {
        table_->setColumnWidth(c, metrics.horizontalAdvance("000"));
    }
    table_->setColumnWidth(MemoryViewModel::kTextColumn, metrics.horizontalAdvance(QString(18, '0')));
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);

    // Data breakpoints on the selection, as a debugger's memory window sets them.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<const char*, uint8_t> kinds[] = {
        {"Break on Read", kWatchRead}, {"Break on Write", kWatchWrite}, {"Break on Access", kWatchRead | kWatchWrite}};
    for (const auto& [text, access] : kinds) {
        auto* action = new QAction(text, table_);
        action->setStatusTip("Stop the run when the program touches the selected bytes this way");
        connect(action, &QAction::triggered, this, [this, access = access] {
            const auto [first, count] = SelectedBytes();
            if (count > 0) emit DataBreakpointRequested(first, count, access);
        });
        table_->addAction(action);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
}

void MemoryView::GoTo(uint16_t address) {
    const QModelIndex at =
        model_->index(address / MemoryViewModel::kBytesPerRow, address % MemoryViewModel::kBytesPerRow);
    table_->scrollTo(at, QAbstractItemView::PositionAtTop);
    table_->setCurrentIndex(at);
}

std::pair<uint16_t, int> MemoryView::SelectedBytes() const {
    int first = int(kMemorySize);
    int last = -1;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        const int row = index.row() * MemoryViewModel::kBytesPerRow;
        // The characters' column stands for the whole line's bytes.
        const int from = index.column() == MemoryViewModel::kTextColumn ? row : row + index.column();
        const int to = index.column() == MemoryViewModel::kTextColumn ? row + MemoryViewModel::kBytesPerRow - 1 : from;
        first = std::min(first, from);
        last = std::max(last, to);
    }
    if (last < 0) return {0, 0};
    return {uint16_t(first), last - first + 1};
}

QList<QAction*> MemoryView::breakActions() const { return table_->actions(); }

void MemoryView::GoToTyped() {
    const AddressReading reading = ReadProgramAddress(address_->text().toStdString(), info_.get());
    if (reading.addresses.empty()) {
        problem_->setText(QString::fromStdString(reading.error));
        return;
    }
    problem_->clear();
    GoTo(reading.addresses.front());
}
