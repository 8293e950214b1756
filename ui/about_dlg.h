// Info menu: About and Copyright Notice. Fixed text, no machine state.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// No buttons: the close box or Escape ends it.
class CCopyrightDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCopyrightDlg(QWidget* parent = nullptr);
};

// Each runs its dialog modally until the user closes it.
void ShowAboutDlg(QWidget* parent);
void ShowCopyrightDlg(QWidget* parent);
