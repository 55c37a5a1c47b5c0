#pragma once

// A clock and a ticker that the test sets and drives, for what runs on time
// without waiting for it.

#include "Clock.h"
#include "Ticker.h"

#include <QDateTime>

struct FakeClock : Clock {
    QDate date{2026, 12, 15};
    QTime time{12, 0};
    QDateTime now() const override { return QDateTime(date, time); }
    // Runs with the local time, which the tests set forward only.
    qint64 steadyMsecs() const override { return now().toMSecsSinceEpoch(); }
    // On to the next `to` of the day, tomorrow's when it has passed today, as a clock goes.
    void advanceTo(QTime to)
    {
        if (to < time)
            date = date.addDays(1);
        time = to;
    }
};

// Ticks only when a test says so.
struct ManualTicker : Ticker {
    bool active = false;
    qint64 nextTickIn = 1000;  // as last asked for
    void start() override
    {
        active = true;
        nextTickIn = 1000;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void setNextTickIn(qint64 msecs) override { nextTickIn = msecs; }
    // One tick, as the timer would give it: none while stopped.
    void tick()
    {
        if (active)
            Q_EMIT timeout();
    }
};
