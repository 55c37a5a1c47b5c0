#pragma once

#include <QDateTime>

// Brings a sleeping computer back for the alarm (WakeUpTimer; tests record).
class WakeUp {
public:
    virtual ~WakeUp() = default;
    // Wakes the computer at `moment`, in place of the wake-up armed before.
    // An invalid moment, or one too close to `now` for a sleep to come
    // between, ends the wake-up instead.
    virtual void wakeAt(const QDateTime& moment, const QDateTime& now) = 0;
    // No wake-up any more.
    virtual void cancel() = 0;
};
