/*
 * Turns a sound mode into files to try with beeps behind them, and counts the beeps off call by
 * call.
 */
#include "AlarmSound.h"

AlarmSound ChooseAlarmSound(int soundMode, const QString& voiceFile, const QString& wavePath, const QString& midiPath)
{
    AlarmSound sound;
    switch (soundMode) {
    case 1:
        sound.beeps = true;
        break;
    case 2:
        sound.files = QStringList{voiceFile, wavePath};
        sound.beeps = sound.firstBeepAtOnce = true;
        break;
    case 3:
        sound.files = QStringList{midiPath};
        sound.beeps = sound.firstBeepAtOnce = true;
        break;
    default:
        break;
    }
    // Drops paths left empty, which name no file; the beeps stay set.
    sound.files.removeAll(QString());
    return sound;
}

bool BeepSequence::next()
{
    // With m_beepCount at 10, m_done passes from 0 to 10, giving eleven beeps; -1 gives none.
    if (m_done > m_beepCount)
        return false;
    m_done += 1;
    return true;
}
