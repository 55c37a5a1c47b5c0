#pragma once

#include <QObject>

// Lights a screen that has blanked for idleness, as a key press would, so
// that the alarm does not come up on a dark screen: the X server's screen
// saver, when on, is reset and its monitor power (DPMS), when off, put on, and a
// desktop that offers it on the session bus is told of user activity. None of
// this unlocks a locked session: the locker shows its own prompt. Nothing
// waits on the bus; a service that is missing or does not answer is said
// once on standard error.
class ScreenLighter : public QObject {
    Q_OBJECT
public:
    ScreenLighter();

    void light();

private:
    void simulateUserActivity();

    bool m_sessionBus = false;
    bool m_toldNoActivityService = false;
};
