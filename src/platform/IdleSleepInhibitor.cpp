/*
 * Keeps one idle-suspend inhibition at a time by trying several D-Bus services in a fixed order.
 * hold() starts the chain at ask(), which sends one asynchronous call; answered() either records
 * the service as the holder or hands over to passOver(), which marks it as failed and asks the
 * next. release() and releaseAtExit() go through letGo(), which undoes the inhibition in the
 * manner of the service that granted it. m_wanted holds the caller's latest wish, so that an
 * answer arriving after a release is undone at once. Replies and the portal's signal come through
 * the event loop, so the members need no lock.
 */
#include "IdleSleepInhibitor.h"

#include "SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <cstdio>
#include <thread>
#include <utility>

namespace {

const QString AppId = QStringLiteral("io.github.tapbell.Tapbell");

// The portal's and GNOME's flag for suspending the computer.
constexpr uint SuspendFlag = 4;

const QString PortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QDBusMessage portalInhibit(const QString& reason, const QString& token)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << SuspendFlag
         << QVariantMap{{QStringLiteral("reason"), reason}, {QStringLiteral("handle_token"), token}};
    return call;
}

// Where the portal puts the request made with `token`: known before the call,
// so that its answer cannot come before it is listened for.
QString portalRequestPath(const QDBusConnection& bus, const QString& token)
{
    // The unique bus name becomes a path element: ":1.42" loses its colon and turns into "1_42",
    // so the token tapbell1 gives a path ending in /request/1_42/tapbell1.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QDBusMessage gnomeSessionCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                                          QStringLiteral("/org/gnome/SessionManager"),
                                          QStringLiteral("org.gnome.SessionManager"), method);
}

QDBusMessage powerManagementCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PowerManagement"),
                                          QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                          QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), method);
}

QDBusMessage logindInhibit(const QString& reason)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "idle" covers only idleness, so a suspend the user asks for is not held off; "block" holds
    // for as long as the returned descriptor stays open.
    call << QStringLiteral("idle") << QStringLiteral("Tapbell") << reason << QStringLiteral("block");
    return call;
}

}  // namespace

// Whether there is a session bus is settled once here; ask() goes by that answer for the whole
// run.
IdleSleepInhibitor::IdleSleepInhibitor()
    : m_sessionBus(SessionBusExists())
{
}

IdleSleepInhibitor::~IdleSleepInhibitor() = default;

void IdleSleepInhibitor::hold(const QString& reason)
{
    m_wanted = true;
    m_reason = reason;
    // With a call still in flight no second one is sent: its answer finds m_wanted true again and
    // is kept, even if release() came in between.
    if (m_held != Way::None || m_asking != Way::None)
        return;
    // Starting from the first way each time is cheap, as ask() skips those already marked as
    // failed.
    ask(Way::Portal);
}

void IdleSleepInhibitor::release()
{
    // Cleared before letGo(), which can do nothing while an answer is awaited; answered() then
    // sees the flag and lets go itself.
    m_wanted = false;
    letGo(false);
}

void IdleSleepInhibitor::releaseAtExit()
{
    m_wanted = false;
    letGo(true);
}

IdleSleepInhibitor::Way IdleSleepInhibitor::after(Way way)
{
    // Relies on the order of the enumerators in Way: that order is the order of asking, and None
    // must directly follow Logind.
    return way == Way::Logind || way == Way::None ? Way::None : Way(int(way) + 1);
}

QString IdleSleepInhibitor::nameOf(Way way)
{
    switch (way) {
    case Way::Portal:
        return QStringLiteral("the desktop portal");
    case Way::GnomeSession:
        return QStringLiteral("GNOME's session manager");
    case Way::PowerManagement:
        return QStringLiteral("the power manager");
    case Way::Logind:
        return QStringLiteral("logind");
    case Way::None:
        break;
    }
    return {};
}

// The first way from `way` on that has not failed in this run.
void IdleSleepInhibitor::ask(Way way)
{
    // Bit n stands for the way with value n: with m_passedOver at 3, the portal and GNOME are
    // skipped and PowerManagement is asked.
    while (way != Way::None && (m_passedOver & (1 << int(way))))
        way = after(way);
    // Set before anything is sent, since hold(), portalResponse() and askLogind()'s late
    // connection all go by it.
    m_asking = way;
    if (way == Way::None) {
        if (std::exchange(m_toldNoneHolds, true))
            return;
        std::fprintf(stderr, "tapbell: nothing keeps the computer awake for the alarm; it rings only if the "
                             "computer is awake at its minute\n");
        return;
    }
    if (way == Way::Logind) {
        askLogind();
        return;
    }
    if (!m_sessionBus) {
        // Comes back into ask() with the next way, so without a session bus the three ways that
        // need it fall through to logind in one go.
        passOver(way, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call;
    switch (way) {
    case Way::Portal: {
        // A new number for each request keeps a late Response to an earlier one from matching the
        // current path.
        const QString token = QStringLiteral("tapbell%1").arg(++m_portalRequests);
        m_portalRequest = portalRequestPath(QDBusConnection::sessionBus(), token);
        // With no service named, Qt does not wait for the bus to say who owns it.
        QDBusConnection::sessionBus().connect(QString(), m_portalRequest, PortalRequestInterface,
                                              QStringLiteral("Response"), this,
                                              SLOT(portalResponse(uint, QVariantMap)));
        call = portalInhibit(m_reason, token);
        break;
    }
    case Way::GnomeSession:
        call = gnomeSessionCall(QStringLiteral("Inhibit"));
        call << AppId << uint(0) << m_reason << SuspendFlag;
        break;
    default:
        call = powerManagementCall(QStringLiteral("Inhibit"));
        call << QStringLiteral("Tapbell") << m_reason;
        break;
    }
    // The watcher is a child of this object, so an answer outstanding at destruction calls
    // nothing.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, way](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        answered(way, call->reply());
    });
}

// logind is on the system bus, which is connected to on first use, away from
// the window thread: the connection waits for the bus's answer.
void IdleSleepInhibitor::askLogind()
{
    // Most machines without a system bus say so at once, with no thread.
    if (!m_systemBus && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")
        && !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"))) {
        passOver(Way::Logind, QStringLiteral("no system bus"));
        return;
    }
    if (!m_systemBus) {
        // The object may be gone before the connection is made; the pointer is tested only in the
        // application's thread, not in the connecting one.
        const QPointer<IdleSleepInhibitor> self(this);
        std::thread([self] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                                                QStringLiteral("tapbell-system-bus"));
            // Posted to the application object, which does not depend on this one still being
            // there.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, bus] {
                if (!self)
                    return;
                self->m_systemBus = bus;
                // m_asking stays at Logind while the thread connects, which also keeps hold() from
                // starting a second thread.
                if (self->m_asking == Way::Logind)
                    self->askLogind();
            }, Qt::QueuedConnection);
        }).detach();
        return;
    }
    if (!m_systemBus->isConnected()) {
        passOver(Way::Logind, QStringLiteral("no system bus"));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus->asyncCall(logindInhibit(m_reason), AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        answered(Way::Logind, call->reply());
    });
}

void IdleSleepInhibitor::answered(Way way, const QDBusMessage& reply)
{
    // The portal's refusal can overtake the reply to its call. By then the next way may be in
    // flight, and going on would clear its m_asking.
    if (m_passedOver & (1 << int(way)))  // refused already
        return;
    // Cleared before passOver(), which may set it anew for the next way.
    m_asking = Way::None;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        passOver(way, reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                          ? QStringLiteral("no answer within %1 s").arg(AnswerTimeoutMs / 1000)
                          : reply.errorMessage());
        return;
    }
    const QVariant value = reply.arguments().constFirst();
    // Recorded even if no longer wanted, because letGo() chooses how to release by m_held.
    m_held = way;
    switch (way) {
    case Way::Portal:
        m_portalRequest = value.value<QDBusObjectPath>().path();
        break;
    case Way::Logind:
        m_fd = value.value<QDBusUnixFileDescriptor>();
        break;
    default:
        m_cookie = value.toUInt();
        break;
    }
    // Answered after the alarm was let go.
    if (!m_wanted)
        letGo(false);
}

// The portal answers its call at once, and asks the desktop after: a desktop
// that cannot hold off suspend (a backend that only inhibits the screen
// saver) says so here, and the next way is asked.
void IdleSleepInhibitor::portalResponse(uint response, const QVariantMap&)
{
    // Connections for earlier requests are not removed, so the path is compared as well; a refusal
    // counts only while the portal is asked or holds.
    if (response == 0 || message().path() != m_portalRequest || (m_held != Way::Portal && m_asking != Way::Portal))
        return;
    if (m_held == Way::Portal)
        m_held = Way::None;
    if (m_asking == Way::Portal)
        m_asking = Way::None;
    passOver(Way::Portal, QStringLiteral("the desktop refused it"));
}

// Said once: the way is not asked again in this run.
void IdleSleepInhibitor::passOver(Way way, const QString& why)
{
    // Marked before ask() runs, so that its search cannot come back to this way.
    m_passedOver |= 1 << int(way);
    std::fprintf(stderr, "tapbell: %s cannot keep the computer awake for the alarm (%s)\n",
                 qPrintable(nameOf(way)), qPrintable(why));
    if (m_wanted)
        ask(after(way));
    else
        m_asking = Way::None;
}

void IdleSleepInhibitor::letGo(bool atExit)
{
    // Emptied first, so a repeated release finds None and sends nothing.
    const Way held = std::exchange(m_held, Way::None);
    QDBusMessage call;
    switch (held) {
    case Way::None:
        return;
    case Way::Logind:
        // Dropping the descriptor is the whole release: logind ends the inhibition once the last
        // copy is closed, with no call to wait for at exit either.
        m_fd = QDBusUnixFileDescriptor();
        return;
    case Way::Portal:
        call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), m_portalRequest,
                                              PortalRequestInterface, QStringLiteral("Close"));
        break;
    case Way::GnomeSession:
        call = gnomeSessionCall(QStringLiteral("Uninhibit"));
        call << m_cookie;
        break;
    case Way::PowerManagement:
        call = powerManagementCall(QStringLiteral("UnInhibit"));
        call << m_cookie;
        break;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // send() only queues the message, which could be lost if the program ended right after; the
    // blocking call waits for the reply, 500 ms at most.
    if (atExit)
        bus.call(call, QDBus::Block, 500);
    else
        bus.send(call);
}
