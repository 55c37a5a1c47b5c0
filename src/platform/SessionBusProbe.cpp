#include "SessionBusProbe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QtGlobal>
// The accessibility bridge, to start it on a bus it was given by address.
#include <QtGui/private/qspiaccessiblebridge_p.h>

#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class Answer { Answered, Silent, Unreachable };

QByteArray givenUpAddress;  // set once, before any thread that reads it
bool accessibilityBusGiven = false;

// A value of a D-Bus address, with its %xx escapes undone.
QByteArray unescaped(const QByteArray& value)
{
    return QByteArray::fromPercentEncoding(value);
}

// Connects as libdbus does for a "unix:" address (path= or abstract=); -1
// when it cannot be reached.
int connectUnix(const QByteArray& entry)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = 0;
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        const QByteArray value = unescaped(pair.mid(equals + 1));
        if (equals < 0 || (key != "path" && key != "abstract"))
            continue;
        if (size_t(value.size()) + 1 > sizeof address.sun_path)
            return -1;
        const size_t start = key == "abstract" ? 1 : 0;  // an abstract name starts with a 0 byte
        std::memcpy(address.sun_path + start, value.constData(), size_t(value.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + start + size_t(value.size()) + (start ? 0 : 1));
        break;
    }
    if (length == 0)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EAGAIN) {
        ::close(fd);
        return -1;
    }
    return fd;  // connected, or its backlog full: a daemon that takes no connections
}

// Starts the handshake with an AUTH the bus refuses at once, and waits for
// that refusal until the deadline; the connection is then dropped.
Answer probe(int fd, std::chrono::milliseconds deadline)
{
    static const char greeting[] = "\0AUTH\r\n";
    const bool sent = ::send(fd, greeting, sizeof greeting - 1, MSG_NOSIGNAL) == ssize_t(sizeof greeting - 1);
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, sent ? int(deadline.count()) : 0);
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return sent && ready > 0 ? Answer::Answered : Answer::Silent;
}

// The bus libdbus would connect to: the first address of the list that can be reached.
Answer probeBus(const QByteArray& addresses, std::chrono::milliseconds deadline)
{
    for (const QByteArray& entry : addresses.split(';')) {
        if (!entry.startsWith("unix:"))
            return Answer::Answered;  // not one this can try; left to libdbus
        const int fd = connectUnix(entry);
        if (fd >= 0)
            return probe(fd, deadline);
    }
    return Answer::Unreachable;
}

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// The accessibility bus that at-spi-bus-launcher names on the X display's
// root window (its AT_SPI_BUS property), or empty. Asked on a connection of
// its own, as the application's is not made yet.
QByteArray accessibilityBusOfDisplay()
{
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    QByteArray address;
    if (!xcb_connection_has_error(connection)) {
        static const char name[] = "AT_SPI_BUS";
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr));
        const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (atom && atom->atom != XCB_ATOM_NONE && screen) {
            // An address is short; a longer value is not one.
            const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> property(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024),
                nullptr));
            if (property && property->format == 8 && property->bytes_after == 0)
                address = QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())),
                                     xcb_get_property_value_length(property.get()));
        }
    }
    xcb_disconnect(connection);
    return address;
}

// Gives Qt's accessibility bridge, which would otherwise ask the session bus
// for it, the address of the accessibility bus, where one can be had without
// the session bus; false when there is none.
bool accessibilityBusWithoutSessionBus(std::chrono::milliseconds deadline)
{
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb"))
        return false;  // the bridge is started on its given bus on X11 only
    // A bus already named here is the one the bridge takes first.
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        const QByteArray address = accessibilityBusOfDisplay();
        // A silent accessibility bus would hold the window just the same; one
        // left behind by a launcher that has gone is of no use.
        if (address.isEmpty() || probeBus(address, deadline) != Answer::Answered)
            return false;
        qputenv("AT_SPI_BUS_ADDRESS", address);
    }
    accessibilityBusGiven = true;
    return true;
}

}  // namespace

void GiveUpSilentSessionBus(std::chrono::milliseconds deadline)
{
    QByteArray addresses = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address, libdbus takes the bus of the user's session, if it has one.
    if (addresses.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        addresses = "unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/bus";
    if (addresses.isEmpty() || probeBus(addresses, deadline) != Answer::Silent)
        return;
    const bool screenReader = accessibilityBusWithoutSessionBus(deadline);
    std::fprintf(stderr,
                 "tapbell: the session bus did not answer within %lld ms; going on without it "
                 "(%s; the desktop notification once the bus answers)\n",
                 static_cast<long long>(deadline.count()),
                 screenReader ? "the screen reader through the accessibility bus named apart from it"
                              : "no screen reader this run: no accessibility bus is named apart from it");
    givenUpAddress = addresses;
    // An address that fails at once, which no part of the program then waits on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void StartAccessibilityOnTheGivenBus()
{
    if (!accessibilityBusGiven || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Qt 6.4's bridge connects to a bus given by address as it is made, but
    // announces that before it listens for it, and so never serves the tree.
    QSpiAccessibleBridge* const bridge = QSpiAccessibleBridge::instance();
    if (bridge && bridge->dBusConnection().isConnected() && !bridge->isActive())
        bridge->enabledChanged(true);
}

QByteArray GivenUpSessionBusAddress()
{
    return givenUpAddress;
}

void WhenGivenUpSessionBusAnswers(QObject* context, std::function<void()> answered)
{
    if (givenUpAddress.isEmpty())
        return;
    const QPointer<QObject> receiver(context);
    std::thread([addresses = givenUpAddress, receiver, answered = std::move(answered)] {
        // Each try waits up to a second for the answer; a bus that has gone
        // is tried again too, as its daemon may be restarted.
        while (probeBus(addresses, std::chrono::seconds(1)) != Answer::Answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The application object outlives every window; the context may not.
        if (QCoreApplication* const application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [receiver, answered] {
                if (receiver)
                    answered();
            });
        }
    }).detach();
}

bool SessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QLatin1String("/bus"));
}
