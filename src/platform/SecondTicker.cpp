#include "SecondTicker.h"

#include <QDateTime>

namespace {

// Late enough that the clock has surely turned when the timer fires, early
// enough that the alarm appears well within its first second.
constexpr int MillisecondsPastTheSecond = 3;

}  // namespace

SecondTicker::SecondTicker()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SecondTicker::timerFired);
}

void SecondTicker::start()
{
    m_lastSecond = -1;
    armForNextSecond();
}

void SecondTicker::stop()
{
    m_timer.stop();
}

void SecondTicker::armForNextSecond()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_timer.start(int(1000 - now % 1000) + MillisecondsPastTheSecond);
}

void SecondTicker::timerFired()
{
    // A timer that fires a little early must not tick twice in one second.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    armForNextSecond();
    if (second == m_lastSecond)
        return;
    m_lastSecond = second;
    Q_EMIT timeout();
}
