#pragma once

#include "ui_IntDialog.h"

#include <QDialog>

class QPixmap;

// The interval-warning box, made when first shown and shown modally.
class TIntDlg : public QDialog {
    Q_OBJECT
public:
    TIntDlg();

    // Fills the box for one warning: the activity's picture and the two
    // lines, and what a screen reader says of them as the box opens.
    void fill(const QPixmap& picture, const QString& firstLine, const QString& secondLine, const QString& spoken);

    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TIntDlg ui;
};
