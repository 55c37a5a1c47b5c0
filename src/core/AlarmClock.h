#pragma once

#include "AlarmState.h"

#include <QString>
#include <QTime>

#include <optional>

// What the one-second tick shows and decides, as functions of the alarm
// state and the time of day passed in.

// The two clock panels and the day bar for one time of day.
struct ClockFace {
    QString twelveHour;      // "AM 12:05" at 00:05, "PM 01:07" at 13:07
    QString twentyFourHour;  // "00:05", "13:07": the form the alarm is compared in
    int dayBar = 0;          // 5 at 00:00 up to 964 at 23:59, on a bar that ends at 960
};

ClockFace ClockFaceAt(QTime now);

// Time from now to the alarm's next hh:mm:00, modulo a day, as "hh:mm:ss",
// fractions of a second cut off: 22:00:00.5 to 06:00 leaves "07:59:59".
QString RemainingTimeText(const QString& alarmHour, const QString& alarmMinute, QTime now);

// The interval warning due at `now`, as its remaining-time text: only in the
// second whose remaining text stands exactly on a 30- or 60-minute mark, never
// in the last minute. A mark whose second passed without a tick is not made up for.
std::optional<QString> DueWarning(const AlarmState& state, QTime now);

// How long after `now` the next tick is due: the next moment that anything
// observable changes. That is the second a warning is due in, the alarm
// (`msecsToAlarm` away, negative when nothing is armed), and, while the
// window is shown, the next minute of the clock panels; at most a day.
qint64 MillisecondsToNextTick(const AlarmState& state, QTime now, qint64 msecsToAlarm, bool windowShown);

struct AlarmTime {
    QString hour;    // "00" to "23"
    QString minute;  // "00" to "59"
};

// The alarm `waitMinutes` after the time that has just rung, wrapping past
// midnight. Any integer wait gives a valid time, so a hand-edited settings
// file cannot make the alarm unreachable.
AlarmTime SnoozedAlarmTime(const QString& alarmHour, const QString& alarmMinute, int waitMinutes);

// Whether the planned time of day hh:mm:00 is now or already past today.
bool PlannedTimeHasCome(const QString& hour, const QString& minute, QTime now);
