#pragma once

#include <QDateTime>

#include <chrono>

// The local date and time, to the millisecond, and a clock for measuring how
// long something takes. Tests drive their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that nobody sets: the local time can jump.
    virtual qint64 steadyMsecs() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMsecs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};
