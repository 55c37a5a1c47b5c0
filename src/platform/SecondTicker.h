#pragma once

#include <QObject>
#include <QTimer>

// A timer that calls back once a second. Tests drive their own.
class Ticker : public QObject {
    Q_OBJECT
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();
};

// Ticks just after each whole second of the system clock. A free-running
// one-second timer drifts and now and then skips a second of the clock, and
// with it a warning or the alarm minute's first second; this one is re-armed
// from the clock every time, so a clock set by hand, stepped by NTP or woken
// from suspend is followed from the next tick on.
class SecondTicker : public Ticker {
    Q_OBJECT
public:
    SecondTicker();

    void start() override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    void armForNextSecond();
    void timerFired();

    QTimer m_timer;
    qint64 m_lastSecond = -1;  // of the system clock, at the last tick
};
