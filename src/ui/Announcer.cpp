#include "Announcer.h"

#include <QAccessible>

Announcer::Announcer(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    hide();
}

// The notification "appears" each time: a screen reader reads it out when it
// is told so, whether or not the window is active.
void Announcer::say(const QString& text)
{
    setAccessibleName(text);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
