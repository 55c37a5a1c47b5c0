#include "X11Window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// ICCCM's WM_HINTS: nine 32-bit fields, the first of them its flags.
constexpr int WmHintsFields = 9;
constexpr uint32_t UrgencyHint = 1u << 8;
// ICCCM's WM_STATE: its first field the state.
constexpr uint32_t IconicState = 3;
// _NET_WM_STATE's actions, and the source of a request that a user made
// through a pager or a taskbar.
constexpr uint32_t StateRemove = 0;
constexpr uint32_t StateAdd = 1;
constexpr uint32_t SourceApplication = 1;
constexpr uint32_t SourcePager = 2;

enum Atom {
    NetSupported,
    NetActiveWindow,
    NetWmUserTime,
    NetWmUserTimeWindow,
    NetWmState,
    NetWmStateDemandsAttention,
    NetWmStateSkipTaskbar,
    AtomCount
};

constexpr std::array<const char*, AtomCount> AtomNames = {
    "_NET_SUPPORTED",  "_NET_ACTIVE_WINDOW", "_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW",
    "_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION", "_NET_WM_STATE_SKIP_TASKBAR",
};

// Qt's own connection to the X server, or none on another display server.
xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atoms, asked for all at once: one round trip, which also sends
// whatever Qt has queued on the connection before anything done here.
std::array<xcb_atom_t, AtomCount> internAtoms(xcb_connection_t* connection)
{
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(AtomNames[i])), AtomNames[i]);
    std::array<xcb_atom_t, AtomCount> atoms{};
    for (int i = 0; i < AtomCount; ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// The 32-bit values of a window's property, empty when it has none.
std::vector<uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                 xcb_atom_t type, uint32_t maxValues)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, maxValues), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The X server's time of now: the time of a property change on a window of
// our own. It is asked on a connection of our own, since Qt takes every
// event of its connection on a thread of its own. XCB_CURRENT_TIME if it
// cannot be had.
xcb_timestamp_t serverTimeNow()
{
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    if (!xcb_connection_has_error(own)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
        const xcb_window_t window = xcb_generate_id(own);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Appending nothing changes nothing but is reported, with its time.
        xcb_change_property(own, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(own);
        while (xcb_generic_event_t* event = xcb_wait_for_event(own)) {
            const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (changed)
                time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (changed)
                break;
        }
    }
    xcb_disconnect(own);  // and the window with it
    return time;
}

}  // namespace

namespace X11Window {

bool activate(QWindow* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window)
        return false;
    const auto id = xcb_window_t(window->winId());
    const auto atoms = internAtoms(connection);
    const xcb_window_t root = rootOf(connection, id);
    const std::vector<uint32_t> supported = property32(connection, root, atoms[NetSupported], XCB_ATOM_ATOM, 4096);
    if (std::find(supported.begin(), supported.end(), atoms[NetActiveWindow]) == supported.end())
        return false;

    const xcb_timestamp_t now = serverTimeNow();
    // The user's time of the window, which the window manager weighs against
    // the other windows' when asked to raise or focus it; Qt may keep it on
    // a window of its own.
    const std::vector<uint32_t> timeWindow =
        property32(connection, id, atoms[NetWmUserTimeWindow], XCB_ATOM_WINDOW, 1);
    const xcb_window_t userTimeWindow = timeWindow.empty() ? id : timeWindow.front();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, userTimeWindow, atoms[NetWmUserTime], XCB_ATOM_CARDINAL,
                        32, 1, &now);
    sendToRoot(connection, root, id, atoms[NetActiveWindow], {SourcePager, now, XCB_WINDOW_NONE, 0, 0});
    xcb_flush(connection);
    return true;
}

void setUrgent(QWindow* window, bool urgent)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const auto atoms = internAtoms(connection);
    std::vector<uint32_t> hints = property32(connection, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, WmHintsFields);
    hints.resize(WmHintsFields, 0);
    hints[0] = urgent ? hints[0] | UrgencyHint : hints[0] & ~UrgencyHint;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        WmHintsFields, hints.data());
    sendToRoot(connection, rootOf(connection, id), id, atoms[NetWmState],
               {urgent ? StateAdd : StateRemove, atoms[NetWmStateDemandsAttention], 0, SourceApplication, 0});
    xcb_flush(connection);
}

void skipTaskbar(QWindow* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const auto atoms = internAtoms(connection);
    const std::vector<uint32_t> states = property32(connection, id, atoms[NetWmState], XCB_ATOM_ATOM, 64);
    if (std::find(states.begin(), states.end(), atoms[NetWmStateSkipTaskbar]) != states.end())
        return;
    // Qt adds its own states to these when it maps the window.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, atoms[NetWmState], XCB_ATOM_ATOM, 32, 1,
                        &atoms[NetWmStateSkipTaskbar]);
    xcb_flush(connection);
}

bool isIconic(QWindow* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window || !window->handle())
        return false;
    const char name[] = "WM_STATE";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::vector<uint32_t> state = property32(connection, xcb_window_t(window->winId()), atom->atom, atom->atom, 2);
    return !state.empty() && state.front() == IconicState;
}

IconicWatch::IconicWatch(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    if (qtConnection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

IconicWatch::~IconicWatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool IconicWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window || !m_window->internalWinId())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window != xcb_window_t(m_window->internalWinId()) || change->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    xcb_connection_t* connection = qtConnection();
    if (!m_wmState) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 8, "WM_STATE"), nullptr));
        m_wmState = reply ? reply->atom : unsigned(XCB_ATOM_NONE);
    }
    if (!m_wmState || change->atom != m_wmState)
        return false;
    const std::vector<uint32_t> state = property32(connection, change->window, m_wmState, m_wmState, 2);
    if (!state.empty() && state.front() == IconicState)
        Q_EMIT iconic();
    return false;
}

}  // namespace X11Window
