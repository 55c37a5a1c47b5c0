/*
 * Emits clicked when the left button is released inside the watched widget, without consuming the
 * event.
 */
#include "ClickNotifier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

ClickNotifier::ClickNotifier(QWidget* watched)
    : QObject(watched)
{
    watched->installEventFilter(this);
}

bool ClickNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        // Qt sends the release to the widget that was pressed, even after a drag outside it.
        if (release->button() == Qt::LeftButton && widget->rect().contains(release->position().toPoint()))
            Q_EMIT clicked();
    }
    return QObject::eventFilter(watched, event);
}
