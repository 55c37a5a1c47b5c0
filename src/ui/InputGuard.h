#pragma once

#include "InputGuardState.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class Clock;
class QInputEvent;
class QKeyEvent;
class QWidget;

// Holds back the keys and mouse presses that reach a window just after it
// has come up by itself: they were meant for what the user was typing into,
// or aimed at what lay there a moment before (see InputGuardState). Watches
// the window and every widget in it, also those made later. A screen
// reader's press of a button is no such input and always acts.
//
// Each key and press is timed by its own time, when it was pressed, which
// on X11 the server stamps on it: a program held up for a while (a loaded
// machine, a swap-in) gets to keys typed long before.
class InputGuard : public QObject {
    Q_OBJECT
public:
    enum class Arming {
        ByCaller,    // arm() says when the window has come up
        OnEachShow,  // each showing of the window
    };

    InputGuard(QWidget* window, const Clock& clock, Arming arming,
               InputGuardState::Keys keys = InputGuardState::Keys::AfterQuiet);

    // For the OnPurpose rule: the window's `message`, where the keyboard
    // starts and where typing leaves it, and the `buttons` that answer it.
    void guardAnswers(QWidget* message, const QList<QWidget*>& buttons);

    // The window has just come up in front of the user.
    void arm();

Q_SIGNALS:
    // OnPurpose: the buttons are not yet taken (they take nothing yet) at
    // arm(), and taken from the end of the blind time on.
    void answersTaken(bool taken);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    qint64 eventTime(const QInputEvent* event) const;
    qint64 sinceArmed() const;
    void takeAnswersWhenDue();
    void takeAnswers();
    bool onPurposeKey(QObject* watched, QKeyEvent* key);

    QWidget* m_window;
    const Clock& m_clock;
    const Arming m_arming;
    InputGuardState m_state;
    QWidget* m_message = nullptr;
    QList<QWidget*> m_buttons;
    bool m_serverTimes = false;  // events are timed by the X server, since m_armedAt on it
    quint32 m_armedAt = 0;
    qint64 m_armedSteady = 0;
    bool m_answersTaken = true;
    QTimer m_takeAnswers;
    QSet<int> m_heldKeys;       // pressed and held back: their release is too
    bool m_pressHeld = false;   // a mouse press held back: so are its release and double click
    bool m_focusFollowsABox = false;  // armed under a box: its focus is no sign of the window coming up
};
