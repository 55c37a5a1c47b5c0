#pragma once

#include "AlarmSound.h"
#include "AudioOutput.h"
#include "MediaPlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>

class Alarm;
class Beeper;

// The alarm's sound, from its firing to its end: the files tried in turn,
// the beeps when none plays, the warnings' beeps, and whether the sound
// output can be heard at all. It needs no window; the window drives it and
// shows what it reports.
class Ringer : public QObject {
    Q_OBJECT
public:
    Ringer(Alarm& alarm, Beeper& beeper, QObject* parent = nullptr);

    // The firing's sound. `voiceFile` is the activity's voice file, or empty
    // for none; a name that is no file is passed over. With a ring time set,
    // the beeps start over and the file loops until that time is over.
    void StartAlarmSound(const QString& voiceFile);
    // An interim warning's beep sequence.
    void startWarningBeeps();
    // The beeps stop, and a playing file too: the alarm was put off.
    void stopForSnooze();
    void stopBeeps();
    // Releases the sound output: the program ends or the alarm is cleared.
    void close();
    // Asks whether the alarm's sound can be heard here, while there is time
    // to fix it; cannotSoundHere() says why not.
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
    bool play(const QString& fileName);
    void startBeepTimer();
    void checkOutput(bool atAlarm);
    void stopRinging();

    Alarm& m_alarm;
    Beeper& m_beeper;
    AlarmSound m_alarmSound;  // what is left to try of the ringing alarm's sound
    MediaPlayer MediaPlayer1;
    QTimer BeepTimer;
    QTimer m_ringTime;  // runs while the alarm rings until answered
    bool m_beepsStartOver = false;  // the alarm's beeps, not a warning's, until the ring time is over
    AudioOutputCheck m_soundCheck;
};
