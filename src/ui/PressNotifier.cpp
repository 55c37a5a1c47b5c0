/*
 * A press on the widget sets m_held and extends the filter to the whole application; the next
 * release seen there undoes both.
 */
#include "PressNotifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PressNotifier::PressNotifier(QWidget* watched)
    : QObject(watched)
    , m_watched(watched)
{
    watched->installEventFilter(this);
}

bool PressNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_held && watched == m_watched && event->type() == QEvent::MouseButtonPress) {
        // Every event of the program is looked at only while the button is held.
        m_held = true;
        QCoreApplication::instance()->installEventFilter(this);
        Q_EMIT pressed();
    } else if (m_held && event->type() == QEvent::MouseButtonRelease) {
        // Cleared at once: the widget's own filter may get this same release next, and must not
        // report it twice.
        m_held = false;
        QCoreApplication::instance()->removeEventFilter(this);
        Q_EMIT released();
    }
    return QObject::eventFilter(watched, event);
}
