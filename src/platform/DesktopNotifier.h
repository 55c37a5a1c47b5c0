#pragma once

#include <QObject>
#include <QString>

// A notification on the desktop's notification service (freedesktop, over the
// session D-Bus), so that an alarm is seen where a window may not raise
// itself. Without a session bus or a service nothing is shown, and nothing waits.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    DesktopNotifier();

    // Replaces the notification shown before, if any.
    void show(const QString& summary, const QString& body);
    // Takes the notification away, waiting briefly so that it goes even when
    // the program ends right after.
    void withdraw();

Q_SIGNALS:
    // The user clicked the notification.
    void activated();

private Q_SLOTS:
    // D-Bus signals connect by name only.
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    bool m_busAvailable = false;
    uint m_id = 0;          // of the notification on show, 0 for none
    bool m_pending = false; // a show whose id has not come back yet
    bool m_withdrawn = false;
};
