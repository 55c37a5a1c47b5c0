#include "IntDialog.h"

#include "CentredDialog.h"
#include "FormFonts.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

TIntDlg::TIntDlg()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // The box is drawn for a light face whatever the desktop's theme: its
    // black texts and the grey message panel would be lost on a dark one.
    // Every role is derived from the face colour and marked as the box's own,
    // so a later change of the application palette leaves it alone.
    setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
    ApplyFormFonts(this, "gothic", 24);
    connect(ui.OkButton, &QPushButton::clicked, this, &TIntDlg::OkButtonClick);
    ui.OkButton->setFocus();
    KeepCentredOnScreen(this);
}

void TIntDlg::fill(const QPixmap& picture, const QString& firstLine, const QString& secondLine)
{
    ui.DoImage->setPixmap(picture);
    ui.Label1->setText(firstLine);
    ui.Label2->setText(secondLine);
}

void TIntDlg::OkButtonClick()
{
    close();
}
