// Saves two different sets of settings, one after the other, until killed.
// It says "saving" on stdout first, so that a kill can be timed into the saves.
// With --once it saves the second set once: status 0 when saved, 1 when not.
// With --when-told first|second it says "ready", waits for a byte on stdin
// and saves that set once, so that two copies can be made to save together.
#include "Settings.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    const bool once = argc == 3 && std::strcmp(argv[1], "--once") == 0;
    const bool whenTold = argc == 4 && std::strcmp(argv[1], "--when-told") == 0;
    if (argc != 2 && !once && !whenTold)
        return 2;
    AlarmState first;
    first.SettingsFileName = QString::fromLocal8Bit(argv[argc - 1]);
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

    if (once)
        return SaveSettings(second, 1) ? 0 : 1;
    if (whenTold) {
        const bool isFirst = std::strcmp(argv[2], "first") == 0;
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char go = 0;
        if (::read(STDIN_FILENO, &go, 1) != 1)
            return 2;
        return (isFirst ? SaveSettings(first, 0) : SaveSettings(second, 1)) ? 0 : 1;
    }
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (;;) {
        if (!SaveSettings(first, 0) || !SaveSettings(second, 1))
            return 1;
    }
}
