#pragma once

#include "InputGuardState.h"

#include <QObject>
#include <QSet>

class Clock;
class QWidget;

// Holds back the keys and mouse presses that reach a window just after it
// has come up by itself: they were meant for what the user was typing into,
// or aimed at what lay there a moment before (see InputGuardState). Watches
// the window and every widget in it, also those made later. A screen
// reader's press of a button is no such input and always acts.
class InputGuard : public QObject {
    Q_OBJECT
public:
    enum class Arming {
        ByCaller,    // arm() says when the window has come up
        OnEachShow,  // each showing of the window
    };

    InputGuard(QWidget* window, const Clock& clock, Arming arming);

    // The window has just come up in front of the user.
    void arm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);

    QWidget* m_window;
    const Clock& m_clock;
    const Arming m_arming;
    InputGuardState m_state;
    QSet<int> m_heldKeys;       // pressed and held back: their release is too
    bool m_pressHeld = false;   // a mouse press held back: so are its release and double click
    bool m_focusFollowsABox = false;  // armed under a box: its focus is no sign of the window coming up
};
