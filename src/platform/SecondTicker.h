#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// A timer that calls back once a second. Tests drive their own.
class Ticker : public QObject {
    Q_OBJECT
public:
    // Ticks from the next whole second on, once a second.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // While running: the next tick comes `msecs` from now (on a whole second
    // when `msecs` was reckoned to one), and once a second after it.
    virtual void setNextTickIn(qint64 msecs) = 0;

Q_SIGNALS:
    void timeout();
};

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
