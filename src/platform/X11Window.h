#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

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

}  // namespace X11Window
