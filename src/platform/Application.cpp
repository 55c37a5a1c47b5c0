#include "Application.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWindowStateChangeEvent>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void Application::setTitle(const QString& title)
{
    m_title = title;
}

void Application::setMainWindow(QWidget* window)
{
    m_mainWindow = window;
    window->installEventFilter(this);
}

int Application::run()
{
    if (ShowMainWindowAtStart && m_mainWindow) {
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
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// An error that escapes an event handler is shown, and the program goes on.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, m_title, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, m_title, tr("Unexpected error"));
    }
    return false;
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow) {
        if (event->type() == QEvent::Close) {
            Q_EMIT mainWindowClosing();
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool restored = (change->oldState() & Qt::WindowMinimized)
                && !(m_mainWindow->windowState() & Qt::WindowMinimized);
            if (restored && m_onRestore)
                m_onRestore();
        }
    }
    return QApplication::eventFilter(watched, event);
}
