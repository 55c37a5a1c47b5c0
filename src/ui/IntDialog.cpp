#include "IntDialog.h"

#include "KeepCentredOnScreen.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "OwnPictures.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

TIntDlg::TIntDlg()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setWindowIcon(OwnIcon(QStringLiteral("icon")));
    // Its own, so that a dark desktop theme, even one chosen later, leaves it alone.
    setPalette(LightPalette());
    ApplyFormFonts(this, "gothic", 24);
    connect(ui.OkButton, &QPushButton::clicked, this, &TIntDlg::OkButtonClick);
    ui.OkButton->setFocus();
    KeepCentredOnScreen(this);
}

void TIntDlg::fill(const QPixmap& picture, const QString& firstLine, const QString& secondLine, const QString& spoken)
{
    ui.DoImage->setPixmap(picture);
    ui.Label1->setText(firstLine);
    ui.Label2->setText(secondLine);
    // Read with the box's name as it opens: a screen reader reads a dialog's
    // loose labels only when they hold several words apart, which a Japanese
    // line never does.
    setAccessibleDescription(spoken);
}

void TIntDlg::OkButtonClick()
{
    close();
}
