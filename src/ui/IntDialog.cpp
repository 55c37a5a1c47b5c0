#include "IntDialog.h"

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
    centreOnScreen();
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

// A dialog without a parent is placed over whichever window has the focus,
// or wherever the window manager likes; this box belongs in the middle of its screen.
void TIntDlg::showEvent(QShowEvent* event)
{
    centreOnScreen();
    QDialog::showEvent(event);
}

void TIntDlg::centreOnScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    QRect frame(QPoint(), expectedFrameSize());
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

// The window manager tells the frame only once the box has been on screen;
// until then another window's frame is a fair guess, as it is drawn alike.
QSize TIntDlg::expectedFrameSize() const
{
    const QSize own = frameGeometry().size();
    if (own != size())
        return own;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows) {
        const bool framed = other->windowType() == Qt::Window || other->windowType() == Qt::Dialog;
        if (other != this && framed && other->isVisible())
            return size() + other->frameGeometry().size() - other->size();
    }
    return own;
}
