#pragma once

#include "ui_InfoDialog.h"

#include <QDialog>

// The about box, made when first shown and shown modally.
class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    TInfoDlg();

    void FormCreate();     // puts the greeting in the message frame; called once, by the constructor
    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TInfoDlg ui;
};
