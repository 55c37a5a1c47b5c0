#pragma once

#include "ui_MsgForm.h"

#include <QDialog>

// the joke box, made once at start and shown modally when needed.
class TMsgForm : public QDialog {
    Q_OBJECT
public:
    TMsgForm();

    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TMsgForm ui;
};
