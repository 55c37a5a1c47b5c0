#include "IntDialog.h"

TIntDlg::TIntDlg()
{
    ui.setupUi(this);
    setFixedSize(size());
}
