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
    connect(&MediaPlayer1, &MediaPlayer::Notify, this, &Ringer::MediaPlayer1Notify);
    connect(&MediaPlayer1, &MediaPlayer::Failed, this, &Ringer::playNextAlarmSound);
}

void Ringer::StartAlarmSound(const AlarmSound& sound, int beepCount)
{
    m_alarmSound = sound;
    m_alarmBeepCount = beepCount;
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
        if (m_alarmSound.firstBeepAtOnce)
            BeepTimerTimer();
    }
}

void Ringer::startWarningBeeps(int beepCount)
{
    startBeeps(beepCount);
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
}

void Ringer::stopForSnooze()
{
    stopBeeps();
    MediaPlayer1.Close();
}

void Ringer::close()
{
    MediaPlayer1.Close();
}

void Ringer::BeepTimerTimer()
{
    if (!m_beeps.next()) {
        stopBeeps();
        return;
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
