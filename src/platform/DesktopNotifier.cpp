#include "DesktopNotifier.h"

#include "AlarmTexts.h"
#include "SessionBusProbe.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QVariantMap>

#include <optional>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Without an address libdbus would try to start a bus of its own, which
// takes time and leaves a daemon behind; only a session's own bus is used.
bool sessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QLatin1String("/bus"));
}

const QString IconName = QStringLiteral("io.github.tapbell.Tapbell");

// The icon's pixels as the notification's "image-data" hint carries them.
struct NotificationImage {
    qint32 width = 0;
    qint32 height = 0;
    qint32 rowStride = 0;
    bool hasAlpha = true;
    qint32 bitsPerSample = 8;
    qint32 channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

bool installedInTheme()
{
    const QStringList themes = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons/hicolor"),
                                                         QStandardPaths::LocateDirectory);
    for (const QString& theme : themes) {
        for (const QString& size : QDir(theme).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const char* suffix : {".png", ".svg"}) {
                if (QFileInfo::exists(theme + u'/' + size + QStringLiteral("/apps/") + IconName + QLatin1String(suffix)))
                    return true;
            }
        }
    }
    return false;
}

// The icon by its name when it is installed where the notification service
// looks (the hicolor theme); a copy of the program run from its own folder
// has none there, and sends its window icon's pixels instead. No file is
// written for it: a shared folder may hold a link planted by another user.
struct NotificationIcon {
    QString name;
    std::optional<NotificationImage> image;
};

const NotificationIcon& notificationIcon()
{
    static const NotificationIcon icon = [] {
        if (installedInTheme())
            return NotificationIcon{IconName, std::nullopt};
        const QIcon windowIcon = QGuiApplication::windowIcon();
        if (windowIcon.isNull())
            return NotificationIcon{};
        const QImage pixels = windowIcon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_RGBA8888);
        NotificationImage image;
        image.width = pixels.width();
        image.height = pixels.height();
        image.rowStride = qint32(pixels.bytesPerLine());
        image.data = QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
        qDBusRegisterMetaType<NotificationImage>();
        return NotificationIcon{{}, image};
    }();
    return icon;
}

}  // namespace

DesktopNotifier::DesktopNotifier()
{
    // A bus given up at start for being slow is taken up once it answers;
    // its handshake then waits on nothing.
    const QByteArray lateBus = GivenUpSessionBusAddress();
    if (!lateBus.isEmpty()) {
        WhenGivenUpSessionBusAnswers(this, [this, lateBus] {
            useBus(QDBusConnection::connectToBus(QString::fromLocal8Bit(lateBus), QStringLiteral("tapbell-late-session")));
        });
        return;
    }
    if (!sessionBusExists())
        return;
    // The accessibility bridge connects to the same bus as the window is
    // made, so this costs the start nothing more.
    useBus(QDBusConnection::sessionBus());
}

void DesktopNotifier::useBus(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return;
    m_bus = bus;
    m_busAvailable = true;
    // With no service named, Qt does not ask the bus who owns it, a call that
    // waits for the answer; whoever sends these, the ids tell ours apart.
    m_bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

// The server is asked first whether it reads markup in the body, and the
// notice is sent with its answer; neither waits for the bus.
void DesktopNotifier::show(const QString& summary, const QString& body)
{
    if (!m_busAvailable)
        return;
    m_withdrawn = false;
    const quint64 show = ++m_shows;
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, show, summary, body](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (show != m_shows || m_withdrawn)
            return;
        const QDBusPendingReply<QStringList> capabilities = *call;
        const bool readsMarkup = !capabilities.isError()
                                 && capabilities.value().contains(QLatin1String("body-markup"));
        notify(summary, readsMarkup ? MarkupEscaped(body) : body);
    });
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                      {QStringLiteral("category"), QStringLiteral("x-tapbell.alarm")}};
    const NotificationIcon& icon = notificationIcon();
    if (icon.image)
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*icon.image));
    notify << QStringLiteral("Tapbell") << m_id << icon.name << summary << body
           << QStringList{QStringLiteral("default"), QStringLiteral("表示")} << hints << qint32(0);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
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
    m_bus.call(close, QDBus::Block, 1000);
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    if (id == m_id && id != 0 && action == QLatin1String("default"))
        Q_EMIT activated();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    if (id == m_id)
        m_id = 0;
}
