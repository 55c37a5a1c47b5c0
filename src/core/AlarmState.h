#pragma once

#include <QString>

// Text of an hour, minute or activity that has not been chosen yet.
inline const QString UnsetMarker = QStringLiteral("??");

// Everything the program knows about the user's settings and the current
// alarm, held by the Alarm, which alone changes it. Times are kept as texts
// ("07", "30"), as shown.
struct AlarmState {
    int SoundMode = 0;        // 0 silent, 1 beeps, 2 WAVE, 3 MIDI
    int BeepCount = 10;       // a beep sequence gives BeepCount + 1 beeps
    int WaitMinutes = 3;      // snooze length
    bool TaskbarOnly = true;  // minimise the whole program, not just the window
    QString AlarmHour = UnsetMarker;       // "00" to "23"
    QString AlarmHourLabel = UnsetMarker;  // "AM 07", "PM 12", ...
    QString AlarmMinute = UnsetMarker;     // "00" to "55"
    QString AlarmActivity = UnsetMarker;   // "1" to "8"
    int IntervalMode = 0;     // interim warnings: 0 none, 1 every 30 min, 2 every 60 min
    QString SettingsFileName;
    QString WavePath;
    QString MidiPath;
    bool AlarmArmed = false;

    bool alarmComplete() const
    {
        return AlarmHour != UnsetMarker && AlarmMinute != UnsetMarker && AlarmActivity != UnsetMarker;
    }
};
