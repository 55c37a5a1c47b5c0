#pragma once

#include <QStringList>

// What the alarm plays for its sound mode (0 silent, 1 beeps, 2 WAVE, 3 MIDI).
struct AlarmSound {
    QStringList files;   // tried in this order until one plays
    bool beeps = false;  // the beep sequence, when no file plays or none is named
    // Standing in for a file, the beeps come late already: the first sounds
    // at once, not a second after, as it does when the beeps were chosen.
    bool firstBeepAtOnce = false;
};

// `voiceFile` is the activity's voice file when it exists, else empty.
// An alarm must not go silent because its sound file is missing or broken,
// so every sounding mode ends in the beep sequence; only mode 0 (and an
// unknown mode) stays silent.
AlarmSound ChooseAlarmSound(int soundMode, const QString& voiceFile, const QString& wavePath, const QString& midiPath);

// A beep sequence: `beepCount` + 1 beeps, one a second, counted from its start.
class BeepSequence {
public:
    explicit BeepSequence(int beepCount = -1) : m_beepCount(beepCount) {}
    // Counts the next beep; false when the sequence is over instead.
    bool next();

private:
    int m_beepCount;
    int m_done = 0;
};
