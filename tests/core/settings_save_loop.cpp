// Saves two different sets of settings, one after the other, until killed.
#include "Settings.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    AlarmState first;
    first.SettingsFileName = QString::fromLocal8Bit(argv[1]);
    first.SoundMode = 1;
    first.BeepCount = 11;
    first.WaitMinutes = 2;
    first.TaskbarOnly = true;
    first.WavePath = QStringLiteral("/sounds/first.wav");
    first.MidiPath = QStringLiteral("/music/first.mid");

    AlarmState second = first;
    second.SoundMode = 2;
    second.BeepCount = 22;
    second.WaitMinutes = 4;
    second.TaskbarOnly = false;
    second.WavePath = QStringLiteral("/sounds/second-") + QString(300, QLatin1Char('x')) + QStringLiteral(".wav");
    second.MidiPath.clear();

    for (;;) {
        if (!SaveSettings(first, 0) || !SaveSettings(second, 1))
            return 1;
    }
}
