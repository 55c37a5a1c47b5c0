#include "ScreenLighter.h"

#include "SessionBusProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int AnswerTimeoutMs = 2000;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Only a screen that has blanked is lit: a reset on a lit screen counts as
// input there, which the window manager and the alarm's own guard against
// stray clicks would take for the user's. Asked of the X server at the
// minute, which answers at once; a server that cannot say is reset anyway.
bool screenSaverOn(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* const extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return true;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_screensaver_query_info_reply_t* const info =
        xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, root), nullptr);
    const bool on = !info || info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE;
    std::free(info);
    return on;
}

bool monitorAsleep(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* const extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present)
        return false;
    xcb_dpms_info_reply_t* const info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
    const bool asleep = info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

void lightX11Screen()
{
    xcb_connection_t* const connection = x11Connection();
    if (!connection)
        return;
    if (screenSaverOn(connection))
        xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    if (monitorAsleep(connection))
        xcb_dpms_force_level(connection, XCB_DPMS_DPMS_MODE_ON);
    xcb_flush(connection);
}

}  // namespace

ScreenLighter::ScreenLighter()
    : m_sessionBus(SessionBusExists())
{
    // Asked now, so that the alarm's minute finds the answer there.
    if (xcb_connection_t* const connection = x11Connection()) {
        xcb_prefetch_extension_data(connection, &xcb_screensaver_id);
        xcb_prefetch_extension_data(connection, &xcb_dpms_id);
    }
}

void ScreenLighter::light()
{
    lightX11Screen();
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
