#pragma once

#include "ui_InfoDialog.h"

#include <QDialog>

// the about box, made once at start and shown modally when needed.
class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    TInfoDlg();

private:
    Ui::TInfoDlg ui;
};
