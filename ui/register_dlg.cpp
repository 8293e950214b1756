#include "ui/register_dlg.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>

#include "run/formatted_input.h"
#include "ui/debug_colors.h"
#include "ui/fixed_font.h"

namespace {

constexpr int kFontPoints = 8;
// The window's size and first place, in dialog units of its font.
constexpr int kWidthDlu = 120;
constexpr int kHeightDlu = 177;
constexpr int kLeftDlu = 200;
constexpr int kTopDlu = 20;

struct RegisterRow {
    const char* label;
    const char* format;
    int digits;
    uint16_t (*get)(const CpuState&);
    void (*set)(CpuState&, uint16_t);
};

// In the order of the fields: A and B, X and Y, SP and PC, two to a line.
constexpr RegisterRow kRegisters[CRegisterDlg::kRegisterCount] = {
    {"A", "%02x", 2, [](const CpuState& c) -> uint16_t { return c.GetA(); },
     [](CpuState& c, uint16_t v) { c.SetA(uint8_t(v)); }},
    {"B", "%02x", 2, [](const CpuState& c) -> uint16_t { return c.GetB(); },
     [](CpuState& c, uint16_t v) { c.SetB(uint8_t(v)); }},
    {"X", "%04x", 4, [](const CpuState& c) { return c.GetX(); }, [](CpuState& c, uint16_t v) { c.SetX(v); }},
    {"Y", "%04x", 4, [](const CpuState& c) { return c.GetY(); }, [](CpuState& c, uint16_t v) { c.SetY(v); }},
    {"SP", "%04x", 4, [](const CpuState& c) { return c.GetSP(); }, [](CpuState& c, uint16_t v) { c.SetSP(v); }},
    {"PC", "%04x", 4, [](const CpuState& c) { return c.GetPC(); }, [](CpuState& c, uint16_t v) { c.SetPC(v); }},
};

struct FlagRow {
    const char* label;
    uint8_t (CpuState::*get)() const;
    void (CpuState::*set)(unsigned);
};

// The CCR's bit order, high bit first: S X H I above N Z V C.
constexpr FlagRow kFlags[CRegisterDlg::kFlagCount] = {
    {"S", &CpuState::GetFlagS, &CpuState::SetFlagS}, {"X", &CpuState::GetFlagX, &CpuState::SetFlagX},
    {"H", &CpuState::GetFlagH, &CpuState::SetFlagH}, {"I", &CpuState::GetFlagI, &CpuState::SetFlagI},
    {"N", &CpuState::GetFlagN, &CpuState::SetFlagN}, {"Z", &CpuState::GetFlagZ, &CpuState::SetFlagZ},
    {"V", &CpuState::GetFlagV, &CpuState::SetFlagV}, {"C", &CpuState::GetFlagC, &CpuState::SetFlagC},
};

// A refresh that finds the value unchanged leaves the text alone, so the
// caret stays where the user left it.
void ShowText(QLineEdit* field, const char* text) {
    const QString shown = QString::fromLatin1(text);
    if (field->text() != shown) field->setText(shown);
}

}  // namespace

MessageBoxText IllegalValueBox(const std::string& text) { return {text, "Illegal Value", BoxIcon::Error}; }

std::optional<uint16_t> RegisterFieldValue(std::string_view text, int digits) {
    size_t first = 0;
    size_t end = text.size();
    while (first < end && IsFormattedSpace(text[first])) ++first;
    while (end > first && IsFormattedSpace(text[end - 1])) --end;
    if (end == first || end - first > size_t(digits)) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = first; i < end; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + uint32_t(digit);
    }
    return uint16_t(value);
}

CRegisterDlg::CRegisterDlg(Engine& engine, MessageHost& boxes, QWidget* parent)
    : QDialog(parent), engine_(engine), boxes_(boxes) {
    setWindowTitle(QStringLiteral("CPU"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QFont font = CourierFont(kFontPoints);
    setFont(font);
    const QFontMetrics metrics(font);

    auto* registers = new QGroupBox(QStringLiteral("Registers"));
    auto* registerGrid = new QGridLayout(registers);
    for (int i = 0; i < kRegisterCount; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kRegisters[i].label));
        auto* field = new QLineEdit;
        field->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("000000")) + 8);
        label->setBuddy(field);
        registerGrid->addWidget(label, i / 2, (i % 2) * 2);
        registerGrid->addWidget(field, i / 2, (i % 2) * 2 + 1);
        // Only the user's typing: the texts a refresh writes never come back.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnRegisterTyped(i); });
        connect(field, &QLineEdit::returnPressed, this, [this, i] { CommitRegister(i, true); });
        field->installEventFilter(this);
        fields_[size_t(i)] = field;
    }

    auto* flags = new QGroupBox(QStringLiteral("Flags"));
    auto* flagGrid = new QGridLayout(flags);
    for (int i = 0; i < kFlagCount; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kFlags[i].label));
        flagGrid->addWidget(box, i / 4, i % 4);
        connect(box, &QCheckBox::clicked, this, [this, i](bool ticked) { OnFlagClicked(i, ticked); });
        flags_[size_t(i)] = box;
    }

    auto* ticks = new QGroupBox(QStringLiteral("E Clock Ticks"));
    ticks_ = new QLabel(QStringLiteral("0"));
    // Room for ten digits at first; a longer count widens the label.
    ticks_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("4294967296")));
    (new QVBoxLayout(ticks))->addWidget(ticks_);

    auto* load = new QGroupBox(QStringLiteral("CPU Load"));
    load_ = new QLabel(QStringLiteral("100.0 %"));
    (new QVBoxLayout(load))->addWidget(load_);

    reset_ = new QPushButton(QStringLiteral("RESET"));
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, &CRegisterDlg::OnReset);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(registers);
    layout->addWidget(flags);
    layout->addWidget(ticks);
    layout->addWidget(load);
    layout->addWidget(reset_);
    layout->addStretch();

    const QPoint size = DialogUnits(font, kWidthDlu, kHeightDlu);
    resize(QSize(size.x(), size.y()).expandedTo(minimumSizeHint()));
    move(DialogUnits(font, kLeftDlu, kTopDlu));

    MachineGuard guard(engine_);
    Refresh();
}

void CRegisterDlg::Refresh() {
    const CpuState& cpu = engine_.machine().cpu;
    char text[8];
    for (int i = 0; i < kRegisterCount; ++i) {
        // Half-typed text is the user's until Enter, leaving or Escape.
        if (fields_[size_t(i)]->isModified()) continue;
        std::snprintf(text, sizeof text, kRegisters[i].format, unsigned(kRegisters[i].get(cpu)));
        ShowText(fields_[size_t(i)], text);
    }
    ShowTicks();
    for (int i = 0; i < kFlagCount; ++i) flags_[size_t(i)]->setChecked((cpu.*kFlags[i].get)() != 0);
}

void CRegisterDlg::ShowTicks() {
    // The engine's 64-bit count: the CPU's own counter wraps within a long run.
    const EClockCount count = engine_.EClocks();
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(count.eClocks));
    ticks_->setText(QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%5.1f %%", count.CpuLoadPercent());
    load_->setText(QString::fromLatin1(text));
}

void CRegisterDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CRegisterDlg::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < kRegisterCount; ++i) {
        QLineEdit* field = fields_[size_t(i)];
        if (watched != field) continue;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            field->isModified()) {
            RestoreRegister(i);
            return true;
        }
        // The field's own context menu takes the focus for a moment; the
        // user is still editing.
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            CommitRegister(i, false);
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CRegisterDlg::OnRegisterTyped(int index) {
    const std::string text = fields_[size_t(index)]->text().toStdString();
    ShowValidity(index, RegisterFieldValue(text, kRegisters[index].digits).has_value());
}

void CRegisterDlg::ShowValidity(int index, bool valid) {
    QLineEdit* field = fields_[size_t(index)];
    if (valid) {
        field->setPalette(FieldPalette(index));
        field->setToolTip(QString());
        return;
    }
    QPalette red = field->palette();
    red.setColor(QPalette::Text, Qt::red);
    field->setPalette(red);
    const int digits = kRegisters[index].digits;
    field->setToolTip(QString("%1 takes %2 hexadecimal digits, %3 to %4")
                          .arg(QString::fromLatin1(kRegisters[index].label), digits == 2 ? "one or two" : "one to four",
                               QString(digits, '0'), QString(digits, 'f')));
}

void CRegisterDlg::CommitRegister(int index, bool fromEnter) {
    QLineEdit* field = fields_[size_t(index)];
    if (committing_ || !field->isModified()) return;
    committing_ = true;
    const std::string text = field->text().toStdString();
    const std::optional<uint16_t> value = RegisterFieldValue(text, kRegisters[index].digits);
    if (value) {
        MachineGuard guard(engine_);
        kRegisters[index].set(engine_.machine().cpu, *value);
    } else if (!text.empty()) {
        // The box is modal, so the machine is not held while it shows. An
        // emptied field is no entry at all: it simply shows the value again.
        boxes_.ShowMessageBox(IllegalValueBox(text));
    }
    RestoreRegister(index);
    if (!value && fromEnter) {
        field->setFocus();
        field->selectAll();
    }
    committing_ = false;
}

void CRegisterDlg::RestoreRegister(int index) {
    QLineEdit* field = fields_[size_t(index)];
    char text[8];
    {
        MachineGuard guard(engine_);
        std::snprintf(text, sizeof text, kRegisters[index].format,
                      unsigned(kRegisters[index].get(engine_.machine().cpu)));
    }
    field->setText(QString::fromLatin1(text));
    field->setModified(false);
    ShowValidity(index, true);
}

QPalette CRegisterDlg::FieldPalette(int index) const {
    QPalette palette;
    if (changes_[size_t(index)]) palette.setColor(QPalette::Text, kChangedValueColor);
    return palette;
}

void CRegisterDlg::ShowChanges(const RegisterChanges& changed) {
    changes_ = changed;
    for (int i = 0; i < kRegisterCount; ++i) {
        // A field the user is typing into keeps its own colour.
        if (!fields_[size_t(i)]->isModified()) fields_[size_t(i)]->setPalette(FieldPalette(i));
    }
    for (int i = 0; i < kFlagCount; ++i) {
        QPalette palette;
        if (changed[size_t(kRegisterCount + i)]) {
            palette.setColor(QPalette::WindowText, kChangedValueColor);
            palette.setColor(QPalette::ButtonText, kChangedValueColor);
        }
        flags_[size_t(i)]->setPalette(palette);
        QFont font = flags_[size_t(i)]->font();
        font.setBold(changed[size_t(kRegisterCount + i)]);
        flags_[size_t(i)]->setFont(font);
    }
}

void CRegisterDlg::OnFlagClicked(int index, bool ticked) {
    MachineGuard guard(engine_);
    (engine_.machine().cpu.*kFlags[index].set)(ticked ? 1 : 0);
}

void CRegisterDlg::OnReset() {
    MachineGuard guard(engine_);
    Machine& m = engine_.machine();
    m.cpu.ClearCounters();
    // Nothing is owed to the board between runs; a look at it (run/peek.h)
    // must not take the cleared counter for clocks owed since.
    m.events.settledAt = m.cpu.EClockTicks;
    engine_.RestartEClockCount();
    ShowTicks();
}
