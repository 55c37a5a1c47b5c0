#include "AlarmClock.h"

#include "AlarmTexts.h"

namespace {

constexpr qint64 MinutesPerDay = 24 * 60;
constexpr qint64 MillisecondsPerDay = MinutesPerDay * 60 * 1000;

qint64 nonNegativeModulo(qint64 value, qint64 divisor)
{
    const qint64 rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

ClockFace ClockFaceAt(QTime now)
{
    const int hour = now.hour();
    const int minute = now.minute();
    const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
    const QString minuteText = TwoDigits(minute);
    ClockFace face;
    face.twelveHour = QLatin1String(hour < 12 ? "AM " : "PM ") + TwoDigits(twelveHour) + QLatin1Char(':') + minuteText;
    face.twentyFourHour = TwoDigits(hour) + QLatin1Char(':') + minuteText;
    const int minuteOfDay = hour * 60 + minute;
    face.dayBar = (2 * minuteOfDay + 1) / 3 + 5;  // the nearest whole number to 2m/3 + 5
    return face;
}

QString RemainingTimeText(const QString& alarmHour, const QString& alarmMinute, QTime now)
{
    const qint64 alarm = (alarmHour.toLongLong() * 60 + alarmMinute.toLongLong()) * 60 * 1000;
    const qint64 left = nonNegativeModulo(alarm - now.msecsSinceStartOfDay(), MillisecondsPerDay);
    const qint64 seconds = left / 1000;
    return TwoDigits(int(seconds / 3600)) + QLatin1Char(':') + TwoDigits(int(seconds / 60 % 60)) + QLatin1Char(':')
        + TwoDigits(int(seconds % 60));
}

std::optional<QString> DueWarning(const AlarmState& state, QTime now)
{
    if (state.IntervalMode <= 0)
        return {};
    const QString remaining = RemainingTimeText(state.AlarmHour, state.AlarmMinute, now);
    if (remaining.startsWith(QLatin1String("00:00")))
        return {};
    const QStringView minutesAndSeconds = QStringView(remaining).mid(3);
    const bool onTheHour = minutesAndSeconds == QLatin1String("00:00");
    const bool onTheHalfHour = minutesAndSeconds == QLatin1String("30:00");
    if ((state.IntervalMode == 1 && (onTheHour || onTheHalfHour)) || (state.IntervalMode == 2 && onTheHour))
        return remaining;
    return {};
}

qint64 MillisecondsToNextTick(const AlarmState& state, QTime now, qint64 msecsToAlarm, bool windowShown)
{
    // Shown, the clock panels and the day bar change with the minute; hidden,
    // nothing on the window can be seen, and it is caught up when shown.
    qint64 next = windowShown ? 60 * 1000 - (now.second() * 1000 + now.msec()) : MillisecondsPerDay;
    if (msecsToAlarm < 0)
        return next;
    next = qMin(next, msecsToAlarm);
    // Warnings stand on the clock's face, a day's round from the alarm's time.
    const qint64 alarm = (state.AlarmHour.toLongLong() * 60 + state.AlarmMinute.toLongLong()) * 60 * 1000;
    const qint64 toAlarm = nonNegativeModulo(alarm - now.msecsSinceStartOfDay(), MillisecondsPerDay);
    // A warning is given by the tick in the second before its mark, when
    // the remaining time reads the mark with the fraction cut off.
    const qint64 period = state.IntervalMode == 1 ? 30 * 60 * 1000 : state.IntervalMode == 2 ? 60 * 60 * 1000 : 0;
    if (period > 0 && toAlarm > 1000) {
        qint64 mark = (toAlarm - 1000) / period * period;
        if (toAlarm - 1000 - mark == 0)  // the second under way: its tick has been
            mark -= period;
        if (mark >= period)
            next = qMin(next, toAlarm - 1000 - mark);
    }
    return next;
}

AlarmTime SnoozedAlarmTime(const QString& alarmHour, const QString& alarmMinute, int waitMinutes)
{
    const qint64 total = nonNegativeModulo(alarmHour.toLongLong() * 60 + alarmMinute.toLongLong() + waitMinutes,
                                           MinutesPerDay);
    return {TwoDigits(int(total / 60)), TwoDigits(int(total % 60))};
}

bool PlannedTimeHasCome(const QString& hour, const QString& minute, QTime now)
{
    return now >= QTime(hour.toInt(), minute.toInt(), 0);
}
