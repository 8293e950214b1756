#include "ui/about_dlg.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr const char* kNameAndVersion = "Zentrel Version 0.1";
constexpr const char* kCopyrightLine = "Copyright (C) 2026 The Zentrel developers";

constexpr const char* kAboutDetails =
    "An M68HC11 simulator and debugger\n"
    "Written by the Zentrel developers\n"
    "https://zentrel.example.org\n"
    "zentrel@example.org";

constexpr const char* kNotice[] = {
    "Zentrel, M68HC11 simulator and debugger.\n"
    "Copyright (C) 2026 The Zentrel developers. All rights reserved.",

    "Zentrel is provided \"as is\", without warranty of any kind, express or implied, including but not "
    "limited to the warranties of merchantability, fitness for a particular purpose and non-infringement. "
    "The whole risk as to the quality and performance of the program and of the simulation it gives is "
    "with you.",

    "By installing, copying or otherwise using Zentrel you accept the terms of this notice. If you do not "
    "accept them, do not use the program.",

    "No licence or other right is granted beyond what this notice states. You may not take the program "
    "apart, decompile, disassemble or otherwise reverse engineer it.",

    "In no event shall the Zentrel developers be liable for any damages whatsoever, direct or indirect, "
    "including loss of data, profit or time, arising out of the use of or the inability to use the "
    "program, even if they have been told of the possibility of such damages.",
};

QLabel* TextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Zentrel");

    // The frame gives the application its icon; a bare test run has none.
    QIcon icon = windowIcon();
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(32, 32));

    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);

    auto* name = new QVBoxLayout;
    name->addWidget(TextLabel(kNameAndVersion, this));
    name->addWidget(TextLabel(kCopyrightLine, this));
    name->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    layout->addWidget(iconLabel, 0, 0, Qt::AlignTop);
    layout->addLayout(name, 0, 1);
    layout->addWidget(TextLabel(kAboutDetails, this), 0, 2, Qt::AlignTop);
    layout->addWidget(ok, 0, 3, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CCopyrightDlg::CCopyrightDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Copyright Notice");

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    for (const char* block : kNotice) {
        QLabel* label = TextLabel(block, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // About five hundred pixels reads as a page, not a banner.
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void ShowAboutDlg(QWidget* parent) {
    CAboutDlg dlg(parent);
    dlg.exec();
}

void ShowCopyrightDlg(QWidget* parent) {
    CCopyrightDlg dlg(parent);
    dlg.exec();
}
