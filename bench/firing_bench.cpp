// How soon the alarm shows and sounds after its minute begins.
//
//   firing_bench once wave|beeps
//       One alarm in this process: the real TMainForm, SecondTicker and
//       Application, on the X display of $DISPLAY (QT_QPA_PLATFORM=xcb). The
//       alarm is armed for the minute that begins 1 to 2 s later on the
//       form's clock, the window minimised as the start button does, and the
//       process ends once the alarm has shown and sounded. Prints one line
//       "FIRING key=value ..." with every moment in ms after the minute began.
//   firing_bench series wave|beeps RUNS [TITLE]
//       Runs `once` RUNS times, each in a fresh process (the first sound of a
//       process loads the sound library, as the first alarm of a real run
//       does), and prints a Markdown section with every run and the medians.
//
// "wave" is SoundMode 2 with a WAVE file; "beeps" is SoundMode 1.
//
// The form's clock is the system's local time plus a whole number of seconds,
// so the second ticker, which follows the system clock's seconds, stays
// exactly as aligned as in the real program, and the minute begins on a
// whole second B of the system clock. Every moment is taken from the system
// clock (CLOCK_REALTIME, ns) and given relative to B.
//
// (a) The panel on screen: the end of the window repaint in which the alarm
//     panel was first painted (the backing store is flushed to the X server
//     at its end), followed by one X round trip, so the server has drawn it.
// (b) The sound at the driver: SDL_mixer's post-mix hook, which runs on the
//     audio thread just before each mixed buffer is handed to the driver,
//     sees the first buffer holding a non-silent sample (as in sound_bench).
//
// The program finds its sound functions by name in the whole process, so the
// SDL calls it makes are timed in place by the wrappers exported from this
// executable (see bench/CMakeLists.txt). The executable does not link
// SDL2_mixer: the program's own dlopen of it, when Start arms the alarm, is
// timed by wrapping dlopen itself, and is reported apart from the firing.

#include "../tests/support/SoundFixtures.h"
#include "Alarm.h"
#include "Application.h"
#include "Beeper.h"
#include "Clock.h"
#include "MainForm.h"
#include "SecondTicker.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <QWindow>

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Nanoseconds since the epoch on the system clock, the clock the ticker follows.
qint64 wallNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr qint64 Unset = 0;

// A moment, first occurrence only; safe from any thread.
struct Moment {
    std::atomic<qint64> ns{Unset};
    void mark(qint64 at = 0)
    {
        qint64 expected = Unset;
        ns.compare_exchange_strong(expected, at ? at : wallNs());
    }
    bool seen() const { return ns.load() != Unset; }
};

// A call into the sound library: its first call's start and end.
struct Span {
    Moment begin, end;
};

// Everything noted during one firing.
struct Probe {
    bool armed = false;  // from the start button's click on
    Moment tick;         // the ticker's timeout, before the form's handler
    Moment tickHandled;  // the form's handler (and so the whole firing) has returned
    Moment panelShown;   // the alarm panel's Show event: the window's part of the firing has begun
    Moment exposed;      // the window exposed again after the firing began
    Moment panelPainted; // the alarm panel's first Paint event (its start)
    Moment onScreen;     // the repaint holding it has returned and an X round trip is done
    QString repaintEvent;  // the event whose handling held that first paint
    double roundTripMs = 0;
    Span libraryLoad;    // dlopen of SDL2_mixer
    Moment libraryReady; // first SDL_SetHint: the library is loaded and its functions found
    Span initAudio, openAudio, load, play;
    Moment beepCalled;   // the form's first call of Beeper::beep()
    Moment heard;        // post-mix hook: first buffer holding sound
    int heardFrame = -1;
    std::atomic<long> buffersMixed{0};
};

Probe probe;

// Silence is mixed as exact zeros; the threshold only keeps rounding noise
// out, and lies far below either sound (as in sound_bench).
constexpr int SilentBelow = 64;

void postMix(void*, Uint8* stream, int length)
{
    const qint64 now = wallNs();
    probe.buffersMixed.fetch_add(1, std::memory_order_relaxed);
    if (probe.heard.seen())
        return;
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    const int count = length / int(sizeof(Sint16));
    for (int i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) >= SilentBelow) {
            probe.heardFrame = i / 2;
            probe.heard.mark(now);
            return;
        }
    }
}

// The program watches the mixed sound with a post-mix hook of its own, and
// the library keeps one hook: the program's is kept here and run before ours.
using PostMixFunction = void (*)(void*, Uint8*, int);
std::atomic<PostMixFunction> programPostMix{nullptr};
std::atomic<void*> programPostMixData{nullptr};

void chainedPostMix(void*, Uint8* stream, int length)
{
    if (const PostMixFunction program = programPostMix.load())
        program(programPostMixData.load(), stream, length);
    postMix(nullptr, stream, length);
}

using DlopenFunction = void* (*)(const char*, int);

DlopenFunction realDlopen()
{
    static const auto real = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    return real;
}

// The library's own definition of `name`; it is loaded by the time any of
// the wrappers below is called.
template <typename Function>
Function libraryOwn(const char* name)
{
    void* const mixer = realDlopen()("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* const symbol = mixer ? dlsym(mixer, name) : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "firing_bench: %s not found in the loaded SDL2_mixer\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

template <typename F>
auto timed(Span& span, F&& call)
{
    const qint64 begin = wallNs();
    auto result = call();
    if (!span.begin.seen()) {
        span.begin.mark(begin);
        span.end.mark();
    }
    return result;
}

}  // namespace

// Exported from this executable, so the program's calls come here first.
extern "C" {
void* dlopen(const char* file, int mode) noexcept
{
    const bool mixer = file && std::strstr(file, "SDL2_mixer") && !(mode & RTLD_NOLOAD);
    if (!mixer)
        return realDlopen()(file, mode);
    return timed(probe.libraryLoad, [&] { return realDlopen()(file, mode); });
}
SDL_bool SDL_SetHint(const char* name, const char* value)
{
    static const auto real = libraryOwn<decltype(&::SDL_SetHint)>("SDL_SetHint");
    probe.libraryReady.mark();
    return real(name, value);
}
int SDL_InitSubSystem(Uint32 flags)
{
    static const auto real = libraryOwn<decltype(&::SDL_InitSubSystem)>("SDL_InitSubSystem");
    return timed(probe.initAudio, [&] { return real(flags); });
}
int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize)
{
    static const auto real = libraryOwn<decltype(&::Mix_OpenAudio)>("Mix_OpenAudio");
    static const auto setPostMix = libraryOwn<decltype(&::Mix_SetPostMix)>("Mix_SetPostMix");
    const int result = timed(probe.openAudio, [&] { return real(frequency, format, channels, chunksize); });
    // Nothing plays yet: the hook is in place before the first sound is mixed.
    if (result == 0)
        setPostMix(chainedPostMix, nullptr);
    return result;
}
void Mix_SetPostMix(PostMixFunction mix, void* data)
{
    static const auto real = libraryOwn<decltype(&::Mix_SetPostMix)>("Mix_SetPostMix");
    programPostMixData = data;
    programPostMix = mix;
    real(chainedPostMix, nullptr);
}
Mix_Music* Mix_LoadMUSType_RW(SDL_RWops* src, Mix_MusicType type, int freesrc)
{
    static const auto real = libraryOwn<decltype(&::Mix_LoadMUSType_RW)>("Mix_LoadMUSType_RW");
    return timed(probe.load, [&] { return real(src, type, freesrc); });
}
int Mix_PlayMusic(Mix_Music* music, int loops)
{
    static const auto real = libraryOwn<decltype(&::Mix_PlayMusic)>("Mix_PlayMusic");
    return timed(probe.play, [&] { return real(music, loops); });
}
Mix_Chunk* Mix_LoadWAV_RW(SDL_RWops* src, int freesrc)
{
    static const auto real = libraryOwn<decltype(&::Mix_LoadWAV_RW)>("Mix_LoadWAV_RW");
    return timed(probe.load, [&] { return real(src, freesrc); });
}
int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks)
{
    static const auto real = libraryOwn<decltype(&::Mix_PlayChannelTimed)>("Mix_PlayChannelTimed");
    return timed(probe.play, [&] { return real(channel, chunk, loops, ticks); });
}
}

namespace {

// The system's local time, a whole number of seconds ahead.
struct OffsetClock : Clock {
    int offsetSeconds = 0;
    QDateTime now() const override { return QDateTime::currentDateTime().addSecs(offsetSeconds); }
    qint64 steadyMsecs() const override { return SystemClock().steadyMsecs(); }
};

// The real beeper, with the moment of the first beep noted.
struct NotingBeeper : Beeper {
    SystemBeeper beeper;
    void beep() override
    {
        probe.beepCalled.mark();
        beeper.beep();
    }
};

// One X round trip on the program's own connection: when it returns, the
// server has handled every request sent before it, the window's image too.
double xRoundTripMs()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return 0;
    xcb_connection_t* const connection = x11->connection();
    const qint64 start = wallNs();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return double(wallNs() - start) / 1e6;
}

const char* eventName(QEvent::Type type)
{
    switch (type) {
    case QEvent::Expose: return "Expose";
    case QEvent::UpdateRequest: return "UpdateRequest";
    case QEvent::UpdateLater: return "UpdateLater";
    case QEvent::Show: return "Show";
    case QEvent::WindowStateChange: return "WindowStateChange";
    case QEvent::Timer: return "Timer";
    case QEvent::MetaCall: return "MetaCall";
    default: return nullptr;
    }
}

// The application, noting when the repaint that first drew the alarm panel
// has been handled: Qt paints the widgets into the backing store and flushes
// it to the X server at the end of the event that asked for the repaint.
class BenchApplication : public Application {
public:
    using Application::Application;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool result = Application::notify(receiver, event);
        if (type != QEvent::Paint && probe.panelPainted.seen() && !probe.onScreen.seen()) {
            probe.roundTripMs = xRoundTripMs();
            probe.onScreen.mark();
            const char* name = eventName(type);
            probe.repaintEvent = QString::fromLatin1(name ? name : "other")
                + QLatin1Char('/') + QString::fromLatin1(receiver->metaObject()->className());
        }
        return result;
    }
};

// Notes the alarm panel's Show and first Paint, and the window's Expose.
class Watcher : public QObject {
public:
    QObject* panel = nullptr;
    QObject* window = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == panel && probe.armed) {
            if (event->type() == QEvent::Show)
                probe.panelShown.mark();
            else if (event->type() == QEvent::Paint)
                probe.panelPainted.mark();
        } else if (watched == window && event->type() == QEvent::Expose && probe.panelShown.seen()) {
            if (static_cast<QWindow*>(watched)->isExposed())
                probe.exposed.mark();
        }
        return false;
    }
};

void handleEventsFor(int ms)
{
    const qint64 until = wallNs() + qint64(ms) * 1000000;
    while (wallNs() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <typename Predicate>
bool handleEventsUntil(Predicate done, int timeoutMs)
{
    const qint64 deadline = wallNs() + qint64(timeoutMs) * 1000000;
    while (!done()) {
        if (wallNs() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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

int once(int argc, char** argv, bool beeps)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir dir;
    const QString wave = dir.filePath(QStringLiteral("tone.wav"));
    const QString capture = dir.filePath(QStringLiteral("capture.raw"));
    if (qgetenv("SDL_AUDIODRIVER") == "disk")
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
    // The settings a user who chose the sound would have saved; the rest
    // (taskbar-only minimising, no interval warnings) as their defaults.
    const QByteArray settings = "[TAPBELL]\r\nALARM=" + QByteArray(beeps ? "1" : "2") + "\r\nWPATH="
        + QFile::encodeName(wave) + "\r\n";
    if (!dir.isValid() || !fixtures::writeFile(wave, fixtures::waveTone(1.0))
        || !fixtures::writeFile(dir.filePath(QStringLiteral("Tapbell.Ini")), settings)) {
        std::fprintf(stderr, "firing_bench: cannot write the program's files\n");
        return 2;
    }

    qint64 boundaryNs = 0;
    qint64 readyNs = 0;
    bool minimisedAway = false;
    QString failure;
    QString alarmAt;
    bool taskbarOnly = false;
    {
        BenchApplication application(argc, argv);
        application.setTitle(QStringLiteral("Tapbell"));
        Alarm alarm;
        const AlarmState& state = alarm.state();
        NotingBeeper beeper;
        OffsetClock clock;
        SecondTicker alarmTimer;
        // Connected before the form connects its handler, so it runs first.
        // The first tick in the alarm minute; the ones before it fire nothing.
        QObject::connect(&alarmTimer, &Ticker::timeout, [&] {
            if (probe.armed && boundaryNs && wallNs() >= boundaryNs)
                probe.tick.mark();
        });
        TMainForm form(application, alarm, dir.path() + QLatin1Char('/'), beeper, clock, alarmTimer);
        QObject::connect(&alarmTimer, &Ticker::timeout, [&] {
            if (probe.tick.seen())
                probe.tickHandled.mark();
        });
        taskbarOnly = state.TaskbarOnly;

        Watcher watcher;

        const auto fail = [&](const QString& why) {
            failure = why;
            application.quit();
        };
        const auto control = [&form](const QString& name) { return form.findChild<QAbstractButton*>(name); };

        // Runs once run() has shown the window and its event loop turns.
        QTimer::singleShot(0, &form, [&] {
            if (!handleEventsUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 5000))
                return fail(QStringLiteral("the window was never exposed"));
            watcher.window = form.windowHandle();
            form.windowHandle()->installEventFilter(&watcher);
            handleEventsFor(100);

            // The minute begins on the whole second B, 1.3 to 2.3 s from now,
            // and is a multiple of five so that the picker buttons can set it.
            const qint64 startMs = wallNs() / 1000000;
            const qint64 boundarySecond = (startMs + 1300 + 999) / 1000;
            boundaryNs = boundarySecond * 1000000000;
            const int localSecond = QDateTime::fromSecsSinceEpoch(boundarySecond).time().msecsSinceStartOfDay() / 1000;
            clock.offsetSeconds = (300 - localSecond % 300) % 300;
            const QTime alarm = QDateTime::fromSecsSinceEpoch(boundarySecond).time().addSecs(clock.offsetSeconds);
            alarmAt = alarm.toString(QStringLiteral("HH:mm"));

            control(QStringLiteral("SpeedButton%1").arg(alarm.hour() + 1))->click();
            control(QStringLiteral("SpeedButtonM%1").arg(alarm.minute() / 5 + 1))->click();
            control(QStringLiteral("SpeedButtonD1"))->click();
            auto* start = form.findChild<QPushButton*>(QStringLiteral("StartButton"));
            if (!state.alarmComplete() || !start->isEnabled())
                return fail(QStringLiteral("the picker buttons did not complete the alarm"));
            probe.armed = true;
            start->click();
            if (!state.AlarmArmed)
                return fail(QStringLiteral("the start button did not arm the alarm"));
            // The window makes its alarm panel when an alarm is armed.
            QWidget* const panel = form.findChild<QWidget*>(QStringLiteral("AlarmPanel"));
            if (!panel)
                return fail(QStringLiteral("no alarm panel made at the start"));
            watcher.panel = panel;
            panel->installEventFilter(&watcher);
            // With a window manager the minimised window is unmapped.
            minimisedAway = handleEventsUntil([&] { return !form.windowHandle()->isExposed(); }, 300);
            readyNs = wallNs();
            if (boundaryNs - readyNs < 500000000)
                return fail(QStringLiteral("setting the alarm took too long"));
        });

        // Ends the run once the alarm has shown and sounded, or has failed to.
        QTimer watchdog;
        watchdog.setInterval(5);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (!boundaryNs)
                return;
            const qint64 now = wallNs();
            const bool done = probe.onScreen.seen() && probe.heard.seen() && probe.tickHandled.seen();
            if (done && now > probe.heard.ns.load() + 50000000)
                application.quit();
            else if (now > boundaryNs + qint64(beeps ? 5000 : 4000) * 1000000)
                fail(QStringLiteral("no alarm within %1 s of its minute").arg(beeps ? 5 : 4));
        });
        watchdog.start();

        application.run();
        watchdog.stop();
    }
    // Everything is closed now, the sound output too: the capture is complete.
    const bool disk = qgetenv("SDL_AUDIODRIVER") == "disk";
    const double captured = disk ? silenceBeforeSound(capture) : -2;

    const auto at = [&](const Moment& m) -> std::string {
        if (!m.seen() || !boundaryNs)
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", double(m.ns.load() - boundaryNs) / 1e6);
        return text;
    };
    std::printf("FIRING ok=%d kind=%s alarm=%s lead=%.1f minimised=%d taskbarOnly=%d", failure.isEmpty() ? 1 : 0,
                beeps ? "beeps" : "wave", qPrintable(alarmAt.isEmpty() ? QStringLiteral("-") : alarmAt),
                double(boundaryNs - readyNs) / 1e6, minimisedAway ? 1 : 0, taskbarOnly ? 1 : 0);
    const std::pair<const char*, const Moment*> moments[] = {
        {"tick", &probe.tick},
        {"panelShown", &probe.panelShown},
        {"exposed", &probe.exposed},
        {"panelPainted", &probe.panelPainted},
        {"onScreen", &probe.onScreen},
        {"beep", &probe.beepCalled},
        {"loadBegin", &probe.libraryLoad.begin},
        {"loadEnd", &probe.libraryLoad.end},
        {"libraryReady", &probe.libraryReady},
        {"initBegin", &probe.initAudio.begin},
        {"initEnd", &probe.initAudio.end},
        {"openBegin", &probe.openAudio.begin},
        {"openEnd", &probe.openAudio.end},
        {"fileBegin", &probe.load.begin},
        {"fileEnd", &probe.load.end},
        {"playBegin", &probe.play.begin},
        {"playEnd", &probe.play.end},
        {"heard", &probe.heard},
        {"tickHandled", &probe.tickHandled},
    };
    for (const auto& [name, moment] : moments)
        std::printf(" %s=%s", name, at(*moment).c_str());
    std::printf(" roundTrip=%.3f heardFrame=%d captured=%s repaint=%s", probe.roundTripMs, probe.heardFrame,
                captured >= 0 ? "1" : captured == -2 ? "-" : "0",
                probe.repaintEvent.isEmpty() ? "-" : qPrintable(probe.repaintEvent));
    if (!failure.isEmpty())
        std::printf(" failure=%s", qPrintable(QString(failure).replace(QLatin1Char(' '), QLatin1Char('_'))));
    std::printf("\n");
    return failure.isEmpty() && (captured >= 0 || !disk) ? 0 : 1;
}

// ---------------------------------------------------------------------------

using Run = std::map<std::string, std::string>;

// The value of `key` in ms, NAN when the run did not note it.
double value(const Run& run, const std::string& key)
{
    const auto found = run.find(key);
    if (found == run.end() || found->second == "-")
        return NAN;
    return std::strtod(found->second.c_str(), nullptr);
}

// b - a, NAN when either is missing.
double between(const Run& run, const std::string& a, const std::string& b)
{
    return value(run, b) - value(run, a);
}

struct Stats {
    int count = 0;
    double median = NAN, min = NAN, max = NAN;
};

Stats statsOf(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {int(n), median, values.front(), values.back()};
}

std::string fixed(double v, int decimals = 1)
{
    if (std::isnan(v))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

int series(int argc, char** argv, bool beeps, int runs, const std::string& title)
{
    QCoreApplication application(argc, argv);
    std::vector<Run> done;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("once"), QString::fromLatin1(beeps ? "beeps" : "wave")});
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
        }
        Run run;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (!line.startsWith("FIRING "))
                continue;
            for (const QByteArray& pair : line.mid(7).split(' ')) {
                const int equals = pair.indexOf('=');
                if (equals > 0)
                    run[pair.left(equals).toStdString()] = pair.mid(equals + 1).toStdString();
            }
        }
        const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && run["ok"] == "1";
        std::fprintf(stderr, "firing_bench: %s run %d/%d: %s\n", beeps ? "beeps" : "wave", i + 1, runs,
                     ok ? ("panel " + run["onScreen"] + " ms, sound " + run["heard"] + " ms").c_str()
                        : ("FAILED " + run["failure"]).c_str());
        if (ok)
            done.push_back(run);
        else
            ++failed;
    }

    std::printf("### %s\n\n", title.c_str());
    const auto column = [&](auto f) {
        std::vector<double> values;
        for (const Run& run : done)
            values.push_back(f(run));
        return values;
    };
    const auto at = [&](const char* key) { return column([key](const Run& r) { return value(r, key); }); };
    const auto span = [&](const char* a, const char* b) { return column([a, b](const Run& r) { return between(r, a, b); }); };
    const Stats panel = statsOf(at("onScreen"));
    const Stats sound = statsOf(at("heard"));

    std::printf("| ms after the minute began, %zu runs | median | min | max |\n|---|---:|---:|---:|\n", done.size());
    const auto row = [](const std::string& what, const std::vector<double>& values, int decimals = 1) {
        const Stats s = statsOf(values);
        std::printf("| %s | %s | %s | %s |\n", what.c_str(), fixed(s.median, decimals).c_str(),
                    fixed(s.min, decimals).c_str(), fixed(s.max, decimals).c_str());
    };
    row("**(a) alarm panel on screen**", at("onScreen"));
    row("**(b) first non-silent sample at the audio driver**", at("heard"));
    std::printf("\n");

    std::printf("Where the time goes (ms; a row starting \"→\" is the time between two moments):\n\n");
    std::printf("| step | median | min | max |\n|---|---:|---:|---:|\n");
    row("minute began → ticker's tick (its 3 ms past the second, plus timer lateness)", at("tick"), 2);
    row("→ fireAlarm() shows the panel (Show event)", span("tick", "panelShown"), 2);
    row("→ window exposed again (restored from the taskbar)", span("panelShown", "exposed"), 2);
    row("panel shown → panel's first paint begins", span("panelShown", "panelPainted"), 2);
    row("→ repaint done, flushed, X round trip = (a)", span("panelPainted", "onScreen"), 2);
    row("&nbsp;&nbsp;of which the X round trip", column([](const Run& r) { return value(r, "roundTrip"); }), 2);
    if (beeps) {
        row("panel shown → first Beeper::beep() (the beep timer's first timeout)", span("panelShown", "beep"), 2);
        row("&nbsp;&nbsp;the firing returned, the beep timer started just before → first beep()",
            span("tickHandled", "beep"), 2);
    }
    row(beeps ? "first beep() → SDL_InitSubSystem(AUDIO) begins" : "panel shown → SDL_InitSubSystem(AUDIO) begins",
        beeps ? span("beep", "initBegin") : span("panelShown", "initBegin"), 2);
    row("SDL_InitSubSystem(AUDIO)", span("initBegin", "initEnd"), 2);
    row("Mix_OpenAudio", span("openBegin", "openEnd"), 2);
    row(beeps ? "Mix_LoadWAV_RW (the beep tone)" : "Mix_LoadMUSType_RW (the WAVE file)", span("fileBegin", "fileEnd"), 2);
    row(beeps ? "Mix_PlayChannelTimed" : "Mix_PlayMusic", span("playBegin", "playEnd"), 2);
    row("play returned → first non-silent buffer at the driver = (b)", span("playEnd", "heard"), 2);
    row("dlopen(SDL2_mixer), done by Start before the minute, not part of (b)", span("loadBegin", "loadEnd"), 2);
    row("minute began → the tick's handling returned (the firing with the sound's start)", at("tickHandled"), 2);
    std::printf("\n");

    int paintedFirst = 0;
    std::map<std::string, int> repaints;
    for (const Run& run : done) {
        if (value(run, "panelPainted") < value(run, "initBegin"))
            ++paintedFirst;
        ++repaints[run.count("repaint") ? run.at("repaint") : "-"];
    }
    int minimised = 0;
    for (const Run& run : done)
        minimised += run.count("minimised") && run.at("minimised") == "1";
    std::printf("- Runs: %d, failed: %d. The minute began about 1 to 2 s after the start button's click "
                "(median %s ms).\n",
                runs, failed, fixed(statsOf(at("lead")).median, 0).c_str());
    std::printf("- Window unmapped (minimised by the window manager) before the minute began: %d of %zu runs.\n",
                minimised, done.size());
    std::printf("- Panel painted before the sound output's opening began: %d of %zu runs.\n", paintedFirst, done.size());
    std::printf("- The repaint that first drew the panel was handled in:");
    for (const auto& [event, count] : repaints)
        std::printf(" %s (%d)", event.c_str(), count);
    std::printf(".\n");
    const auto goal = [](const char* what, const Stats& s) {
        const char* verdict = s.count < 10 ? "not judged, fewer than 10 runs" : s.median < 100 ? "met" : "missed";
        std::printf("- Goal %s median < 100 ms: **%s** (%s ms, %d runs).\n", what, verdict, fixed(s.median).c_str(),
                    s.count);
    };
    goal("(a)", panel);
    goal("(b)", sound);
    std::printf("\n");

    std::printf("Every run, ms after the minute began (dlopen, done at Start, and SDL_InitSubSystem: their durations):\n\n");
    std::printf("| run | alarm | tick | panel shown | exposed | panel painted | **(a)** | %s | dlopen | "
                "SDL_InitSubSystem | **(b)** |\n|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                beeps ? "first beep()" : "opening begins");
    int number = 0;
    for (const Run& run : done) {
        std::printf("| %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", ++number, run.at("alarm").c_str(),
                    fixed(value(run, "tick")).c_str(), fixed(value(run, "panelShown")).c_str(),
                    fixed(value(run, "exposed")).c_str(), fixed(value(run, "panelPainted")).c_str(),
                    fixed(value(run, "onScreen")).c_str(), fixed(value(run, beeps ? "beep" : "initBegin")).c_str(),
                    fixed(between(run, "loadBegin", "loadEnd")).c_str(),
                    fixed(between(run, "initBegin", "initEnd")).c_str(), fixed(value(run, "heard")).c_str());
    }
    std::printf("\n");
    return failed == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: firing_bench once wave|beeps\n"
                         "       firing_bench series wave|beeps RUNS [TITLE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1], kind = argv[2];
    if (kind != "wave" && kind != "beeps")
        return usage();
    if (mode == "once" && argc == 3)
        return once(argc, argv, kind == "beeps");
    if (mode == "series" && (argc == 4 || argc == 5) && std::atoi(argv[3]) >= 1)
        return series(argc, argv, kind == "beeps", std::atoi(argv[3]), argc == 5 ? argv[4] : kind);
    return usage();
}
