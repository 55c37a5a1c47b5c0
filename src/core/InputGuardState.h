#pragma once

#include <QtGlobal>

// Whether input that reaches a window just as it appears under a busy user
// acts: a window that comes up by itself (an alarm, a warning) may take the
// keyboard from whatever the user was typing into, and the mouse lands where
// something else lay a moment ago. Every time is the event's own (when the
// key or button was pressed, not when the program got to it), in
// milliseconds on a clock that is never set.
//
// A mouse press acts once `PressBlindMsecs` have passed since the window
// appeared. Keys follow one of two rules:
// - AfterQuiet (a box): keys act once the keyboard has been quiet for
//   `KeysQuietMsecs` since the window appeared; each key held back starts
//   that wait again, and the first key that acts opens the keyboard for
//   good. A focus the window manager gives within the blind time is when the
//   window appeared.
// - OnPurpose (the alarm): the keyboard starts on the window's message,
//   where no key does anything, and a key acts on a button only once the
//   user has moved to it on purpose: by Tab after the blind time (one within
//   it moves nothing), and
//   pressed with a pause (`DeliberateMsecs`) since, no other key between.
//   Anything typed on a button sends the focus back to the message. No
//   repeat of a held key acts. No timing is needed beyond that pause, so
//   typing after any pause answers nothing and a user who means it is never
//   locked out.
class InputGuardState {
public:
    static constexpr qint64 PressBlindMsecs = 1000;
    static constexpr qint64 KeysQuietMsecs = 1500;
    static constexpr qint64 DeliberateMsecs = 250;
    // The user counts as typing (or pointing) elsewhere until they have left
    // keyboard and mouse alone this long: only then does the window take the
    // keyboard.
    static constexpr qint64 StillBeforeFocusMsecs = 1000;

    enum class Keys { AfterQuiet, OnPurpose };
    // Tab or Backtab; Space, Return, Enter or Select; anything else.
    enum class Key { Move, Press, Other };
    enum class Effect {
        Acts,
        HeldBack,
        Typing,  // held back, and the focus goes back to the window's message
    };

    explicit InputGuardState(Keys keys = Keys::AfterQuiet)
        : m_keys(keys)
    {
    }

    // The guarded window has just appeared (again): it holds input back from `now`.
    void arm(qint64 now);
    // The window manager has given the window the focus.
    void focused(qint64 now);

    // Whether a mouse button pressed at `at` acts.
    bool pressActs(qint64 at) const;

    // AfterQuiet: whether a key pressed at `now` acts, without counting it as pressed.
    bool keyActs(qint64 now) const;
    // AfterQuiet: a key pressed at `now`: whether it acts. One held back restarts the wait.
    bool takeKey(qint64 now);

    // OnPurpose: a key pressed at `at`, on one of the window's buttons or
    // not (on its message, say), `repeated` if it is the key's own repeat.
    Effect takeKey(Key key, bool onButton, bool repeated, qint64 at);

private:
    const Keys m_keys;
    bool m_armed = false;
    bool m_keysOpen = false;
    bool m_focused = false;  // since it appeared
    bool m_moved = false;    // to a button, on purpose, at m_movedAt, and nothing typed since
    qint64 m_appearedAt = 0;
    qint64 m_quietSince = 0;  // the window's appearance, or the last key held back since
    qint64 m_movedAt = 0;
};
