// How soon an alarm sound is heard, and whether playing sounds costs memory
// over time.
//
//   sound_bench latency wave|midi RUNS
//       Times Ringer::StartAlarmSound() (SoundMode 2 with a WAVE file as
//       WavePath, or SoundMode 3 with a MIDI file) up to the first mixed
//       buffer holding a non-silent sample, then closes the ringer's player
//       so that the next run opens the output again.
//   sound_bench memory wave|midi|alternate CYCLES
//       Opens, plays (until the sound has started, then a little longer) and
//       closes a MediaPlayer CYCLES times, noting the resident set size.
//
// The audio driver comes from SDL_AUDIODRIVER; with "disk" the capture goes
// to a temporary directory. Each mode prints its section of the Markdown
// report on stdout, and exits non-zero when a run failed to make a sound.
//
// The SDL calls made inside AudioOutput and MediaPlayer are timed in place:
// the program finds them by name in the whole process, and this executable
// exports timing wrappers under the same names (see bench/CMakeLists.txt), so
// the platform code runs unchanged and its own calls go through them.

#include "../tests/support/SoundFixtures.h"
#include "Alarm.h"
#include "Application.h"
#include "Beeper.h"
#include "MediaPlayer.h"
#include "Ringer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

namespace {

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------------------
// Time spent in each wrapped SDL call since the last reset (main thread only).

enum Phase { InitSubSystem, OpenAudio, LoadMusic, PlayMusic, HaltMusic, FreeMusic, CloseAudio, QuitSubSystem, PhaseCount };

const char* const PhaseNames[PhaseCount] = {
    "SDL_InitSubSystem(AUDIO)", "Mix_OpenAudio", "Mix_LoadMUSType_RW", "Mix_PlayMusic",
    "Mix_HaltMusic", "Mix_FreeMusic", "Mix_CloseAudio", "SDL_QuitSubSystem(AUDIO)",
};

double phaseMs[PhaseCount] = {};
int outputOpenings = 0;
SteadyClock::time_point playReturned;

template <typename F>
auto timed(Phase phase, F&& call)
{
    const auto start = SteadyClock::now();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        phaseMs[phase] += msBetween(start, SteadyClock::now());
    } else {
        auto result = call();
        phaseMs[phase] += msBetween(start, SteadyClock::now());
        return result;
    }
}

}  // namespace

// The program finds the sound functions by name in the whole process when it
// loads the library, so these definitions, exported from this executable, are
// the ones it calls; each times the call and passes it on to the library's own.
template <typename Function>
Function libraryOwn(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" {
int SDL_InitSubSystem(Uint32 flags)
{
    static const auto real = libraryOwn<decltype(&::SDL_InitSubSystem)>("SDL_InitSubSystem");
    return timed(InitSubSystem, [&] { return real(flags); });
}
void SDL_QuitSubSystem(Uint32 flags)
{
    static const auto real = libraryOwn<decltype(&::SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    timed(QuitSubSystem, [&] { real(flags); });
}
int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize)
{
    static const auto real = libraryOwn<decltype(&::Mix_OpenAudio)>("Mix_OpenAudio");
    ++outputOpenings;
    return timed(OpenAudio, [&] { return real(frequency, format, channels, chunksize); });
}
void Mix_CloseAudio(void)
{
    static const auto real = libraryOwn<decltype(&::Mix_CloseAudio)>("Mix_CloseAudio");
    timed(CloseAudio, [&] { real(); });
}
Mix_Music* Mix_LoadMUSType_RW(SDL_RWops* src, Mix_MusicType type, int freesrc)
{
    static const auto real = libraryOwn<decltype(&::Mix_LoadMUSType_RW)>("Mix_LoadMUSType_RW");
    return timed(LoadMusic, [&] { return real(src, type, freesrc); });
}
int Mix_PlayMusic(Mix_Music* music, int loops)
{
    static const auto real = libraryOwn<decltype(&::Mix_PlayMusic)>("Mix_PlayMusic");
    const int result = timed(PlayMusic, [&] { return real(music, loops); });
    playReturned = SteadyClock::now();
    return result;
}
int Mix_HaltMusic(void)
{
    static const auto real = libraryOwn<decltype(&::Mix_HaltMusic)>("Mix_HaltMusic");
    return timed(HaltMusic, [&] { return real(); });
}
void Mix_FreeMusic(Mix_Music* music)
{
    static const auto real = libraryOwn<decltype(&::Mix_FreeMusic)>("Mix_FreeMusic");
    timed(FreeMusic, [&] { real(music); });
}
}

namespace {

// ---------------------------------------------------------------------------
// The first mixed buffer that holds sound, seen from the mixer's post-mix
// hook: it runs on the audio thread at the end of each callback, just before
// SDL hands the buffer to the driver.

// Silence is mixed as exact zeros; the threshold only keeps rounding noise
// out, and lies far below either test sound.
constexpr int SilentBelow = 64;

std::atomic<bool> heard{false};
std::atomic<long> buffersMixed{0};
// Written by the hook before it sets `heard`: when, and at which frame of
// that buffer the sound starts.
SteadyClock::time_point heardAt;
int heardAtFrame = 0;

void postMix(void*, Uint8* stream, int length)
{
    const auto now = SteadyClock::now();
    buffersMixed.fetch_add(1, std::memory_order_relaxed);
    if (heard.load(std::memory_order_relaxed))
        return;
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    const int count = length / int(sizeof(Sint16));
    for (int i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) >= SilentBelow) {
            heardAt = now;
            heardAtFrame = i / 2;
            heard.store(true, std::memory_order_release);
            return;
        }
    }
}

void resetHook()
{
    heard = false;
    buffersMixed = 0;
}

// Waits, handling events, until the post-mix hook has seen sound.
bool waitForSound(int timeoutMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!heard.load(std::memory_order_acquire)) {
        if (SteadyClock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void handleEventsFor(int ms)
{
    const auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------

struct Stats {
    double median = 0, min = 0, max = 0;
};

Stats statsOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string fixed(double value, int decimals = 1)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Files {
    QTemporaryDir dir;
    QString wave, midi, capture;

    Files()
    {
        wave = dir.filePath(QStringLiteral("tone.wav"));
        midi = dir.filePath(QStringLiteral("chord.mid"));
        capture = dir.filePath(QStringLiteral("capture.raw"));
        if (!dir.isValid() || !fixtures::writeFile(wave, fixtures::waveTone(1.0))
            || !fixtures::writeFile(midi, fixtures::midiChord(2))) {
            std::fprintf(stderr, "sound_bench: cannot write the sound files\n");
            std::exit(2);
        }
    }
};

QByteArray audioDriver()
{
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    return driver.isEmpty() ? QByteArrayLiteral("(SDL's choice)") : driver;
}

// The disk driver writes into our temporary directory, so that its capture can be checked.
void captureInto(const Files& files)
{
    if (qgetenv("SDL_AUDIODRIVER") == "disk")
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(files.capture));
}

// Milliseconds of captured audio before the first non-silent sample, or -1.
double silenceBeforeSound(const QString& capture)
{
    const std::vector<qint16> samples = fixtures::readCapture(capture);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) >= SilentBelow)
            return 1000.0 * double(i / fixtures::CaptureChannels) / fixtures::CaptureRate;
    }
    return -1;
}

struct NoBeeper : Beeper {
    void beep() override {}
};

// ---------------------------------------------------------------------------

int latency(int argc, char** argv, bool midi, int runs)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    application.setTitle(QStringLiteral("Tapbell"));
    Files files;
    captureInto(files);
    const bool disk = qgetenv("SDL_AUDIODRIVER") == "disk";

    Alarm alarm;
    NoBeeper beeper;
    Ringer ringer(beeper);
    alarm.setSoundMode(midi ? 3 : 2);
    alarm.setWavePath(files.wave);
    alarm.setMidiPath(files.midi);

    // Registered once, with no output open: every run shows whether the hook
    // outlives the closing and reopening of the output.
    Mix_SetPostMix(postMix, nullptr);

    std::vector<double> total, call, playToSound, closing, captureSilence, fileLatency;
    std::vector<double> phases[PhaseCount];
    std::vector<int> frames;
    int failed = 0, hookFired = 0, deviceClosed = 0, captured = 0, opened = 0;
    for (int run = 0; run < runs; ++run) {
        resetHook();
        std::fill(std::begin(phaseMs), std::end(phaseMs), 0.0);
        outputOpenings = 0;
        if (disk)
            QFile::remove(files.capture);

        const auto start = SteadyClock::now();
        ringer.StartAlarmSound(alarm.sound(QString()), alarm.state().BeepCount);
        const auto returned = SteadyClock::now();
        if (outputOpenings == 1)
            ++opened;
        // With the disk driver the capture file is watched too, as a check on
        // the hook from outside the mixer.
        bool inFile = !disk;
        SteadyClock::time_point inFileAt;
        const auto deadline = returned + std::chrono::seconds(5);
        while ((!heard.load(std::memory_order_acquire) || !inFile) && SteadyClock::now() < deadline) {
            QCoreApplication::processEvents();
            if (!inFile && silenceBeforeSound(files.capture) >= 0) {
                inFileAt = SteadyClock::now();
                inFile = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        const bool sounded = heard.load(std::memory_order_acquire);
        if (disk && inFile)
            fileLatency.push_back(msBetween(start, inFileAt));
        if (buffersMixed > 0)
            ++hookFired;

        const auto closeStart = SteadyClock::now();
        ringer.close();
        closing.push_back(msBetween(closeStart, SteadyClock::now()));
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
            ++deviceClosed;

        if (!sounded) {
            ++failed;
        } else {
            total.push_back(msBetween(start, heardAt));
            call.push_back(msBetween(start, returned));
            playToSound.push_back(msBetween(playReturned, heardAt));
            frames.push_back(heardAtFrame);
            for (int p = 0; p < PhaseCount; ++p)
                phases[p].push_back(phaseMs[p]);
        }
        if (disk) {
            const double silence = silenceBeforeSound(files.capture);
            if (silence >= 0) {
                ++captured;
                captureSilence.push_back(silence);
            }
        }
        handleEventsFor(20);  // the halt's queued end report, then a pause
    }

    const char* kind = midi ? "MIDI (SoundMode 3)" : "WAVE (SoundMode 2, WavePath)";
    std::printf("### %s, SDL_AUDIODRIVER=%s\n\n", kind, audioDriver().constData());
    std::printf("| ms, %d runs | median | min | max |\n|---|---:|---:|---:|\n", int(total.size()));
    const auto row = [](const char* what, const std::vector<double>& values, int decimals = 1) {
        const Stats s = statsOf(values);
        std::printf("| %s | %s | %s | %s |\n", what, fixed(s.median, decimals).c_str(), fixed(s.min, decimals).c_str(),
                    fixed(s.max, decimals).c_str());
    };
    row("**StartAlarmSound() called → first non-silent buffer handed to the driver**", total);
    row("StartAlarmSound() call (opens and starts the file)", call);
    for (Phase p : {InitSubSystem, OpenAudio, LoadMusic, PlayMusic})
        row((std::string("&nbsp;&nbsp;in ") + PhaseNames[p]).c_str(), phases[p], 2);
    row("Mix_PlayMusic returned → first non-silent buffer (waits for the next audio callback)", playToSound);
    if (disk)
        row("cross-check: StartAlarmSound() called → sound seen in the capture file (polled)", fileLatency);
    row("FormClose() (stops and closes the output)", closing);
    for (Phase p : {HaltMusic, FreeMusic, CloseAudio, QuitSubSystem})
        row((std::string("&nbsp;&nbsp;in ") + PhaseNames[p]).c_str(), phases[p], 2);
    std::printf("\n");

    std::printf("- Runs: %d, without sound within 5 s: %d. First run of the process: %s ms.\n", runs, failed,
                total.empty() ? "-" : fixed(total.front()).c_str());
    std::printf("- Post-mix hook registered once, before the first open: it fired in %d of %d runs.\n", hookFired, runs);
    std::printf("- The output was opened inside StartAlarmSound() (one Mix_OpenAudio call) in %d of %d runs.\n", opened, runs);
    std::printf("- Output closed after the run (SDL_WasInit(SDL_INIT_AUDIO) == 0 after FormClose): %d of %d runs.\n",
                deviceClosed, runs);
    if (!frames.empty())
        std::printf("- Within its buffer the sound started at frame %d at the latest (of 512; 1 frame = 0.023 ms).\n",
                    *std::max_element(frames.begin(), frames.end()));
    if (disk)
        std::printf("- Disk capture: the sound is in %d of %d capture files; silence before it in the capture: "
                    "median %s ms of audio (the buffers mixed between opening the output and playing).\n",
                    captured, runs, fixed(statsOf(captureSilence).median).c_str());
    std::printf("- Every run, in ms:");
    for (double value : total)
        std::printf(" %s", fixed(value).c_str());
    std::printf("\n");
    if (!midi) {
        const double median = statsOf(total).median;
        std::printf("- Goal: median below 40 ms: **%s** (%s ms).\n", !total.empty() && median < 40 ? "met" : "missed",
                    fixed(median).c_str());
    }
    std::printf("\n");
    return failed == 0 && captured == (disk ? runs : 0) && deviceClosed == runs && opened == runs ? 0 : 1;
}

// ---------------------------------------------------------------------------

struct Usage {
    long rssKb = 0, anonKb = 0, fileKb = 0;
    long threads = 0;
    size_t heapInUse = 0;  // bytes malloc has handed out and not had back
};

Usage usageNow()
{
    Usage usage;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const std::map<QByteArray, long*> fields = {
            {"VmRSS:", &usage.rssKb}, {"RssAnon:", &usage.anonKb}, {"RssFile:", &usage.fileKb},
            {"Threads:", &usage.threads}};
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && fields.count(parts[0]))
                *fields.at(parts[0]) = parts[1].toLong();
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    usage.heapInUse = heap.uordblks + heap.hblkhd;
    return usage;
}

// Open files that would mean the idle program still holds sound: the capture
// file, a soundfont, a sound card.
QStringList soundFilesHeld(const QString& capture)
{
    QStringList held;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target == capture || target.endsWith(QLatin1String(".sf2"), Qt::CaseInsensitive)
            || target.startsWith(QLatin1String("/dev/snd")))
            held << target;
    }
    return held;
}

// Names of the program's threads other than the main one.
QStringList otherThreads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

// User and system CPU time of every thread of the process while `wait` runs.
double cpuMsDuring(const std::function<void()>& wait)
{
    const auto used = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
               + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    const double before = used();
    wait();
    return used() - before;
}

std::string mb(long kb)
{
    return fixed(kb / 1024.0, 2);
}

int memory(int argc, char** argv, const QString& mode, int cycles)
{
    QCoreApplication application(argc, argv);
    Files files;
    captureInto(files);
    MediaPlayer player;
    int cycle = 0;
    QObject::connect(&player, &MediaPlayer::Failed, [&cycle] {
        std::fprintf(stderr, "sound_bench: cycle %d: the file did not play\n", cycle);
    });
    Mix_SetPostMix(postMix, nullptr);

    handleEventsFor(50);
    const Usage before = usageNow();
    const QStringList threadsBefore = otherThreads();
    const std::vector<int> marks = {1, 10, 20, 50, 100, 150, 200, 300, 500, 1000};
    std::vector<std::pair<int, Usage>> series;
    int silent = 0;
    for (cycle = 1; cycle <= cycles; ++cycle) {
        const bool midi = mode == QLatin1String("midi") || (mode == QLatin1String("alternate") && cycle % 2 == 0);
        player.FileName = midi ? files.midi : files.wave;
        resetHook();
        player.Open();
        player.Play();
        if (!waitForSound(5000))
            ++silent;
        handleEventsFor(75);
        player.Close();
        QCoreApplication::processEvents();
        if (cycle == cycles || std::find(marks.begin(), marks.end(), cycle) != marks.end())
            series.emplace_back(cycle, usageNow());
    }
    handleEventsFor(200);
    const Usage after = usageNow();
    const QStringList held = soundFilesHeld(files.capture);
    const bool outputOpen = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    const QStringList threadsAfter = otherThreads();
    const double idleCpuMs = cpuMsDuring([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    malloc_trim(0);
    const Usage trimmed = usageNow();

    const char* what = mode == QLatin1String("alternate") ? "WAVE and MIDI alternating"
                       : mode == QLatin1String("midi")    ? "MIDI only"
                                                          : "WAVE only";
    std::printf("### %s, %d cycles, SDL_AUDIODRIVER=%s\n\n", what, cycles, audioDriver().constData());
    std::printf("| after cycle | VmRSS MB | RssAnon MB | RssFile MB | malloc in use MB | threads |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    const auto row = [](const std::string& label, const Usage& u) {
        std::printf("| %s | %s | %s | %s | %s | %ld |\n", label.c_str(), mb(u.rssKb).c_str(), mb(u.anonKb).c_str(),
                    mb(u.fileKb).c_str(), fixed(double(u.heapInUse) / (1024 * 1024), 2).c_str(), u.threads);
    };
    row("idle, before the first Open", before);
    for (const auto& [cycle, usage] : series)
        row(std::to_string(cycle), usage);
    row("idle, 200 ms after the last Close", after);
    row("the same after malloc_trim(0)", trimmed);
    std::printf("\n");

    const Usage& atEnd = series.back().second;
    const auto at10 = std::find_if(series.begin(), series.end(), [](const auto& mark) { return mark.first == 10; });
    std::printf("- Cycles whose sound did not start within 5 s: %d of %d.\n", silent, cycles);
    if (at10 != series.end() && cycles > 10) {
        const long rssGrowth = atEnd.rssKb - at10->second.rssKb;
        const long long heapGrowth = (long long)atEnd.heapInUse - (long long)at10->second.heapInUse;
        std::printf("- VmRSS after %d cycles minus after 10: %+ld kB; goal (within 2 MB): **%s**. "
                    "Malloc in use meanwhile: %+lld kB (%+lld bytes per cycle).\n",
                    cycles, rssGrowth, std::labs(rssGrowth) <= 2048 ? "met" : "missed", heapGrowth / 1024,
                    heapGrowth / (cycles - 10));
    }
    std::printf("- Idle after the last Close minus idle before the first Open: VmRSS %+ld kB (RssAnon %+ld kB, "
                "RssFile %+ld kB), malloc in use %+lld kB, threads %+ld.\n",
                after.rssKb - before.rssKb, after.anonKb - before.anonKb, after.fileKb - before.fileKb,
                (long long)(after.heapInUse - before.heapInUse) / 1024, after.threads - before.threads);
    std::printf("- After the last Close: audio subsystem %s; sound files held open: %s.\n",
                outputOpen ? "**still initialised**" : "shut down", held.isEmpty() ? "none" : qPrintable(held.join(", ")));
    const auto names = [](const QStringList& list) { return list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", ")); };
    std::printf("- Threads besides the main one: before the first Open %s; after the last Close %s.\n",
                qPrintable(names(threadsBefore)), qPrintable(names(threadsAfter)));
    std::printf("- CPU time of the whole process during 1 s of idling (a plain sleep) after the last Close: %s ms.\n",
                fixed(idleCpuMs, 2).c_str());
    std::printf("\n");
    return silent == 0 && !outputOpen && held.isEmpty() ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: sound_bench latency wave|midi RUNS\n"
                         "       sound_bench memory wave|midi|alternate CYCLES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string mode = argv[1], kind = argv[2];
    const int count = std::atoi(argv[3]);
    if (count < 1)
        return usage();
    if (mode == "latency" && (kind == "wave" || kind == "midi"))
        return latency(argc, argv, kind == "midi", count);
    if (mode == "memory" && (kind == "wave" || kind == "midi" || kind == "alternate"))
        return memory(argc, argv, QString::fromStdString(kind), count);
    return usage();
}
