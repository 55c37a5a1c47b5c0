#include "DesktopNotifier.h"

#include "AlarmTexts.h"
#include "SessionBusProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

const QString IconName = QStringLiteral("io.github.tapbell.Tapbell");

const QString DefaultAction = QStringLiteral("default");
const QString AcknowledgeAction = QStringLiteral("acknowledge");
const QString SnoozeAction = QStringLiteral("snooze");

// The icon by its name when it is installed where the notification service
// looks (the hicolor theme); a copy of the program run from its own folder
// has none there, and gives its own window icon as a file instead.
QString notificationIcon()
{
    static const QString icon = [] {
        const QStringList themes =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons/hicolor"),
                                      QStandardPaths::LocateDirectory);
        for (const QString& theme : themes) {
            for (const QString& size : QDir(theme).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (const char* suffix : {".png", ".svg"}) {
                    if (QFileInfo::exists(theme + u'/' + size + QStringLiteral("/apps/") + IconName + QLatin1String(suffix)))
                        return IconName;
                }
            }
        }
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
        QSaveFile file(folder + QStringLiteral("/tapbell-icon.png"));
        const QIcon windowIcon = QGuiApplication::windowIcon();
        if (windowIcon.isNull() || !file.open(QIODevice::WriteOnly) || !windowIcon.pixmap(QSize(64, 64)).save(&file, "PNG")
            || !file.commit())
            return IconName;
        return file.fileName();
    }();
    return icon;
}

}  // namespace

DesktopNotifier::DesktopNotifier()
{
    if (!SessionBusExists())
        return;
    // The accessibility bridge connects to the same bus as the window is
    // made, so this costs the start nothing more.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_busAvailable = true;
    // With no service named, Qt does not ask the bus who owns it, a call that
    // waits for the answer; whoever sends these, the ids tell ours apart.
    bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

// The server is asked first whether it reads markup in the body and offers
// actions, and the notice is sent with its answer; neither waits for the bus.
void DesktopNotifier::show(const QString& summary, const QString& body, bool offerSnooze)
{
    if (!m_busAvailable)
        return;
    m_withdrawn = false;
    const quint64 show = ++m_shows;
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, show, summary, body, offerSnooze](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (show != m_shows || m_withdrawn)
            return;
        const QDBusPendingReply<QStringList> reply = *call;
        const QStringList capabilities = reply.isError() ? QStringList() : reply.value();
        QStringList actions{DefaultAction, QStringLiteral("表示")};
        if (capabilities.contains(QLatin1String("actions"))) {
            actions << AcknowledgeAction << QStringLiteral("わかったよ");
            if (offerSnooze)
                actions << SnoozeAction << QStringLiteral("もう少し待って");
        }
        notify(summary, capabilities.contains(QLatin1String("body-markup")) ? MarkupEscaped(body) : body, actions);
    });
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const QStringList& actions)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                      {QStringLiteral("category"), QStringLiteral("x-tapbell.alarm")}};
    // An answer the program holds back (in the alarm's first second) must
    // not take the notice away with it.
    if (actions.contains(AcknowledgeAction))
        hints.insert(QStringLiteral("resident"), true);
    notify << QStringLiteral("Tapbell") << m_id << notificationIcon() << summary << body << actions << hints
           << qint32(0);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError())
            return;
        m_id = reply.value();
        if (m_withdrawn)  // taken back before it had its number
            withdraw();
    });
}

void DesktopNotifier::withdraw()
{
    m_withdrawn = true;
    if (!m_busAvailable || m_id == 0)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    close << m_id;
    m_id = 0;
    QDBusConnection::sessionBus().call(close, QDBus::Block, 1000);
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    if (id != m_id || id == 0)
        return;
    if (action == DefaultAction)
        Q_EMIT activated();
    else if (action == AcknowledgeAction)
        Q_EMIT acknowledged();
    else if (action == SnoozeAction)
        Q_EMIT snoozeAsked();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    if (id == m_id)
        m_id = 0;
}
