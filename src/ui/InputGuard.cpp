#include "InputGuard.h"

#include "Clock.h"
#include "X11Window.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

using Key = InputGuardState::Key;

// Keys that type nothing and do nothing by themselves: they are let be, so
// that Shift+Tab is not taken for typing.
bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

Key keyOf(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Key::Move;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return Key::Press;
    default:
        return Key::Other;
    }
}

}  // namespace

InputGuard::InputGuard(QWidget* window, const Clock& clock, Arming arming, InputGuardState::Keys keys)
    : QObject(window)
    , m_window(window)
    , m_clock(clock)
    , m_arming(arming)
    , m_state(keys)
{
    m_takeAnswers.setSingleShot(true);
    connect(&m_takeAnswers, &QTimer::timeout, this, &InputGuard::takeAnswersWhenDue);
    watch(window);
}

void InputGuard::guardAnswers(QWidget* message, const QList<QWidget*>& buttons)
{
    m_message = message;
    m_buttons = buttons;
}

void InputGuard::arm()
{
    const std::optional<quint32> serverNow = X11Window::serverTime();
    m_serverTimes = serverNow.has_value();
    m_armedAt = serverNow.value_or(0);
    m_armedSteady = m_clock.steadyMsecs();
    m_state.arm(0);
    m_heldKeys.clear();
    m_pressHeld = false;
    // Under a box of the program's own, the window gets the focus only once
    // the user has closed the box: that is no late showing of the window.
    QWidget* const box = QApplication::activeModalWidget();
    m_focusFollowsABox = box && box != m_window;
    if (m_message) {
        m_message->setFocus(Qt::OtherFocusReason);
        m_answersTaken = false;
        Q_EMIT answersTaken(false);
        m_takeAnswers.start(int(InputGuardState::PressBlindMsecs));
    }
}

// Milliseconds since the window was armed, on the clock the event was timed
// by. A key that a screen reader has looked at first comes back as a copy
// with no time: it is timed when it arrives.
qint64 InputGuard::eventTime(const QInputEvent* event) const
{
    if (m_serverTimes && event->timestamp() != 0)
        return qint32(quint32(event->timestamp()) - m_armedAt);  // the server's time wraps
    return sinceArmed();
}

qint64 InputGuard::sinceArmed() const
{
    return m_clock.steadyMsecs() - m_armedSteady;
}

void InputGuard::takeAnswersWhenDue()
{
    const qint64 left = InputGuardState::PressBlindMsecs - sinceArmed();
    if (left > 0)
        m_takeAnswers.start(int(left));
    else
        takeAnswers();
}

// Also as soon as input comes that is due to act, so that it finds the
// buttons taking it.
void InputGuard::takeAnswers()
{
    m_takeAnswers.stop();
    if (!std::exchange(m_answersTaken, true))
        Q_EMIT answersTaken(true);
}

void InputGuard::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

// The alarm's keys, which act only on a button moved to on purpose; keys on
// any other control of the window are no answer and are let be. Returns
// whether the key is held back.
bool InputGuard::onPurposeKey(QObject* watched, QKeyEvent* key)
{
    if (isModifier(key->key()))
        return false;
    const qint64 at = eventTime(key);
    const Key kind = keyOf(key->key());
    if (kind == Key::Move && m_state.pressActs(at))
        takeAnswers();
    const bool onButton = m_buttons.contains(watched);
    const InputGuardState::Effect effect = m_state.takeKey(kind, onButton, key->isAutoRepeat(), at);
    if (!onButton && watched != m_message)
        return false;
    switch (effect) {
    case InputGuardState::Effect::Acts:
        return false;
    case InputGuardState::Effect::Typing:
        m_message->setFocus(Qt::OtherFocusReason);
        break;
    case InputGuardState::Effect::HeldBack:
        break;
    }
    return true;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::Show:
        if (watched == m_window && m_arming == Arming::OnEachShow)
            arm();
        break;
    case QEvent::WindowActivate:
        if (watched == m_window && !m_focusFollowsABox)
            m_state.focused(sinceArmed());
        break;
    case QEvent::ShortcutOverride: {
        // Claimed, so that no shortcut acts on a key that is to be held back.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool heldBack = m_message ? (watched == m_message || m_buttons.contains(watched))
                                              && keyOf(key->key()) != Key::Move && !isModifier(key->key())
                                        : !m_state.keyActs(eventTime(key));
        if (heldBack) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key the focused control left is offered to its parents: it has been judged.
        if (QWidget* focus = QApplication::focusWidget(); m_message && focus && watched != focus)
            break;
        const bool heldBack = m_message ? onPurposeKey(watched, key) : !m_state.takeKey(eventTime(key));
        if (heldBack) {
            m_heldKeys.insert(key->key());
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        if (m_heldKeys.remove(static_cast<QKeyEvent*>(event)->key()))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressHeld = !m_state.pressActs(eventTime(static_cast<QMouseEvent*>(event)));
        if (m_pressHeld)
            return true;
        if (m_message)
            takeAnswers();
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressHeld) {
            m_pressHeld = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
