#pragma once

#include <QTime>

// The local time of day, to the millisecond. Tests drive their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QTime now() const override { return QTime::currentTime(); }
};
