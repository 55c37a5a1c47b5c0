#include "InputGuardState.h"

#include <utility>

void InputGuardState::arm(qint64 now)
{
    m_armed = true;
    m_keysOpen = false;
    m_focused = false;
    m_appearedAt = now;
    m_quietSince = now;
}

void InputGuardState::focused(qint64 now)
{
    if (!m_armed || std::exchange(m_focused, true) || now - m_appearedAt >= PressBlindMsecs)
        return;
    m_appearedAt = now;
    m_quietSince = now;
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

bool InputGuardState::pressActs(qint64 now) const
{
    return !m_armed || now - m_appearedAt >= PressBlindMsecs;
}
