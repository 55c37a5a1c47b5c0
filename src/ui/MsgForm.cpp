#include "MsgForm.h"

TMsgForm::TMsgForm()
{
    ui.setupUi(this);
    setFixedSize(size());
    setWindowFlag(Qt::WindowStaysOnTopHint);
}
