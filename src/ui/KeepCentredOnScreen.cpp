#include "KeepCentredOnScreen.h"

#include "ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// The window manager tells the frame only once the box has been on screen;
// until then another window's frame is a fair guess, as it is drawn alike.
QSize expectedFrameSize(const QWidget* box)
{
    const QSize own = box->frameGeometry().size();
    if (own != box->size())
        return own;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows) {
        const bool framed = other->windowType() == Qt::Window || other->windowType() == Qt::Dialog;
        if (other != box && framed && other->isVisible())
            return box->size() + other->frameGeometry().size() - other->size();
    }
    return own;
}

void centreOnScreen(QWidget* box)
{
    const QScreen* where = box->screen();
    if (!where)
        return;
    box->move(CentredTopLeft(expectedFrameSize(box), where->availableGeometry()));
}

// The show event comes before the window is mapped, so the move lands first.
class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget* box) : QObject(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            centreOnScreen(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void KeepCentredOnScreen(QWidget* box)
{
    box->installEventFilter(new CentreOnShow(box));
    centreOnScreen(box);
}
