#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
struct _SmcConn;

// The program as a client of the desktop's X session manager (XSMP, as
// Plasma, Xfce and GNOME's X11 session speak it), when SESSION_MANAGER names
// one. When the session is saved, it gives the manager this program with the
// arguments `restartArguments` answers as its restart command, or asks not to
// be restarted when they are none.
//
// Qt's own client is not used: it cuts every non-ASCII argument of the
// restart command short, and an alarm's activity is Japanese.
//
// Connecting waits for the manager's answers, which a manager that accepts
// and then says nothing never gives: it runs on a thread of its own, and a
// manager that has not answered by the deadline is given up for this run.
class SessionClient : public QObject {
    Q_OBJECT
public:
    explicit SessionClient(std::function<QStringList()> restartArguments,
                           std::chrono::milliseconds deadline = std::chrono::seconds(5));
    ~SessionClient() override;

    bool isConnected() const { return m_connection != nullptr; }

Q_SIGNALS:
    // The session is ending and the manager asks the program to end.
    void dieRequested();

private:
    static void saveYourself(_SmcConn* connection, void* client, int saveType, int shutdown, int interactStyle,
                             int fast);
    static void die(_SmcConn* connection, void* client);
    static void ignore(_SmcConn* connection, void* client);
    struct Opening;
    void opened(_SmcConn* connection, const QByteArray& error);
    void giveUp();
    void saveRestartCommand();
    void takeMessages();
    void disconnect();

    std::function<QStringList()> m_restartArguments;
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<Opening> m_opening;  // while the connection is being made
    _SmcConn* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
