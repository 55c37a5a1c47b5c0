#include "InputGuard.h"

#include "Clock.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

InputGuard::InputGuard(QWidget* window, const Clock& clock, Arming arming)
    : QObject(window)
    , m_window(window)
    , m_clock(clock)
    , m_arming(arming)
{
    watch(window);
}

void InputGuard::arm()
{
    m_state.arm(m_clock.steadyMsecs());
    m_heldKeys.clear();
    m_pressHeld = false;
    // Under a box of the program's own, the window gets the focus only once
    // the user has closed the box: that is no late showing of the window.
    QWidget* const box = QApplication::activeModalWidget();
    m_focusFollowsABox = box && box != m_window;
}

void InputGuard::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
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
            m_state.focused(m_clock.steadyMsecs());
        break;
    case QEvent::ShortcutOverride:
        // Claimed, so that no shortcut acts on a key that is to be held back.
        if (!m_state.keyActs(m_clock.steadyMsecs())) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (!m_state.takeKey(m_clock.steadyMsecs())) {
            m_heldKeys.insert(static_cast<QKeyEvent*>(event)->key());
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (m_heldKeys.remove(static_cast<QKeyEvent*>(event)->key()))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressHeld = !m_state.pressActs(m_clock.steadyMsecs());
        if (m_pressHeld)
            return true;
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
