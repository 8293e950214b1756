// The Clear dialog of the Breakpoints and Watchpoints menus: lists every
// address that holds a point of the one kind and takes them off entry by
// entry.
#pragma once

#include <QDialog>
#include <cstdint>

#include "run/point_table.h"

class Debugger;
class QListWidget;
class QPushButton;

class CPointListDlg : public QDialog {
    Q_OBJECT

public:
    CPointListDlg(Debugger& debugger, PointKind kind, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* clearButton() const { return clear_; }

private:
    void OnClear();

    Debugger& debugger_;
    PointKind kind_;
    QListWidget* list_;
    QPushButton* clear_;
};
