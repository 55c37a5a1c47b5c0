#pragma once

#include "DesktopNotifier.h"
#include "PictureLoader.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

class Alarm;
class Beeper;
class Clock;
class QImage;
class Ringer;
class Ticker;

// The alarm's run, from the clock's tick to the firing, the sound, the
// notice, the snooze and the end. It takes what the user asks for (start,
// snooze, acknowledge, clear, close) and tells what happened by its signals;
// whoever shows the alarm listens. Something more to do at the firing, the
// snooze or the end (a service to hold or wake, an answer from elsewhere)
// is a member here and a few lines in those steps.
class AlarmRun : public QObject {
    Q_OBJECT
public:
    // `folders` are where the voice and picture files are looked for, in turn.
    AlarmRun(Alarm& alarm, Beeper& beeper, const Clock& clock, Ticker& ticker, const QStringList& folders,
             QObject* parent = nullptr);
    ~AlarmRun() override;

    // Whether the clock can be seen now: then the ticks come each second,
    // else with each minute (see Alarm::msecsToNextTick).
    void setClockWatched(std::function<bool()> watched) { m_clockWatched = std::move(watched); }
    // The size the picture file is read for.
    void setPictureSize(QSize size) { m_pictureSize = size; }
    // The command line's message, which the alarm's notice tells too.
    void setMessage(const QString& message) { m_message = message; }

    // The clock runs from here on, and ticks with each second.
    void startClock();
    // A tick of the clock: what it shows, a warning due or the firing.
    void tick();
    // Back on screen after sleeping: the clock is put right at once, and
    // wakes with each minute again. Nothing is decided here; the ticks do that.
    void catchUpClock();
    // An interim warning has been answered: its beeps stop.
    void warningAnswered();

    // Arms the chosen alarm.
    void start();
    // Puts the ringing alarm off, once only.
    void snooze();
    // The alarm was answered: its sound and notice stop.
    void acknowledge();
    // The alarm is thrown away, and its sound with it.
    void clear();
    // The program ends.
    void close();

Q_SIGNALS:
    // Each tick, and when back on screen: the time the clock shows.
    void clockChanged(QTime now);
    // An interim warning is due, `remaining` ("hh:mm:ss") to the alarm.
    void warningDue(const QString& remaining);
    // The alarm has fired: the alarm is to come up at once, before its sound starts.
    void firing();
    void pictureLoaded(const QImage& picture);
    // Put off; `rungText` is the alarm that has just rung ("電話 07:30").
    void snoozed(const QString& rungText);
    void acknowledged();
    // The alarm's notice was clicked.
    void noticeClicked();
    // Something went wrong that the user must hear of; at the firing, said
    // once the sound has started.
    void report(const QString& text);
    // The alarm's sound cannot be heard here: said when it is armed.
    void soundUnavailable(const QString& message);

private:
    void fire();
    void startAlarmSound();
    void reportAtAlarm(const QString& text);
    void planNextTick();

    Alarm& m_alarm;
    const Clock& m_clock;
    Ticker& m_ticker;
    const QStringList m_folders;
    Ringer* m_ringer;
    DesktopNotifier m_notifier;
    PictureLoader m_pictureLoader;  // Tapbell.BMP, read off the window thread at each firing
    QSize m_pictureSize;
    QString m_message;
    std::function<bool()> m_clockWatched;
    bool m_ticked = false;  // from the first tick on
    bool m_comingUp = false;  // between the firing and its sound
    QStringList m_heldReports;  // what the alarm has to say once its sound has started
};
