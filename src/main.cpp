#include "Alarm.h"
#include "Application.h"
#include "AudioOutput.h"
#include "Beeper.h"
#include "Clock.h"
#include "MainForm.h"
#include "OwnPictures.h"
#include "ProgramFiles.h"
#include "ProgramOptions.h"
#include "Settings.h"
#include "SecondTicker.h"
#include "SessionBusProbe.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// An alarm must be able to raise itself and stay on top, which Wayland lets
// no client do, so run on X11 (XWayland in a Wayland session) unless told otherwise.
void chooseDisplayServer()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool needsMissingXDisplay()
{
    return qgetenv("QT_QPA_PLATFORM").startsWith("xcb") && qEnvironmentVariableIsEmpty("DISPLAY");
}

// What to say when there is no X display: a Wayland session lacks only its
// X server, a machine without any desktop needs a virtual one.
void explainMissingXDisplay(const char* program)
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        std::fprintf(stderr, "tapbell: this Wayland session has no X display (DISPLAY is not set); "
                             "Tapbell needs XWayland to bring the alarm to the front: enable or install XWayland\n");
    else
        std::fprintf(stderr, "tapbell: no X display to open the window on (DISPLAY is not set); "
                             "without a desktop, run it under Xvfb: xvfb-run -a %s\n", program);
}

void warnOfWayland()
{
    if (qgetenv("QT_QPA_PLATFORM").startsWith("wayland"))
        std::fprintf(stderr, "tapbell: on Wayland the alarm cannot bring itself to the front or stay on top; "
                             "unset QT_QPA_PLATFORM to use X11 (XWayland)\n");
}

// Answers --help or --version on standard output, with no window or display.
bool answerProgramOption(int& argc, char** argv, const QStringList& arguments)
{
    const ProgramOption option = ProgramOptionAsked(arguments);
    if (option == ProgramOption::None)
        return false;
    QString answer;
    if (option == ProgramOption::Version) {
        answer = VersionText(QStringLiteral(TAPBELL_VERSION));
    } else {
        const QCoreApplication application(argc, argv);  // for the program's own directory
        answer = UsageText(FileInFolders(ProgramFolders(ProgramDirectory(), UserConfigDirectory()), SettingsFileBaseName));
    }
    std::fputs(answer.toLocal8Bit().constData(), stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt takes its own options out of argv; the alarm's arguments are read as given.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (answerProgramOption(argc, argv, arguments))
        return 0;

    // Before anything else: a slow start must not make a command-line alarm's time pass.
    SystemClock clock;
    const QTime startTime = clock.now().time();
    chooseDisplayServer();
    if (needsMissingXDisplay()) {
        explainMissingXDisplay(argv[0]);
        return 1;
    }
    warnOfWayland();
    // Before Qt first connects to it, as the window is made.
    GiveUpSilentSessionBus(std::chrono::seconds(1));

    // The program answers the session manager itself (see SessionClient).
    QCoreApplication::setAttribute(Qt::AA_DisableSessionManager);
    Application application(argc, argv);
    // A logout or kill ends the program through its window's close, which
    // releases the sound output.
    application.endOnTerminationSignals();
    application.ProgramArguments = arguments;
    application.setStartTime(startTime);
    application.setTitle(QStringLiteral("Tapbell"));
    application.setWindowIcon(OwnIcon(QStringLiteral("icon")));
    // Ties the window to its launcher and icon where the desktop asks (Wayland, notifications).
    application.setDesktopFileName(QStringLiteral("io.github.tapbell.Tapbell"));

    Alarm alarm;
    SystemBeeper beeper;
    SecondTicker alarmTimer;
    TMainForm MainForm(application, alarm, ProgramDirectory(), beeper, clock, alarmTimer);

    const int status = application.run();
    // The C library's exit flushes every open file, and a file that a hung
    // sound output is stuck writing to would keep it waiting for good.
    if (FinishSoundThread(300)) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
