#pragma once

#include "ui_IntDialog.h"

#include <QDialog>

class QPixmap;

// The interval-warning box, made when first shown and shown modally.
class TIntDlg : public QDialog {
    Q_OBJECT
public:
    TIntDlg();

    // Fills the box for one warning: the activity's picture and the two lines.
    void fill(const QPixmap& picture, const QString& firstLine, const QString& secondLine);

    void OkButtonClick();  // closes the box, ending its modal showing; nothing else

private:
    Ui::TIntDlg ui;
};
