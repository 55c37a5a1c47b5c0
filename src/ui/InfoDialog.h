#pragma once

#include "ui_InfoDialog.h"

#include <QDialog>

// the about box, made once at start and shown modally when needed.
class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    TInfoDlg();

    void FormCreate();     // puts the greeting in the message frame; called once, by the constructor
    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TInfoDlg ui;
};
