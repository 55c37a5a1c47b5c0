#pragma once

#include "AlarmSound.h"
#include "AlarmState.h"
#include "Settings.h"

#include <QDateTime>
#include <QString>

#include <functional>

// What the sound setting asks for. Kept as a number in AlarmState: the
// settings file may hold any number, and an unknown one stays silent.
enum class SoundMode { Silent = 0, Beep = 1, Wave = 2, Midi = 3 };

enum class TickAction {
    Nothing,  // not armed, or no warning due
    Warn,     // an interval warning is due, with `remaining`
    Fire,     // the alarm's moment has come: the alarm is disarmed already
};

struct TickDecision {
    TickAction action = TickAction::Nothing;
    QString remaining;  // "hh:mm:ss", with Warn only
};

// The alarm and the user's settings, and every change of them: choosing,
// clearing, starting, the tick's decision and the snooze.
// Each transition takes the time it happens at; nothing here reads a clock.
//
// An armed alarm waits for a moment, not for a text on the clock: the first
// occurrence of its hh:mm from the minute it was armed in. A tick at or after
// that moment fires it however late it comes (after a suspend, a stopped
// process or a clock set forward), and a clock set back cannot make it ring
// twice, since the firing disarms it.
class Alarm {
public:
    enum class Phase {
        Idle,          // nothing armed
        CountingDown,  // armed, waiting for its moment
        Ringing,       // fired: the alarm panel is up
    };

    const AlarmState& state() const { return m_state; }
    Phase phase() const { return m_phase; }

    // Told after every change that may move the next moment worth a tick
    // (see msecsToNextTick): a choice, a start, a snooze, a clear. Whoever
    // keeps the clock's timer plans its next tick here, so that no change
    // can leave a warning or the alarm itself unplanned; a tick's own
    // handler plans the next once it has done what the tick asked.
    void setNextMomentChanged(std::function<void()> changed) { m_nextMomentChanged = std::move(changed); }

    // The settings, as loaded and as the settings panel changes them.
    void setSettingsFileName(const QString& fileName) { m_state.SettingsFileName = fileName; }
    // Loads the settings file at start (see LoadStartupSettings).
    StartupSettings loadSettings();
    bool saveSettings() const;
    bool settingsMatchFile() const;
    void setSoundMode(int mode) { m_state.SoundMode = mode; }
    void setBeepCount(int count) { m_state.BeepCount = count; }
    void setWaitMinutes(int minutes) { m_state.WaitMinutes = minutes; }
    void setTaskbarOnly(bool taskbarOnly) { m_state.TaskbarOnly = taskbarOnly; }
    void setWavePath(const QString& path) { m_state.WavePath = path; }
    void setMidiPath(const QString& path) { m_state.MidiPath = path; }
    // The warnings of the alarm at hand (0 none, 1 every 30, 2 every 60 minutes).
    void chooseInterval(int mode);
    // The saved default of the warnings, which the alarm at hand takes too;
    // -1 when none of the three is chosen.
    void chooseDefaultInterval(int mode);
    int defaultInterval() const { return m_defaultInterval; }

    // Choosing the alarm. A choice made while the alarm counts down moves its
    // moment, reckoned from `now` as a start would.
    void chooseHour(int hour, const QDateTime& now);      // 0 to 23
    void chooseMinute(int minute, const QDateTime& now);  // 0 to 59
    void chooseActivity(int number);                      // 1 to 8
    // The activity's button was put up again: the activity stays chosen,
    // but no voice speaks for it until one is chosen anew.
    void releaseActivity() { m_voiceActivity = 0; }
    // The voice file of the activity whose button is down ("Voice3.WAV"), or
    // empty when none is.
    QString voiceFileName() const;
    bool complete() const { return m_state.alarmComplete(); }
    // Back to nothing chosen; the hour label stays as it was.
    void clear();
    // The time as last picked ("AM 07:30"), which a snooze leaves as it is;
    // empty once cleared.
    QString planLabel() const { return m_planLabel; }
    // "電話 07:30": the activity and the time now chosen.
    QString alarmText() const;
    // The command-line arguments that arm this alarm again in a new run
    // ("0730-", the activity, the banner's `message` if any), or none when
    // nothing counts down.
    QStringList restartArguments(const QString& message) const;

    // Arms the alarm for the first hh:mm from the start of now's minute on:
    // today, or tomorrow when that time of day has passed.
    void start(const QDateTime& now);
    // The moment the armed alarm fires at; invalid when nothing is armed.
    QDateTime dueMoment() const { return m_phase == Phase::CountingDown ? m_due : QDateTime(); }

    // What the clock's tick at `now` does. Fire disarms the alarm.
    TickDecision tick(const QDateTime& now);
    // How long after `now` the next tick is worth having (see MillisecondsToNextTick).
    qint64 msecsToNextTick(const QDateTime& now, bool windowShown) const;

    // Once only, while ringing.
    bool canSnooze() const { return m_phase == Phase::Ringing && !m_snoozed; }
    // Re-arms the alarm WaitMinutes after the moment that has just rung
    // (firing at once if that has passed too), a day on or back at most.
    // Only when canSnooze().
    void snooze();
    bool snoozed() const { return m_snoozed; }

    // Whether the alarm makes a sound at all, and so needs the sound output.
    bool makesSound() const;
    // Whether the sound plays from a file (WAVE or MIDI), which a snooze stops.
    bool playsFile() const;
    // The sound to make at the firing; `voiceFile` is the activity's voice
    // file when it exists, else empty.
    AlarmSound sound(const QString& voiceFile) const;

private:
    int hour() const { return m_state.AlarmHour.toInt(); }
    int minute() const { return m_state.AlarmMinute.toInt(); }
    void nextMomentMayHaveMoved() const
    {
        if (m_nextMomentChanged)
            m_nextMomentChanged();
    }

    AlarmState m_state;
    Phase m_phase = Phase::Idle;
    bool m_snoozed = false;
    int m_defaultInterval = 0;
    int m_voiceActivity = 0;  // the activity whose button is down, 0 for none
    QString m_planLabel;
    std::function<void()> m_nextMomentChanged;
    QDateTime m_due;    // the moment armed for, kept while ringing for the snooze
    QDate m_dueDate;    // the day of its hh:mm, which a spring-forward gap may move the moment off
};

// The first moment at or after `notBefore` whose local time reads `time` on
// `date` or a later day; when the clock skips that time (a spring-forward
// day), the first moment after the skip. Of a time the clock reads twice
// (an autumn day), the first reading. An invalid `notBefore` takes any.
QDateTime NextLocalOccurrence(QDate date, QTime time, const QDateTime& notBefore, QDate* dayFound = nullptr);
