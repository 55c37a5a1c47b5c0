#pragma once

#include "Ticker.h"

#include <QTimer>

class QSocketNotifier;

// Ticks just after each whole second of the system clock. A free-running
// one-second timer drifts and now and then skips a second of the clock, and
// with it a warning or the alarm minute's first second; this one is re-armed
// from the clock every time, so a clock set by hand, stepped by NTP or woken
// from suspend is followed from the next tick on. A tick put off for longer
// (see setNextTickIn) is brought forward to the next second when the system
// clock is set: the moment it waited for may have moved.
class SecondTicker : public Ticker {
    Q_OBJECT
public:
    SecondTicker();

    ~SecondTicker() override;

    void start() override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }
    void setNextTickIn(qint64 msecs) override;

private:
    void armForNextSecond();
    void timerFired();
    void watchClockSetting();
    void clockWasSet();

    QTimer m_timer;
    qint64 m_lastSecond = -1;  // of the system clock, at the last tick
    int m_clockSetting = -1;   // a timer descriptor that wakes when the clock is set
};
