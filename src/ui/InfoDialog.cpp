#include "InfoDialog.h"

TInfoDlg::TInfoDlg()
{
    ui.setupUi(this);
    setFixedSize(size());
}
