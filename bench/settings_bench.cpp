// One operation on a settings file, for bench/settings.py: load, save or
// compare, timed, with the peak memory of the process before and after it.
// Prints "ms <wall> rss_before_kb <kB> rss_peak_kb <kB>": the resident
// memory just before the operation and the process's peak after it. It uses only what
// every version of the settings code offers, so that an older core links too.
#include "Settings.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

// A line of /proc/self/status in kB. Its high-water mark belongs to this
// program alone: getrusage's also counts the process's image before exec.
long statusKb(const char* field)
{
    long kb = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0 && line[length] == ':')
                kb = std::atol(line + length + 1);
        }
        std::fclose(status);
    }
    return kb;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    AlarmState state;
    state.SettingsFileName = QString::fromLocal8Bit(argv[2]);
    state.SoundMode = 2;
    state.BeepCount = 22;
    state.WavePath = QStringLiteral("/sounds/bench.wav");
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    if (std::strcmp(argv[1], "load") == 0)
        LoadSettings(state);
    else if (std::strcmp(argv[1], "save") == 0)
        ok = SaveSettings(state, 1);
    else if (std::strcmp(argv[1], "match") == 0)
        SettingsMatchFile(state, 1);
    else
        return 2;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("ms %.1f rss_before_kb %ld rss_peak_kb %ld\n", ms, before, statusKb("VmHWM"));
    return ok ? 0 : 1;
}
