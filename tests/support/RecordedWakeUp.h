#pragma once

#include "WakeUp.h"

namespace fixtures {

// A wake-up that keeps the moment it was last given, invalid when none.
struct RecordedWakeUp : WakeUp {
    QDateTime armed;
    void wakeAt(const QDateTime& moment, const QDateTime&) override { armed = moment; }
    void cancel() override { armed = QDateTime(); }
};

}  // namespace fixtures
