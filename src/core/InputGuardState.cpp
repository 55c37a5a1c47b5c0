#include "InputGuardState.h"

#include <utility>

void InputGuardState::arm(qint64 now)
{
    m_armed = true;
    m_keysOpen = false;
    m_focused = false;
    m_moved = false;
    m_appearedAt = now;
    m_quietSince = now;
}

// Only a box takes the focus as it appears. The alarm takes it only when the
// user has stopped typing, which may be long after: the mouse is not held
// back again then.
void InputGuardState::focused(qint64 now)
{
    if (m_keys != Keys::AfterQuiet || !m_armed || std::exchange(m_focused, true)
        || now - m_appearedAt >= PressBlindMsecs)
        return;
    m_appearedAt = now;
    m_quietSince = now;
}

bool InputGuardState::pressActs(qint64 at) const
{
    return !m_armed || at - m_appearedAt >= PressBlindMsecs;
}

bool InputGuardState::keyActs(qint64 now) const
{
    return !m_armed || m_keysOpen || now - m_quietSince >= KeysQuietMsecs;
}

bool InputGuardState::takeKey(qint64 now)
{
    if (keyActs(now)) {
        m_keysOpen = true;
        return true;
    }
    m_quietSince = now;
    return false;
}

InputGuardState::Effect InputGuardState::takeKey(Key key, bool onButton, bool repeated, qint64 at)
{
    if (!m_armed)
        return Effect::Acts;
    if (repeated)
        return Effect::HeldBack;
    switch (key) {
    case Key::Move:
        // A Tab of the blind time, or one pressed before the window was
        // there, was typed for something else: it moves nothing.
        m_moved = at - m_appearedAt >= PressBlindMsecs;
        m_movedAt = at;
        return m_moved ? Effect::Acts : Effect::HeldBack;
    case Key::Press:
        if (onButton && std::exchange(m_moved, false) && at - m_movedAt >= DeliberateMsecs)
            return Effect::Acts;
        return onButton ? Effect::Typing : Effect::HeldBack;
    case Key::Other:
        m_moved = false;
        return onButton ? Effect::Typing : Effect::HeldBack;
    }
    return Effect::HeldBack;
}
