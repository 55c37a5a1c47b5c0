#pragma once

#include <QtGlobal>

// Whether input that reaches a window just as it appears under a busy user
// acts: a window that comes up by itself (an alarm, a warning) takes the
// keyboard from whatever the user was typing into, and the mouse lands where
// something else lay a moment ago.
//
// Keys act once the keyboard has been quiet for `KeysQuietMsecs` since the
// window appeared; each key held back starts that wait again, so typing on
// never answers the window, and the first key that acts opens the keyboard
// for good. A mouse press acts once `PressBlindMsecs` have passed since the
// window appeared. On a busy desktop the window manager may take a moment to
// show the window and give it the focus: a focus given within the blind time
// is when the window appeared. Times are milliseconds on a clock that is
// never set.
class InputGuardState {
public:
    static constexpr qint64 KeysQuietMsecs = 1500;
    static constexpr qint64 PressBlindMsecs = 1000;

    // The guarded window has just appeared (again): it holds input back from `now`.
    void arm(qint64 now);
    // The window manager has given the window the focus.
    void focused(qint64 now);

    // Whether a key pressed at `now` acts, without counting it as pressed.
    bool keyActs(qint64 now) const;
    // A key pressed at `now`: whether it acts. One held back restarts the wait.
    bool takeKey(qint64 now);
    // Whether a mouse button pressed at `now` acts.
    bool pressActs(qint64 now) const;

private:
    bool m_armed = false;
    bool m_keysOpen = false;
    bool m_focused = false;  // since it appeared
    qint64 m_appearedAt = 0;
    qint64 m_quietSince = 0;  // the window's appearance, or the last key held back since
};
