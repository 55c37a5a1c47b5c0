#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Asks the desktop not to suspend the computer for idleness while an alarm is
// armed, so that the alarm does not ring only when someone wakes the
// computer. The first of these that answers holds it: the desktop portal's
// Inhibit with the suspend flag, GNOME's session manager (suspend), the
// freedesktop PowerManagement service (Xfce, KDE), logind's idle inhibitor.
// Nothing here waits on a bus: a service that is missing, or has not answered
// within AnswerTimeoutMs, is passed over for the next, said once on standard
// error, and not asked again in this run.
class IdleSleepInhibitor : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr int AnswerTimeoutMs = 2000;

    IdleSleepInhibitor();
    ~IdleSleepInhibitor() override;

    // Holds off idle sleep, saying `reason` to whoever asks the desktop why.
    // Held already (a snooze), it stays held as it is.
    void hold(const QString& reason);
    // Lets idle sleep come again; an answer still awaited is let go when it comes.
    void release();
    // As release(), when the program ends: the release is handed to the bus
    // before this returns (waiting a moment at most), so that it is not lost
    // with the connection.
    void releaseAtExit();

private Q_SLOTS:
    // The portal's later word on its request: 0 when the desktop took it.
    // D-Bus signals connect by name only.
    void portalResponse(uint response, const QVariantMap& results);

private:
    enum class Way { Portal, GnomeSession, PowerManagement, Logind, None };

    void ask(Way way);
    void askLogind();
    void answered(Way way, const QDBusMessage& reply);
    void passOver(Way way, const QString& why);
    void letGo(bool atExit);
    static Way after(Way way);
    static QString nameOf(Way way);

    bool m_sessionBus = false;
    std::optional<QDBusConnection> m_systemBus;  // connected when logind is first asked
    bool m_wanted = false;
    QString m_reason;
    Way m_asking = Way::None;  // the call in flight
    Way m_held = Way::None;
    uint m_cookie = 0;                // GNOME's and PowerManagement's
    QString m_portalRequest;          // the portal's request, whose closing lets go
    int m_portalRequests = 0;         // for the next request's name
    QDBusUnixFileDescriptor m_fd;     // logind's: closing it lets go
    int m_passedOver = 0;             // a bit per Way
    bool m_toldNoneHolds = false;
};
