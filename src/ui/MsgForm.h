#pragma once

#include "ui_MsgForm.h"

#include <QDialog>

// The joke box, made when first shown and shown modally.
class TMsgForm : public QDialog {
    Q_OBJECT
public:
    TMsgForm();

    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TMsgForm ui;
};
