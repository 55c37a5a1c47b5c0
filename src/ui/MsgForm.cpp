#include "MsgForm.h"

#include "CentredDialog.h"
#include "FormFonts.h"

#include <QPalette>

TMsgForm::TMsgForm()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(size());
    // Drawn for a light face whatever the desktop's theme, as the navy line
    // would be lost on a dark one; the palette is the box's own.
    setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
    ApplyFormFonts(this, "gothic", 12);
    connect(ui.OkButton, &QPushButton::clicked, this, &TMsgForm::OkButtonClick);
    ui.OkButton->setFocus();
    KeepCentredOnScreen(this);
}

void TMsgForm::OkButtonClick()
{
    close();
}
