#include "SecondTicker.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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
    watchClockSetting();
}

SecondTicker::~SecondTicker()
{
    if (m_clockSetting >= 0)
        ::close(m_clockSetting);
}

// An absolute real-time timer set to the far future never expires, but the
// kernel cancels it, and wakes its reader, whenever the clock is set.
void SecondTicker::watchClockSetting()
{
    m_clockSetting = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockSetting < 0)
        return;
    itimerspec never{};
    never.it_value.tv_sec = INT_MAX;
    if (::timerfd_settime(m_clockSetting, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) != 0) {
        ::close(m_clockSetting);
        m_clockSetting = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(m_clockSetting, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SecondTicker::clockWasSet);
}

void SecondTicker::clockWasSet()
{
    uint64_t expirations = 0;
    if (::read(m_clockSetting, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        itimerspec never{};
        never.it_value.tv_sec = INT_MAX;
        ::timerfd_settime(m_clockSetting, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr);
        if (isActive())
            armForNextSecond();
    }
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

void SecondTicker::setNextTickIn(qint64 msecs)
{
    if (isActive())
        m_timer.start(int(qBound(qint64(0), msecs, qint64(24 * 60 * 60 * 1000))) + MillisecondsPastTheSecond);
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
