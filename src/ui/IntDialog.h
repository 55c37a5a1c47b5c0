#pragma once

#include "ui_IntDialog.h"

#include <QDialog>

// the interval-warning box, made once at start and shown modally when needed.
class TIntDlg : public QDialog {
    Q_OBJECT
public:
    TIntDlg();

private:
    Ui::TIntDlg ui;
};
