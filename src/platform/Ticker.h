#pragma once

#include <QObject>

// The alarm clock's timer: it calls back once a second, or at the moment it
// is told. Production uses SecondTicker; tests drive their own.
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
