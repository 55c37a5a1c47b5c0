#include "MsgForm.h"

#include "KeepCentredOnScreen.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "OwnPictures.h"

#include <QPalette>

TMsgForm::TMsgForm()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(size());
    setWindowIcon(OwnIcon(QStringLiteral("icon")));
    // Its own, so that a dark desktop theme, even one chosen later, leaves it alone.
    setPalette(LightPalette());
    ApplyFormFonts(this, "gothic", 12);
    connect(ui.OkButton, &QPushButton::clicked, this, &TMsgForm::OkButtonClick);
    ui.OkButton->setFocus();
    // Read with the box's name as it opens, as a Japanese line alone is not.
    setAccessibleDescription(ui.Label1->text());
    KeepCentredOnScreen(this);
}

void TMsgForm::OkButtonClick()
{
    close();
}
