#pragma once

#include <QString>
#include <array>

// The eight things an alarm can be for. The number (1 to 8) is the value of
// AlarmState::AlarmActivity and the suffix of the activity's controls.
struct Activity {
    int number;
    QString label;      // caption under the button; also the command-line word
    QString voiceFile;  // spoken alarm, looked for in the program directory
};

inline constexpr int ActivityCount = 8;

const std::array<Activity, ActivityCount>& ActivityTable();
