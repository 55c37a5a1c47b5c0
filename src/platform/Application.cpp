#include "Application.h"

#include "LightPalette.h"

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QWindowStateChangeEvent>

namespace {

// Buttons from left to right in the order they were added, as on Windows:
// Qt would otherwise order them by the desktop's convention (No, Cancel and
// Yes last on GNOME and XFCE).
class ButtonsInTheirOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Qt's own texts (the file dialog's, a message box's buttons) in Japanese
    // like the rest of the program, whatever the desktop's language.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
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
    m_minimizedToTaskbar = true;
    m_caption = m_mainWindow->windowTitle();
    m_mainWindow->setWindowTitle(m_title);
    m_mainWindow->showMinimized();
}

void Application::restoreFromTaskbar()
{
    if (m_mainWindow && m_minimizedToTaskbar)
        m_mainWindow->showNormal();
}

void Application::setMainWindow(QWidget* window)
{
    m_mainWindow = window;
    m_minimizedToTaskbar = false;
    window->installEventFilter(this);
}

int Application::run()
{
    if (m_endBeforeRunning)
        return 0;
    // A window already minimised by an alarm started from the command line stays so.
    if (ShowMainWindowAtStart && m_mainWindow && !m_mainWindow->isMinimized()) {
        const QRect screen = m_mainWindow->screen()->availableGeometry();
        QRect frame = m_mainWindow->frameGeometry();
        frame.moveCenter(screen.center());
        m_mainWindow->move(frame.topLeft());
        m_mainWindow->show();
    }
    return exec();
}

void Application::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok);
    box.setPalette(LightPalette());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Application::Answer Application::askYesNoCancel(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, m_mainWindow);
    box.setPalette(LightPalette());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    if (auto* row = box.findChild<QDialogButtonBox*>()) {
        auto* order = new ButtonsInTheirOrder;
        order->setParent(&box);
        row->setStyle(order);
    }
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}

void Application::showError(const QString& text)
{
    // Over the main window when it is on screen: the window may stay on top
    // of every other, and a box under it could be neither seen nor closed.
    QWidget* const owner = m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized() ? m_mainWindow.data() : nullptr;
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok, owner);
    box.setPalette(LightPalette());
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool restored = (change->oldState() & Qt::WindowMinimized)
                && !(m_mainWindow->windowState() & Qt::WindowMinimized);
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
