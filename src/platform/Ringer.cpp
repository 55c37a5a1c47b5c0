#include "Ringer.h"

#include "Beeper.h"

#include <utility>

namespace {

// %1 is the reason, as the sound output gives it.
const QString NoSoundAtStartMessage = QStringLiteral(
    "このコンピューターでは音を鳴らせません．\n%1\nアラームは画面に表示するだけになります．");
const QString NoSoundAtAlarmMessage = QStringLiteral("アラームの音を鳴らせません．\n%1");

}  // namespace

Ringer::Ringer(Beeper& beeper, QObject* parent)
    : QObject(parent)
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
}

void Ringer::StartAlarmSound(const AlarmSound& sound, int beepCount)
{
    m_alarmSound = sound;
    m_alarmBeepCount = beepCount;
    MediaPlayer1.setLooping(sound.ringMinutes > 0);
    if (sound.ringMinutes > 0)
        m_ringTime.start(sound.ringMinutes * 60 * 1000);
    playNextAlarmSound();
    // Nothing is said for an alarm that is meant to be silent.
    if (sound.beeps || !sound.files.isEmpty())
        checkOutput(true);
}

// A file that cannot play is passed over without a message; when none
// plays, the beeps sound instead. The player's Failed brings us back here,
// whether the file was refused at once or once its device had opened.
void Ringer::playNextAlarmSound()
{
    if (!m_alarmSound.files.isEmpty()) {
        MediaPlayer1.FileName = m_alarmSound.files.takeFirst();
        MediaPlayer1.Open();
        MediaPlayer1.Play();
        return;
    }
    if (std::exchange(m_alarmSound.beeps, false)) {
        startBeeps(m_alarmBeepCount);
        m_beepsStartOver = m_ringTime.isActive();
        if (m_alarmSound.firstBeepAtOnce)
            BeepTimerTimer();
    }
}

void Ringer::startWarningBeeps(int beepCount)
{
    startBeeps(beepCount);
    m_beepsStartOver = false;
}

// A sequence under way starts counting afresh; starting the running timer
// would restart its rhythm.
void Ringer::startBeeps(int beepCount)
{
    m_beeps = BeepSequence(beepCount);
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
    if (!m_beeps.next()) {
        if (!m_beepsStartOver) {
            stopBeeps();
            return;
        }
        m_beeps = BeepSequence(m_alarmBeepCount);
        m_beeps.next();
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

void Ringer::checkOutput(bool atAlarm)
{
    m_soundCheck.start([this, atAlarm](const QString& failure) {
        if (failure.isEmpty())
            return;
        if (atAlarm)
            Q_EMIT problemAtAlarm(NoSoundAtAlarmMessage.arg(failure));
        else
            Q_EMIT cannotSoundHere(NoSoundAtStartMessage.arg(failure));
    });
}
