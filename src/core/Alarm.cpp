/*
 * Takes one alarm from the chosen hour, minute and activity to an armed moment, a firing and a
 * snooze. start() turns the wall time into a moment through NextLocalOccurrence(), which handles
 * clock changes, and tick() compares the current time with that moment. snooze() works only after
 * tick() has fired, and reckons from the day kept in m_dueDate. Changes that can shift the next
 * useful tick call nextMomentMayHaveMoved() once their fields are set, so the callback sees the
 * new state.
 */
#include "Alarm.h"

#include "ActivityTable.h"
#include "AlarmClock.h"
#include "AlarmTexts.h"
#include "Settings.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MinutesPerDay = 24 * 60;
constexpr qint64 MillisecondsPerDay = qint64(MinutesPerDay) * 60 * 1000;

QDateTime localMoment(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
}

bool reads(const QDateTime& moment, QDate date, QTime time)
{
    return moment.date() == date && moment.time() == time;
}

// The moments whose local time reads `time` on `date`, earliest first: one
// on most days, two on a day the clock is set back over it. Where the clock
// skips it, the moment the skip ends instead.
std::vector<QDateTime> momentsReading(QDate date, QTime time)
{
    // The wall time counted as if it were UTC, less each offset in force around that day.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // Sampled a day either side, so a clock change near the wanted time gives two different
    // offsets. offsetFromUtc() counts seconds, hence the factor.
    const qint64 offsetBefore = localMoment(wall - MillisecondsPerDay).offsetFromUtc() * qint64(1000);
    const qint64 offsetAfter = localMoment(wall + MillisecondsPerDay).offsetFromUtc() * qint64(1000);
    std::vector<QDateTime> moments;
    for (const qint64 offset : {offsetBefore, offsetAfter}) {
        const QDateTime moment = localMoment(wall - offset);
        // On a day without a change both offsets give the same moment, which must be listed once.
        // With the clock set back from +2 h to +1 h, 02:30 is read at both 00:30 and 01:30 UTC.
        if (reads(moment, date, time) && std::find(moments.begin(), moments.end(), moment) == moments.end())
            moments.push_back(moment);
    }
    std::sort(moments.begin(), moments.end());
    if (!moments.empty() || offsetBefore == offsetAfter)
        return moments;
    // Skipped: the clock jumps from before `time` to after it somewhere in
    // this span; find the second it lands on.
    qint64 early = (wall - std::max(offsetBefore, offsetAfter)) / 1000;
    qint64 late = (wall - std::min(offsetBefore, offsetAfter)) / 1000;
    const QDateTime wanted(date, time, Qt::UTC);
    // Both sides are labelled UTC so that the bare clock readings are compared, with no zone rule
    // applied again.
    const auto hasPassed = [&](qint64 second) {
        const QDateTime local = localMoment(second * 1000);
        return QDateTime(local.date(), local.time(), Qt::UTC) >= wanted;
    };
    // Bisects with `early` still before the wanted reading and `late` past it. For 02:30 skipped
    // from +1 h to +2 h they begin at 00:30 and 01:30 UTC, and `late` ends at 01:00 UTC, which
    // reads 03:00.
    while (early + 1 < late) {
        const qint64 middle = early + (late - early) / 2;
        (hasPassed(middle) ? late : early) = middle;
    }
    return {localMoment(late * 1000)};
}

}  // namespace

QDateTime NextLocalOccurrence(QDate date, QTime time, const QDateTime& notBefore, QDate* dayFound)
{
    // A later day is tried only when the earlier ones have no moment from `notBefore` on. If none
    // fits, the result is invalid and `dayFound` is left untouched.
    for (QDate day = date; day <= date.addDays(2); day = day.addDays(1)) {
        for (const QDateTime& moment : momentsReading(day, time)) {
            if (!notBefore.isValid() || moment >= notBefore) {
                if (dayFound)
                    *dayFound = day;
                return moment;
            }
        }
    }
    return {};
}

StartupSettings Alarm::loadSettings()
{
    const StartupSettings settings = LoadStartupSettings(m_state);
    // The interval list shows the loaded mode, or nothing when it is none of its three.
    m_defaultInterval = m_state.IntervalMode >= 0 && m_state.IntervalMode <= 2 ? m_state.IntervalMode : -1;
    return settings;
}

bool Alarm::saveSettings() const
{
    // The default goes separately because m_state.IntervalMode may have been changed by
    // chooseInterval() for the alarm at hand alone.
    return SaveSettings(m_state, m_defaultInterval);
}

bool Alarm::settingsMatchFile() const
{
    return SettingsMatchFile(m_state, m_defaultInterval);
}

void Alarm::chooseDefaultInterval(int mode)
{
    m_defaultInterval = mode;
    chooseInterval(mode);
}

void Alarm::chooseInterval(int mode)
{
    m_state.IntervalMode = mode;
    nextMomentMayHaveMoved();
}

void Alarm::chooseHour(int hour, const QDateTime& now)
{
    m_state.AlarmHourLabel = HourLabelOfButton(hour + 1);
    m_state.AlarmHour = HourOfButton(hour + 1);
    m_planLabel = m_state.AlarmHourLabel + QLatin1Char(':') + m_state.AlarmMinute;
    // m_due was worked out from the old hour, so a running countdown must be started again or it
    // would still fire at the old time.
    if (m_phase == Phase::CountingDown)
        start(now);
    nextMomentMayHaveMoved();
}

void Alarm::chooseMinute(int minute, const QDateTime& now)
{
    m_state.AlarmMinute = TwoDigits(minute);
    m_planLabel = m_state.AlarmHourLabel + QLatin1Char(':') + m_state.AlarmMinute;
    if (m_phase == Phase::CountingDown)
        start(now);
    nextMomentMayHaveMoved();
}

void Alarm::chooseActivity(int number)
{
    m_state.AlarmActivity = QString::number(number);
    m_voiceActivity = number;
}

QString Alarm::voiceFileName() const
{
    // Goes by the button that is down, not by AlarmActivity, which stays set after
    // releaseActivity().
    return m_voiceActivity >= 1 && m_voiceActivity <= ActivityCount ? ActivityTable()[size_t(m_voiceActivity - 1)].voiceFile
                                                                     : QString();
}

void Alarm::clear()
{
    m_state.AlarmHour = UnsetMarker;
    m_state.AlarmMinute = UnsetMarker;
    m_state.AlarmActivity = UnsetMarker;
    m_state.AlarmArmed = false;
    m_phase = Phase::Idle;
    m_due = {};
    m_voiceActivity = 0;
    m_planLabel.clear();
    nextMomentMayHaveMoved();
}

QString Alarm::alarmText() const
{
    // Text that is not a number converts to 0, which gives an empty label.
    const int activity = m_state.AlarmActivity.toInt();
    const QString label = activity >= 1 && activity <= 8 ? ActivityTable()[size_t(activity - 1)].label : QString();
    return AlarmText(label, m_state.AlarmHour, m_state.AlarmMinute);
}

QStringList Alarm::restartArguments(const QString& message) const
{
    if (m_phase != Phase::CountingDown || !complete())
        return {};
    // After a snooze these fields hold the snoozed time, so a new run is armed for that one.
    QStringList arguments{m_state.AlarmHour + m_state.AlarmMinute + QLatin1Char('-'),
                          ActivityTable()[size_t(m_state.AlarmActivity.toInt() - 1)].label};
    if (!message.isEmpty())
        arguments << message;
    return arguments;
}

void Alarm::start(const QDateTime& now)
{
    // At 07:30:40.250 this takes off 40250 ms, so an alarm for 07:30 is still today's and fires at
    // the next tick instead of waiting until tomorrow.
    const QDateTime minuteBegan = now.addMSecs(-(now.time().second() * 1000 + now.time().msec()));
    m_due = NextLocalOccurrence(now.date(), QTime(hour(), minute()), minuteBegan, &m_dueDate);
    m_phase = Phase::CountingDown;
    m_state.AlarmArmed = true;
    nextMomentMayHaveMoved();
}

TickDecision Alarm::tick(const QDateTime& now)
{
    if (!complete() || m_phase != Phase::CountingDown)
        return {};
    // Checked before the warnings, so a late tick fires. Leaving CountingDown here makes the
    // following tick return Nothing.
    if (now >= m_due) {
        m_state.AlarmArmed = false;
        m_phase = Phase::Ringing;
        return {TickAction::Fire, {}};
    }
    if (const auto remaining = DueWarning(m_state, now.time()))
        return {TickAction::Warn, *remaining};
    return {};
}

qint64 Alarm::msecsToNextTick(const QDateTime& now, bool windowShown) const
{
    // An overdue alarm gives 0, while -1 means that nothing is counting down.
    const qint64 toDue = m_phase == Phase::CountingDown && complete() ? qMax(qint64(0), now.msecsTo(m_due)) : -1;
    return MillisecondsToNextTick(m_state, now.time(), toDue, windowShown);
}

void Alarm::snooze()
{
    if (!canSnooze())
        return;
    // Counted on the day the alarm was for, so that 23:58 and three minutes
    // ring at 00:01 the next day. The settings file may hold any wait, up to
    // 2^31 minutes either way: one beyond a day moves the alarm by a day, to
    // the time of day it reaches.
    const qint64 total = qint64(hour()) * 60 + minute() + m_state.WaitMinutes;
    // Rounds down, where plain division would round towards zero: 23:58 plus 3 is 1441, one day
    // on; 00:01 minus 3 is -2, one day back. It must be worked out before the hour and minute are
    // overwritten below.
    const qint64 daysAway = total >= 0 ? total / MinutesPerDay : -((-total + MinutesPerDay - 1) / MinutesPerDay);
    const qint64 daysOn = std::clamp<qint64>(daysAway, -1, 1);
    const AlarmTime snoozed = SnoozedAlarmTime(m_state.AlarmHour, m_state.AlarmMinute, m_state.WaitMinutes);
    m_state.AlarmHour = snoozed.hour;
    m_state.AlarmMinute = snoozed.minute;
    // With no lower bound a moment already past is accepted, and the next tick fires it. m_dueDate
    // is read for the argument before the call stores the new day in it.
    m_due = NextLocalOccurrence(m_dueDate.addDays(daysOn), QTime(hour(), minute()), QDateTime(), &m_dueDate);
    m_snoozed = true;
    m_phase = Phase::CountingDown;
    m_state.AlarmArmed = true;
    nextMomentMayHaveMoved();
}

bool Alarm::makesSound() const
{
    return m_state.SoundMode == int(SoundMode::Beep) || playsFile();
}

bool Alarm::playsFile() const
{
    // Compared as numbers, since the stored mode may match no SoundMode; such a mode counts as
    // neither file nor beep.
    return m_state.SoundMode == int(SoundMode::Wave) || m_state.SoundMode == int(SoundMode::Midi);
}

AlarmSound Alarm::sound(const QString& voiceFile) const
{
    return ChooseAlarmSound(m_state.SoundMode, voiceFile, m_state.WavePath, m_state.MidiPath);
}
