#include "Application.h"

#include "ScreenPlacement.h"
#include "SessionClient.h"
#include "X11Window.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How long a window manager is given to bring the main window to the front
// before its refusal is taken as final.
constexpr int ActivationWaitMsecs = 1000;
// How long a window manager is given to show the main window again without
// the keyboard focus before it is asked with the focus.
constexpr int ShownWaitMsecs = 400;
// How far aside each further alarm window stands, right and down: its title
// and the first window's edge stay in sight.
constexpr int CascadeStep = 40;

// The handler only writes a byte into this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalPending = 0;

void onTerminationSignal(int number)
{
    if (signalPending) {
        // The first one has not been taken yet, or the clean end it began
        // is stuck: end the way the signal does by default.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    signalPending = 1;
    const int savedErrno = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Qt's own texts (the file dialog's, a message box's buttons) in Japanese
    // like the rest of the program, whatever the desktop's language.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    connect(this, &QGuiApplication::applicationStateChanged, this, &Application::followApplicationState);
}

// The keyboard passing between the program's own windows (a box opened or
// closed) leaves the application active: Qt holds back the focus leaving one
// of them while the next takes it. Only a focus that has been away comes back.
void Application::followApplicationState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) {
        m_away = true;
        return;
    }
    if (std::exchange(m_away, false) && m_mainWindow && focusWindow() == m_mainWindow->windowHandle())
        Q_EMIT userCameBack();
}

void Application::endBeforeRunning(const QString& why)
{
    m_endBeforeRunning = true;
    if (!why.isEmpty())
        tellOnStandardError(why);
}

void Application::tellOnStandardError(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void Application::setTitle(const QString& title)
{
    m_title = title;
    if (m_minimizedToTaskbar && m_mainWindow)
        m_mainWindow->setWindowTitle(m_title);
}

void Application::minimizeToTaskbar()
{
    if (!m_mainWindow || m_minimizedToTaskbar)
        return;
    showTitleInTaskbar();
    m_mainWindow->showMinimized();
}

void Application::showTitleInTaskbar()
{
    m_minimizedToTaskbar = true;
    m_caption = m_mainWindow->windowTitle();
    m_mainWindow->setWindowTitle(m_title);
}

void Application::restoreFromTaskbar()
{
    if (m_mainWindow && (m_minimizedToTaskbar || m_mainWindow->isMinimized()))
        m_mainWindow->showNormal();
}

void Application::bringMainWindowToFront()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->raise();
    if (!X11Window::activate(m_mainWindow->windowHandle()))
        m_mainWindow->activateWindow();
    m_awaitingActivation = true;
    QTimer::singleShot(ActivationWaitMsecs, this, &Application::flagUrgentUnlessActive);
}

void Application::bringMainWindowUpWhenStill(qint64 stillMsecs)
{
    if (!m_mainWindow)
        return;
    m_mainWindow->raise();
    if (m_mainWindow->isActiveWindow())
        return;
    m_awaitingActivation = true;
    if (!std::exchange(m_flaggedUrgent, true))
        X11Window::setUrgent(m_mainWindow->windowHandle(), true);
    if (!m_stillWatch) {
        m_stillWatch = new X11Window::StillWatch(this);
        connect(m_stillWatch, &X11Window::StillWatch::still, this, [this] {
            if (m_awaitingActivation)
                bringMainWindowToFront();
        });
    }
    m_stillWatch->start(stillMsecs);
    // Some window managers (mutter) bring a minimised window back only with
    // the keyboard focus, and leave it minimised while the user types
    // elsewhere: an alarm must be seen, so there it takes the keyboard at once.
    QTimer::singleShot(ShownWaitMsecs, this, [this] {
        if (m_awaitingActivation && m_mainWindow && X11Window::isIconic(m_mainWindow->windowHandle()))
            bringMainWindowToFront();
    });
}

void Application::restoreWithoutFocus()
{
    if (m_mainWindow)
        X11Window::mapWithoutFocus(m_mainWindow->windowHandle());
}

void Application::stepAsideFromOtherAlarms()
{
    if (!m_mainWindow)
        return;
    const int place = X11Window::claimAlarmPlace(m_mainWindow->windowHandle());
    if (place != m_alarmPlace) {
        m_mainWindow->move(m_mainWindow->pos() + (place - m_alarmPlace) * QPoint(CascadeStep, CascadeStep));
        m_alarmPlace = place;
    }
}

void Application::flagUrgentUnlessActive()
{
    if (!m_mainWindow || !m_awaitingActivation || m_flaggedUrgent || focusWindow())
        return;
    m_flaggedUrgent = true;
    X11Window::setUrgent(m_mainWindow->windowHandle(), true);
}

void Application::setSessionRestart(std::function<QStringList()> restartArguments)
{
    auto* session = new SessionClient(std::move(restartArguments));
    session->setParent(this);
    connect(session, &SessionClient::dieRequested, this, &Application::endAsClosing);
}

QWidget* Application::boxOwner() const
{
    return m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized() ? m_mainWindow.data() : nullptr;
}

int Application::execBox(QDialog& box)
{
    int result = 0;
    do {
        QWidget* const owner = boxOwner();
        box.winId();  // the owner is told to the window manager when the box is mapped
        box.windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
        // Some taskbars (icewm's) list a box beside its owner; one that belongs
        // to no window keeps its entry, the only way back to it.
        if (owner)
            X11Window::skipTaskbar(box.windowHandle());
        else
            m_unownedBoxes.append(&box);
        result = box.exec();
        m_unownedBoxes.removeAll(&box);
    } while (m_adoptedBoxes.removeAll(&box) > 0);
    return result;
}

// Window managers take a box's owner from it when it is mapped, and keep a
// box above its owner, also one that stays on top. So a box that belongs to
// no window is shown again, now as the main window's: hiding it ends its
// modal loop, and execBox() runs it again.
void Application::adoptOpenBoxes()
{
    const QList<QPointer<QDialog>> unowned = m_unownedBoxes;
    for (const QPointer<QDialog>& box : unowned) {
        if (box && box->isVisible()) {
            m_adoptedBoxes.append(box);
            box->hide();
        }
    }
}

void Application::setMainWindow(QWidget* window)
{
    m_mainWindow = window;
    m_minimizedToTaskbar = false;
    m_isTaskbarOnly = {};
    placeMainWindow();
    window->installEventFilter(this);
    connect(new X11Window::IconicWatch(window), &X11Window::IconicWatch::iconic, this,
            [this] { m_minimizeUnconfirmed = false; });
}

void Application::endOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Application::endOnSignal);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : TerminationSignals) {
        struct sigaction previous = {};
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
}

// Taken in whatever event loop runs, a modal box's too.
void Application::endOnSignal()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    endAsClosing();
}

void Application::endAsClosing()
{
    m_endRequested = true;
    // Open boxes are answered as their close box would answer them, so each
    // caller goes on as after a Cancel. exit() then ends every running loop,
    // a box's too, also one that runs before the main loop (run() then
    // returns at once).
    const QWidgetList windows = topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible())
            box->reject();
    }
    if (m_mainWindow)
        m_mainWindow->close();
    exit(0);
}

int Application::run()
{
    if (m_endBeforeRunning || m_endRequested)
        return 0;
    // A window already minimised by an alarm started from the command line stays so.
    if (ShowMainWindowAtStart && m_mainWindow && !m_mainWindow->isMinimized())
        m_mainWindow->show();
    return exec();
}

// Placed before it is first shown, in the centre of the screen, whichever
// way that happens: at start, or minimised by an alarm from the command line
// and first restored by the firing or by the user.
void Application::placeMainWindow()
{
    m_mainWindow->move(CentredTopLeft(m_mainWindow->frameGeometry().size(),
                                      m_mainWindow->screen()->availableGeometry()));
}

void Application::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok);
    if (m_boxPalette)
        box.setPalette(*m_boxPalette);
    box.setTextFormat(Qt::PlainText);
    execBox(box);
}

void Application::showError(const QString& text, const std::function<void(QDialog&)>& beforeShowing)
{
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok);
    if (m_boxPalette)
        box.setPalette(*m_boxPalette);
    box.setTextFormat(Qt::PlainText);
    if (beforeShowing)
        beforeShowing(box);
    execBox(box);
}

// An error that escapes an event handler is shown, and the program goes on.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(tr("Unexpected error"));
    }
    return false;
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow) {
        if (event->type() == QEvent::Close) {
            Q_EMIT mainWindowClosing();
        } else if (event->type() == QEvent::Show) {
            Q_EMIT mainWindowShown();
        } else if (event->type() == QEvent::WindowActivate) {
            m_awaitingActivation = false;
            if (m_stillWatch)
                m_stillWatch->stop();
            if (std::exchange(m_flaggedUrgent, false))
                X11Window::setUrgent(m_mainWindow->windowHandle(), false);
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
            const bool minimized = m_mainWindow->windowState() & Qt::WindowMinimized;
            // The program's own minimise waits for the window manager's word;
            // its own restore takes it back.
            if (!event->spontaneous())
                m_minimizeUnconfirmed = minimized;
            // Not a restore: a window that starts minimised is mapped as a
            // normal one before the window manager minimises it (mutter,
            // KWin), and Qt hands on the states it read later than the window
            // manager's word, sometimes after it. What the window manager
            // shows now decides.
            else if (!minimized && wasMinimized
                     && (m_minimizeUnconfirmed || X11Window::isIconic(m_mainWindow->windowHandle())))
                return QApplication::eventFilter(watched, event);
            if (minimized && !wasMinimized && !m_minimizedToTaskbar && m_isTaskbarOnly && m_isTaskbarOnly())
                showTitleInTaskbar();
            const bool restored = wasMinimized && !minimized;
            if (restored && m_minimizedToTaskbar) {
                m_minimizedToTaskbar = false;
                m_mainWindow->setWindowTitle(m_caption);
            }
            if (restored)
                Q_EMIT mainWindowShown();
            if (restored && m_onRestore)
                m_onRestore();
        }
    }
    return QApplication::eventFilter(watched, event);
}
