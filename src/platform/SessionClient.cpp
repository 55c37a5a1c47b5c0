/*
 * Registers the program with the X session manager and answers its save and end requests through
 * libSM. The constructor starts a detached thread that opens the connection and posts the result
 * to opened(), which watches the socket from the client's own thread. From then on takeMessages()
 * reads the socket, and libSM calls the static callbacks from inside it. Opening, shared by client
 * and thread, settles who owns a late connection: once its client pointer is null, the thread
 * closes what it opened. A timer running giveUp() bounds the wait.
 */
#include "SessionClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One property of the client for the session manager, its values kept as UTF-8 bytes.
class Property {
public:
    Property(const char* name, const char* type, const QStringList& values) : m_name(name), m_type(type)
    {
        // All bytes are stored before any pointer to them is taken, and m_property points into
        // m_values, so neither vector may change after construction.
        for (const QString& value : values)
            m_bytes.push_back(value.toUtf8());
        for (QByteArray& bytes : m_bytes)
            m_values.push_back(SmPropValue{int(bytes.size()), bytes.data()});
        m_property = SmProp{const_cast<char*>(m_name), const_cast<char*>(m_type), int(m_values.size()), m_values.data()};
    }
    // A copy's SmProp would still point into the storage of the object it was copied from.
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    SmProp* get() { return &m_property; }

private:
    const char* m_name;
    const char* m_type;
    std::vector<QByteArray> m_bytes;
    std::vector<SmPropValue> m_values;
    SmProp m_property{};
};

}  // namespace

// What the connecting thread and the client share. The thread may outlive
// the client, or be given up by it; it then closes what it opened itself.
struct SessionClient::Opening {
    // Guards client, which is null once the client has given up or been destroyed.
    std::mutex mutex;
    SessionClient* client = nullptr;
};

namespace {

// libICE's own handlers end the program when the manager's connection breaks
// or it sends what cannot be read: the program goes on without it instead.
void ignoreIoError(IceConn)
{
}

void ignoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer)
{
}

void ignoreSmcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer)
{
}

}  // namespace

SessionClient::SessionClient(std::function<QStringList()> restartArguments, std::chrono::milliseconds deadline)
    : m_restartArguments(std::move(restartArguments)), m_deadline(deadline)
{
    if (qEnvironmentVariableIsEmpty("SESSION_MANAGER"))
        return;
    // These handlers hold for the whole process and are set before the thread starts, so that an
    // error while connecting already meets them.
    IceSetIOErrorHandler(ignoreIoError);
    IceSetErrorHandler(ignoreIceError);
    SmcSetErrorHandler(ignoreSmcError);
    auto opening = std::make_shared<Opening>();
    opening->client = this;
    m_opening = opening;
    // Runs even after a successful opening; giveUp() then finds m_opening empty and does nothing.
    QTimer::singleShot(m_deadline, this, &SessionClient::giveUp);
    // The callbacks run only in IceProcessMessages(), called by the window
    // thread once the connection is handed over; opening calls none of them.
    std::thread([opening, client = this] {
        SmcCallbacks callbacks{};
        callbacks.save_yourself.callback = &SessionClient::saveYourself;
        callbacks.save_yourself.client_data = client;
        callbacks.die.callback = &SessionClient::die;
        callbacks.die.client_data = client;
        callbacks.save_complete.callback = &SessionClient::ignore;
        callbacks.shutdown_cancelled.callback = &SessionClient::ignore;
        char* clientId = nullptr;
        char error[256] = {};
        SmcConn connection = SmcOpenConnection(nullptr, client, SmProtoMajor, SmProtoMinor,
                                               SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask
                                                   | SmcShutdownCancelledProcMask,
                                               &callbacks, nullptr, &clientId, sizeof error, error);
        std::free(clientId);
        // Copied because the buffer is on this thread's stack, and opened() reads the text later
        // on another thread.
        const QByteArray reason(error);
        // Held until the call is posted: giveUp() and the destructor take the same lock to clear
        // the pointer, so the client cannot be destroyed between the check and the post.
        const std::lock_guard lock(opening->mutex);
        if (!opening->client) {
            if (connection)
                SmcCloseConnection(connection, 0, nullptr);
            return;
        }
        QMetaObject::invokeMethod(
            opening->client, [client, connection, reason] { client->opened(connection, reason); },
            Qt::QueuedConnection);
    }).detach();
}

void SessionClient::opened(SmcConn connection, const QByteArray& error)
{
    if (!m_opening) {  // answered just after the deadline: given up all the same
        if (connection)
            SmcCloseConnection(connection, 0, nullptr);
        return;
    }
    // Marks the opening as settled, which turns the pending deadline into a no-op.
    m_opening.reset();
    if (!connection) {
        qWarning("tapbell: the session manager cannot be reached: %s", error.constData());
        return;
    }
    m_connection = connection;
    m_notifier = new QSocketNotifier(IceConnectionNumber(SmcGetIceConnection(m_connection)), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionClient::takeMessages);
}

void SessionClient::giveUp()
{
    if (!m_opening)
        return;
    {
        // The lock has a block of its own because the reset below may drop the last reference, and
        // the mutex must not be destroyed while held.
        const std::lock_guard lock(m_opening->mutex);
        m_opening->client = nullptr;
    }
    m_opening.reset();
    // The cast drops fractions: the default 5000 ms is reported as 5 s, and 1500 ms would be 1 s.
    qWarning("tapbell: the session manager did not answer within %lld s; this run will not be restored "
             "at the next login",
             static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(m_deadline).count()));
}

SessionClient::~SessionClient()
{
    if (m_opening) {
        const std::lock_guard lock(m_opening->mutex);
        m_opening->client = nullptr;
    }
    disconnect();
}

void SessionClient::takeMessages()
{
    // Runs saveYourself(), die() or ignore() for the messages read, all on this thread, so they
    // need no lock.
    if (IceProcessMessages(SmcGetIceConnection(m_connection), nullptr, nullptr) == IceProcessMessagesIOError)
        disconnect();
}

void SessionClient::disconnect()
{
    // Lets the destructor call this after a broken connection has already been closed.
    if (!m_connection)
        return;
    // The notifier goes first, as it watches the descriptor that belongs to the connection.
    delete m_notifier;
    m_notifier = nullptr;
    SmcCloseConnection(m_connection, 0, nullptr);
    m_connection = nullptr;
}

// The properties are sent before SmcSaveYourselfDone(), which tells the manager that this client's
// save is complete. The kind of save makes no difference to what is sent.
void SessionClient::saveYourself(SmcConn connection, SmPointer client, int, Bool, int, Bool)
{
    static_cast<SessionClient*>(client)->saveRestartCommand();
    SmcSaveYourselfDone(connection, True);
}

void SessionClient::saveRestartCommand()
{
    // Asked afresh at each save, so the command follows the program's present state. With no
    // arguments the command is the program path alone and the hint is SmRestartNever; with two,
    // the command has three entries and the hint is SmRestartIfRunning.
    const QStringList arguments = m_restartArguments();
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList command = QStringList{program} + arguments;
    const char hint = char(arguments.isEmpty() ? SmRestartNever : SmRestartIfRunning);
    Property programProperty(SmProgram, SmARRAY8, {program});
    Property restart(SmRestartCommand, SmLISTofARRAY8, command);
    Property clone(SmCloneCommand, SmLISTofARRAY8, {program});
    Property user(SmUserID, SmARRAY8, {QString::number(::getuid())});
    Property directory(SmCurrentDirectory, SmARRAY8, {QDir::currentPath()});
    // SmCARD8 is a single byte, so the value has length 1 and points at the local hint, which must
    // live until the properties are sent.
    SmPropValue hintValue{1, const_cast<char*>(&hint)};
    SmProp hintProperty{const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &hintValue};
    SmProp* properties[] = {programProperty.get(), restart.get(), clone.get(), user.get(), directory.get(),
                            &hintProperty};
    SmcSetProperties(m_connection, int(std::size(properties)), properties);
}

// Only passes the request on; the connection stays open until the destructor or an I/O error
// closes it.
void SessionClient::die(SmcConn, SmPointer client)
{
    Q_EMIT static_cast<SessionClient*>(client)->dieRequested();
}

// Registered for messages that need no action here, so that libSM has a function to call when they
// arrive.
void SessionClient::ignore(SmcConn, SmPointer)
{
}
