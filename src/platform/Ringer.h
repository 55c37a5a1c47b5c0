#pragma once

#include "AlarmSound.h"
#include "AudioOutput.h"
#include "MediaPlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>

class Beeper;

// The alarm's sound, from its firing to its end: the files tried in turn,
// the beeps when none plays, the warnings' beeps, and whether the sound
// output can be heard at all. It is told what to play and how many beeps,
// and says what went wrong by its signals.
class Ringer : public QObject {
    Q_OBJECT
public:
    explicit Ringer(Beeper& beeper, QObject* parent = nullptr);

    // The firing's sound: `sound`'s files in turn, then its beeps, a
    // sequence of `beepCount` + 1.
    void StartAlarmSound(const AlarmSound& sound, int beepCount);
    // An interim warning's beep sequence of `beepCount` + 1 beeps.
    void startWarningBeeps(int beepCount);
    // The beeps stop, and a playing file too: the alarm was put off.
    void stopForSnooze();
    void stopBeeps();
    // Releases the sound output: the program ends or the alarm is cleared.
    void close();
    // Asks whether a sound can be heard here, while there is time to fix
    // it; cannotSoundHere() says why not.
    void checkSoundOutput();

    void BeepTimerTimer();
    void MediaPlayer1Notify();

Q_SIGNALS:
    // The sound output cannot be opened: said when the alarm is armed.
    void cannotSoundHere(const QString& message);
    // Something the ringing alarm has to say: the window shows it once the
    // alarm is up.
    void problemAtAlarm(const QString& message);

private:
    void playNextAlarmSound();
    void startBeeps(int beepCount);
    void checkOutput(bool atAlarm);

    Beeper& m_beeper;
    AlarmSound m_alarmSound;  // what is left to try of the ringing alarm's sound
    int m_alarmBeepCount = -1;
    BeepSequence m_beeps;
    MediaPlayer MediaPlayer1;
    QTimer BeepTimer;
    AudioOutputCheck m_soundCheck;
};
