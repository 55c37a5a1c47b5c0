#include "Ringer.h"

#include "Alarm.h"
#include "Beeper.h"

#include <QFileInfo>

#include <utility>

namespace {

// %1 is the reason, as the sound output gives it.
const QString NoSoundAtStartMessage = QStringLiteral(
    "このコンピューターでは音を鳴らせません．\n%1\nアラームは画面に表示するだけになります．");
const QString NoSoundAtAlarmMessage = QStringLiteral("アラームの音を鳴らせません．\n%1");

}  // namespace

Ringer::Ringer(Alarm& alarm, Beeper& beeper, QObject* parent)
    : QObject(parent)
    , m_alarm(alarm)
    , m_beeper(beeper)
{
    setObjectName(QStringLiteral("Ringer"));
    MediaPlayer1.setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1.setParent(this);
    BeepTimer.setObjectName(QStringLiteral("BeepTimer"));
    BeepTimer.setParent(this);
    BeepTimer.setInterval(1000);
    BeepTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer lets the beeps wander by 50 ms
    connect(&BeepTimer, &QTimer::timeout, this, &Ringer::BeepTimerTimer);
    m_ringTime.setObjectName(QStringLiteral("RingTime"));
    m_ringTime.setParent(this);
    m_ringTime.setSingleShot(true);
    connect(&m_ringTime, &QTimer::timeout, this, &Ringer::stopRinging);
    connect(&MediaPlayer1, &MediaPlayer::Notify, this, &Ringer::MediaPlayer1Notify);
    connect(&MediaPlayer1, &MediaPlayer::Failed, this, &Ringer::playNextAlarmSound);
    connect(&AudioOutputReports::instance(), &AudioOutputReports::givenUp, this, [this](const QString& reason) {
        if (m_alarm.phase() == Alarm::Phase::Ringing)
            Q_EMIT problemAtAlarm(reason);
    });
}

void Ringer::StartAlarmSound(const QString& voiceFile)
{
    m_alarmSound = m_alarm.sound(QFileInfo(voiceFile).isFile() ? voiceFile : QString());
    MediaPlayer1.setLooping(m_alarmSound.ringMinutes > 0);
    if (m_alarmSound.ringMinutes > 0)
        m_ringTime.start(m_alarmSound.ringMinutes * 60 * 1000);
    playNextAlarmSound();
    checkOutput(true);
}

// A file that cannot play is passed over without a message; when none
// plays, the beeps sound instead. A file can also fail once its device has
// opened in the background, and the player's Failed brings us back here.
void Ringer::playNextAlarmSound()
{
    while (!m_alarmSound.files.isEmpty()) {
        if (play(m_alarmSound.files.takeFirst()))
            return;
    }
    if (std::exchange(m_alarmSound.beeps, false)) {
        m_alarm.startBeeps();
        m_beepsStartOver = m_ringTime.isActive();
        startBeepTimer();
        if (m_alarmSound.firstBeepAtOnce)
            BeepTimerTimer();
    }
}

bool Ringer::play(const QString& fileName)
{
    try {
        MediaPlayer1.FileName = fileName;
        MediaPlayer1.Open();
        MediaPlayer1.Play();
        return true;
    } catch (const MediaError&) {
        return false;
    }
}

void Ringer::startWarningBeeps()
{
    m_alarm.startBeeps();
    m_beepsStartOver = false;
    startBeepTimer();
}

// Starting a running timer would restart its rhythm.
void Ringer::startBeepTimer()
{
    if (!BeepTimer.isActive())
        BeepTimer.start();
}

// A beep still waiting for the sound output to open would come after the
// beeps are over, or after the alarm was answered.
void Ringer::stopBeeps()
{
    BeepTimer.stop();
    m_beeper.cancelWaitingBeep();
    m_beepsStartOver = false;
}

void Ringer::stopForSnooze()
{
    m_ringTime.stop();
    stopBeeps();
    if (m_alarm.playsFile())
        MediaPlayer1.Close();
}

void Ringer::close()
{
    m_ringTime.stop();
    MediaPlayer1.Close();
}

// The ring time is over: the alarm stays on the screen, silent.
void Ringer::stopRinging()
{
    stopBeeps();
    MediaPlayer1.Close();
}

// Until the ring time is over, a finished sequence starts again at once:
// the beeps go on once a second, and the sound output stays open.
void Ringer::BeepTimerTimer()
{
    if (!m_alarm.nextBeep()) {
        if (!m_beepsStartOver) {
            stopBeeps();
            return;
        }
        m_alarm.startBeeps();
        m_alarm.nextBeep();
    }
    m_beeper.beep();
}

void Ringer::MediaPlayer1Notify()
{
    MediaPlayer1.Close();
}

void Ringer::checkSoundOutput()
{
    checkOutput(false);
}

// Nothing is said for an alarm that is meant to be silent.
void Ringer::checkOutput(bool atAlarm)
{
    if (!m_alarm.makesSound())
        return;
    m_soundCheck.start([this, atAlarm](const QString& failure) {
        if (failure.isEmpty())
            return;
        if (atAlarm)
            Q_EMIT problemAtAlarm(NoSoundAtAlarmMessage.arg(failure));
        else
            Q_EMIT cannotSoundHere(NoSoundAtStartMessage.arg(failure));
    });
}
