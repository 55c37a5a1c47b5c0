#include "ScreenLighter.h"

#include "SessionBusProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <utility>

namespace {

constexpr int AnswerTimeoutMs = 2000;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Neither request waits for the server: one whose extension is missing is not
// sent, and the error of a monitor without power management is dropped.
void resetX11ScreenSaver()
{
    xcb_connection_t* const connection = x11Connection();
    if (!connection)
        return;
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    const xcb_query_extension_reply_t* const dpms = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (dpms && dpms->present) {
        const xcb_void_cookie_t on = xcb_dpms_force_level_checked(connection, XCB_DPMS_DPMS_MODE_ON);
        xcb_discard_reply(connection, on.sequence);
    }
    xcb_flush(connection);
}

}  // namespace

ScreenLighter::ScreenLighter()
    : m_sessionBus(SessionBusExists())
{
    // Asked now, so that the alarm's minute finds the answer there.
    if (xcb_connection_t* const connection = x11Connection())
        xcb_prefetch_extension_data(connection, &xcb_dpms_id);
}

void ScreenLighter::light()
{
    resetX11ScreenSaver();
    simulateUserActivity();
}

// KDE's and Xfce's screen savers take this as input; GNOME has no such call
// and counts the X server's reset.
void ScreenLighter::simulateUserActivity()
{
    if (!m_sessionBus)
        return;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (!answer->isError() || std::exchange(m_toldNoActivityService, true))
            return;
        std::fprintf(stderr, "tapbell: the screen saver was not told of the alarm (%s)\n",
                     qPrintable(answer->error().message()));
    });
}
