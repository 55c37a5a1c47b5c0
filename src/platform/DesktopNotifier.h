#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// A notification on the desktop's notification service (freedesktop, over the
// session D-Bus), so that an alarm is seen where a window may not raise
// itself. Without a session bus or a service nothing is shown. Nothing here
// waits on the bus but withdraw(): a bus that has stopped answering must not
// hold up the alarm.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Connects to the session bus, while the program starts: connecting later,
    // at the alarm, would wait for a bus that may have stopped answering. A
    // bus given up at start for not answering is taken up once it does.
    DesktopNotifier();

    // Replaces the notification shown before, if any. The body is text, shown
    // as given also by a server that reads markup in it.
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
    void useBus(const QDBusConnection& bus);
    void notify(const QString& summary, const QString& body);

    QDBusConnection m_bus{QString()};  // none until connected
    bool m_busAvailable = false;
    uint m_id = 0;            // of the notification on show, 0 for none
    quint64 m_shows = 0;      // show() calls so far: an answer to an earlier one is stale
    bool m_withdrawn = false;
};
