#pragma once

#include "Beeper.h"

namespace fixtures {

// Counts the beeps asked for, and makes none.
struct CountingBeeper : Beeper {
    int beeps = 0;
    int cancels = 0;
    void beep() override { ++beeps; }
    void cancelWaitingBeep() override { ++cancels; }
};

}  // namespace fixtures
