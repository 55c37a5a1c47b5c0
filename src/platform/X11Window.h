#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QWindow;

// What X11 window managers need to bring a window back to a user who is busy
// in another program, and to keep a box out of the taskbar. Each does
// nothing (activate() returns false) on any other display server.
namespace X11Window {

// Asks the window manager to bring the window to the front, shown, with the
// keyboard focus. Focus-stealing prevention (mutter, KWin) refuses a program's
// request whose time is older than the user's last key or click elsewhere,
// and the last event a waiting program saw may be minutes old: the request is
// made with the X server's time of now, as the user's own pager or taskbar
// makes it. Returns false when there is no X11 window manager to ask.
bool activate(QWindow* window);

// The urgency hint of the window and its demands-attention state: the
// taskbar flags the entry until the hint is taken back.
void setUrgent(QWindow* window, bool urgent);

// Keeps the window's next mapping (a restore from minimised) from taking the
// keyboard focus by itself, where the window manager weighs the user's time
// of the window: that time becomes 0, "not yet used".
void mapWithoutFocus(QWindow* window);

// The X server's time of now, the clock its input events are stamped with
// (milliseconds, wrapping at 2^32); none on another display server.
std::optional<quint32> serverTime();

// The place of the window among the alarms of this program on the screen: 0
// for the first, 1 for one that came up while the first was there, and so
// on. The place is held until the window is destroyed; asked again, the
// window keeps it. 0 on another display server.
int claimAlarmPlace(QWindow* window);

// Asks for no taskbar entry of the window's own; for a window not yet shown
// (the state is read when the window is mapped).
void skipTaskbar(QWindow* window);

// Whether the window manager shows the window minimised now: ICCCM's
// IconicState in WM_STATE, asked of the X server as this is called. False on
// any other display server.
bool isIconic(QWindow* window);

// Tells each time the window manager shows a top-level widget minimised:
// ICCCM's IconicState in WM_STATE, which only the window manager writes.
// (Qt's own idea of the state also echoes what the program asked for.)
class IconicWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit IconicWatch(QWidget* window);
    ~IconicWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void iconic();

private:
    QPointer<QWidget> m_window;
    unsigned m_wmState = 0;  // the atom, once known
};

// Tells once the user has left keyboard and mouse alone for a while, by the
// X server's own count of time since the last input (its screen saver
// extension), so also while they work in another program. The server is
// asked every tenth of a second and never waited for. Where there is no such
// count (another display server), the user counts as still at once.
class StillWatch : public QObject {
    Q_OBJECT
public:
    explicit StillWatch(QObject* parent);

    // still() once there has been no input for `msecs`; a running watch starts over.
    void start(qint64 msecs);
    void stop();

Q_SIGNALS:
    void still();

private:
    void poll();
    void ask();
    void tell();

    QTimer m_timer;
    qint64 m_msecs = 0;
    bool m_asked = false;
    unsigned m_request = 0;
};

}  // namespace X11Window
