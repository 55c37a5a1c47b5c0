#pragma once

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QTime>
#include <QWidget>

class QDialog;
namespace X11Window {
class StillWatch;
}
#include <functional>
#include <optional>

// The application object: its title, the main window, minimising and
// restoring the whole program, and its message boxes.
//
// On X11 a program's taskbar entry is its window's title, so the title shown
// while the program is minimised is the application title, and the main
// window's own caption comes back when it is restored.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);

    // Read once, when run() starts: whether the main window is shown then, or
    // only when the program is restored.
    bool ShowMainWindowAtStart = true;

    // The program's own arguments after its name, taken before Qt removed
    // the options it knows (-style, -display, ...) from the command line.
    QStringList ProgramArguments;

    // The local time of day the program was started at, read before anything
    // else: a command-line clock time is past only if it was past then.
    QTime startTime() const { return m_startTime; }
    void setStartTime(QTime time) { m_startTime = time; }

    // Asks run() to end at once, before any window is shown or any event
    // handled; `why`, if any, is said on standard error.
    void endBeforeRunning(const QString& why = {});
    // Says `line` on standard error: why the command line did less than it seems to ask.
    void tellOnStandardError(const QString& line);

    // From here on SIGTERM, SIGINT and SIGHUP end the program as closing its
    // main window does (open boxes are closed first), so that the sound
    // output is released and run() returns 0. A signal the program was
    // started ignoring (nohup) stays ignored. A second one ends the program
    // at once, the default way: the first waits for the event loop, which a
    // call that does not return (an output slow to open) can hold up.
    void endOnTerminationSignals();

    // The first window made is the main window; closing it ends the program.
    // Made at its full size, it is placed in the centre of the screen.
    void setMainWindow(QWidget* window);

    // Runs whenever the minimised program is restored.
    void setOnRestore(std::function<void()> handler) { m_onRestore = std::move(handler); }

    // When the desktop session is saved, the session manager is given this
    // program with the arguments `restartArguments` answers, to start it so
    // at the next login; with none, it asks not to be started again. When
    // the session ends, the program ends as closing its main window does.
    void setSessionRestart(std::function<QStringList()> restartArguments);

    // Whether the program is in taskbar mode, asked when the window manager
    // minimises the main window (its title bar's button, a click on its
    // taskbar entry): in taskbar mode that minimise is the program's own, and
    // the entry reads the application title.
    void setTaskbarMode(std::function<bool()> isTaskbarOnly) { m_isTaskbarOnly = std::move(isTaskbarOnly); }

    // Minimises the whole program to its taskbar entry, which then reads the
    // application title. Nothing happens when it is minimised already.
    void minimizeToTaskbar();
    // Brings the program back from its taskbar entry, as clicking the entry
    // does, and runs the restore handler. Nothing happens unless it is minimised.
    void restoreFromTaskbar();
    // Brings the main window to the front with the keyboard focus, also when
    // the user has just been typing or clicking in another program and the
    // program itself has seen no event for a long while. Where the window
    // manager still refuses, the taskbar entry is flagged urgent until the
    // window is active.
    void bringMainWindowToFront();
    // Brings the main window up above every other, flagged urgent, but
    // leaves the keyboard with whatever the user is typing into: the window
    // takes the keyboard focus (as bringMainWindowToFront()) once the user has
    // left keyboard and mouse alone for `stillMsecs`.
    void bringMainWindowUpWhenStill(qint64 stillMsecs);
    // The main window's next restore from minimised does not take the
    // keyboard focus by itself (where the window manager honours that).
    void restoreWithoutFocus();
    // Moves the main window aside, as windows of one program cascade, when
    // alarms of other runs of the program are on the screen: their windows
    // would lie exactly on each other, and the first be seen only once the
    // last is answered.
    void stepAsideFromOtherAlarms();

    // Shows a box of the program modally and returns its result. Shown while
    // the main window is on screen, the box belongs to it (is its transient,
    // with no taskbar entry of its own), so the main window, which may come
    // to stay on top, never covers it.
    // Shown while the main window is away, it belongs to none: some window
    // managers hide the boxes of a minimised window.
    int execBox(QDialog& box);
    // The main window has come back on screen (at the alarm, to stay on top
    // of every other): the boxes open now that belong to no window, shown
    // while it was away, come to belong to it, so that they stay above it.
    void adoptOpenBoxes();

    // Shows the main window, centred, if ShowMainWindowAtStart is still set,
    // then handles events until the program ends. Returns the exit status:
    // 0 at once after endBeforeRunning().
    int run();

    // A modal box with one OK button, titled with the application title.
    void showMessage(const QString& text);

    // The general error box, for an error the program goes on after;
    // `beforeShowing` may prepare the box.
    void showError(const QString& text, const std::function<void(QDialog&)>& beforeShowing = {});

    // The windows' own look, for the boxes above; without it they take the desktop's.
    void setBoxPalette(const QPalette& palette) { m_boxPalette = palette; }

    bool notify(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
    // The main window is closing, whatever closed it.
    void mainWindowClosing();
    // The main window has come on screen: shown, or restored from minimised.
    void mainWindowShown();
    // The user has come back to the main window from another program (the
    // taskbar, Alt+Tab, a click), not from a box of the program's own.
    void userCameBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endOnSignal();
    void endAsClosing();
    void showTitleInTaskbar();
    void placeMainWindow();
    QWidget* boxOwner() const;
    void flagUrgentUnlessActive();
    void followApplicationState(Qt::ApplicationState state);

    QString m_title;
    QTime m_startTime;
    QPointer<QWidget> m_mainWindow;
    bool m_minimizedToTaskbar = false;
    // Minimised by the program, and not yet shown minimised by the window
    // manager: a window manager may map a window that starts minimised as
    // a normal one first, which is not the user restoring it.
    bool m_minimizeUnconfirmed = false;
    bool m_awaitingActivation = false;  // asked for, and not yet given
    bool m_flaggedUrgent = false;
    // The keyboard is with another program, or with none: the main window's
    // next activation is the user coming back.
    bool m_away = true;
    X11Window::StillWatch* m_stillWatch = nullptr;  // made when first needed
    int m_alarmPlace = 0;  // among the alarms on the screen: how far aside the window stands
    std::function<bool()> m_isTaskbarOnly;
    QList<QPointer<QDialog>> m_unownedBoxes;  // in execBox(), shown while the main window was away
    QList<QPointer<QDialog>> m_adoptedBoxes;  // hidden by adoptOpenBoxes(), for execBox() to show again
    bool m_endBeforeRunning = false;
    bool m_endRequested = false;  // by a signal, maybe before run()
    QString m_caption;  // of the main window, while its title shows the application title
    std::function<void()> m_onRestore;
    std::optional<QPalette> m_boxPalette;
};
