#include "AlarmRun.h"

#include "Alarm.h"
#include "AlarmTexts.h"
#include "AudioOutput.h"
#include "Clock.h"
#include "ProgramFiles.h"
#include "Ringer.h"
#include "Ticker.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {

const QString PictureFileName = QStringLiteral("Tapbell.BMP");

}  // namespace

AlarmRun::AlarmRun(Alarm& alarm, Beeper& beeper, const Clock& clock, Ticker& ticker, const QStringList& folders,
                   QObject* parent)
    : QObject(parent)
    , m_alarm(alarm)
    , m_clock(clock)
    , m_ticker(ticker)
    , m_folders(folders)
    , m_ringer(new Ringer(beeper, this))
{
    setObjectName(QStringLiteral("AlarmRun"));
    connect(m_ringer, &Ringer::problemAtAlarm, this, &AlarmRun::reportAtAlarm);
    connect(m_ringer, &Ringer::cannotSoundHere, this, &AlarmRun::soundUnavailable);
    connect(&AudioOutputReports::instance(), &AudioOutputReports::givenUp, this, [this](const QString& reason) {
        if (m_alarm.phase() == Alarm::Phase::Ringing)
            reportAtAlarm(reason);
    });
    connect(&m_notifier, &DesktopNotifier::activated, this, &AlarmRun::noticeClicked);
    connect(&m_pictureLoader, &PictureLoader::loaded, this, &AlarmRun::pictureLoaded);
    connect(&m_pictureLoader, &PictureLoader::failed, this, [this](const QString& path, const QString& problem) {
        reportAtAlarm(QStringLiteral("%1 を読み込めませんでした．\n%2").arg(path, problem));
    });
    // Whatever changes the alarm plans the clock's next tick.
    m_alarm.setNextMomentChanged([this] { planNextTick(); });
}

AlarmRun::~AlarmRun()
{
    m_alarm.setNextMomentChanged({});
}

void AlarmRun::startClock()
{
    m_ticker.start();
}

void AlarmRun::tick()
{
    const QDateTime now = m_clock.now();
    m_ticked = true;
    Q_EMIT clockChanged(now.time());
    const TickDecision decision = m_alarm.tick(now);
    switch (decision.action) {
    case TickAction::Nothing:
        break;
    case TickAction::Warn:
        m_ringer->startWarningBeeps(m_alarm.state().BeepCount);
        Q_EMIT warningDue(decision.remaining);
        break;
    case TickAction::Fire:
        fire();
        break;
    }
    // After a warning box has closed too: the clock is read afresh then.
    planNextTick();
}

// The program sleeps until the next moment that changes anything it shows or
// does. The clock is read afresh: a warning box may have been open for a while.
// The first tick, a second after start, stands whatever happens before it.
void AlarmRun::planNextTick()
{
    if (m_ticker.isActive() && m_ticked)
        m_ticker.setNextTickIn(m_alarm.msecsToNextTick(m_clock.now(), m_clockWatched && m_clockWatched()));
}

void AlarmRun::catchUpClock()
{
    if (!m_ticker.isActive() || !m_ticked)
        return;
    Q_EMIT clockChanged(m_clock.now().time());
    planNextTick();
}

void AlarmRun::warningAnswered()
{
    m_ringer->stopBeeps();
}

void AlarmRun::start()
{
    m_alarm.start(m_clock.now());  // started inside its minute, it fires at the next tick
    // Said now, while there is time to fix it. This also loads the sound
    // library now rather than at the alarm minute, where the load would hold
    // back the alarm's sound by tens of ms. Nothing is said for an alarm
    // that is meant to be silent.
    if (m_alarm.makesSound())
        m_ringer->checkSoundOutput();
}

// The alarm comes up first and is painted; then its sound starts; then come
// its notice and whatever went wrong meanwhile. A box opened while the alarm
// comes up (whatever was waiting runs when it paints) would hold back its
// sound until the box is closed, so such a report waits.
void AlarmRun::fire()
{
    m_ticker.stop();
    m_comingUp = true;
    Q_EMIT firing();
    // Read off the window thread: a decoration must never hold an alarm back.
    m_pictureLoader.load(m_folders, PictureFileName, m_pictureSize);
    QCoreApplication::processEvents();
    startAlarmSound();
    m_comingUp = false;
    m_notifier.show(QStringLiteral("時間ですよ～"), AlarmNoticeText(m_alarm.alarmText(), m_message));
    for (const QString& text : std::exchange(m_heldReports, {}))
        Q_EMIT report(text);
}

// The voice of the activity whose button is down, found beside the program;
// a name that is no file is passed over.
void AlarmRun::startAlarmSound()
{
    const QString voiceName = m_alarm.voiceFileName();
    const QString voiceFile = voiceName.isEmpty() ? QString() : FileInFolders(m_folders, voiceName);
    m_ringer->StartAlarmSound(m_alarm.sound(QFileInfo(voiceFile).isFile() ? voiceFile : QString()),
                              m_alarm.state().BeepCount);
}

void AlarmRun::reportAtAlarm(const QString& text)
{
    if (m_comingUp)
        m_heldReports.append(text);
    else
        Q_EMIT report(text);
}

void AlarmRun::snooze()
{
    if (!m_alarm.canSnooze())
        return;
    m_notifier.withdraw();
    m_ringer->stopForSnooze();
    const QString rung = m_alarm.alarmText();
    m_alarm.snooze();
    m_ticker.start();
    Q_EMIT snoozed(rung);
}

void AlarmRun::acknowledge()
{
    m_notifier.withdraw();
    m_ringer->stopBeeps();
    m_ringer->close();
    Q_EMIT acknowledged();
}

void AlarmRun::clear()
{
    m_alarm.clear();
    m_ringer->close();
}

void AlarmRun::close()
{
    m_notifier.withdraw();
    m_ringer->close();
}
