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
// is told so, whether or not the window is active. Before the window is
// first shown (the command line choosing and starting) nobody has acted.
void Announcer::say(const QString& text)
{
    if (!window()->isVisible())
        return;
    setAccessibleName(text);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
