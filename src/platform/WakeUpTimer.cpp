#include "WakeUpTimer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <utility>

namespace {

const QString HelperName = QStringLiteral("tapbell-wakeup");

// A sleep needs more than this to begin and end; a moment this close is
// left to the clock's own tick, and the helper might find it already passed.
constexpr qint64 ShortestWaitMs = 3000;

}  // namespace

WakeUpTimer::WakeUpTimer(QStringList helperPaths, QObject* parent)
    : QObject(parent)
    , m_helperPaths(std::move(helperPaths))
{
}

// A helper still running is killed and reaped at once rather than left to
// QProcess, which would say so on stderr; it dies with the program anyway.
WakeUpTimer::~WakeUpTimer()
{
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QStringList WakeUpTimer::helperPathsFor(const QString& programDirectory)
{
    return {programDirectory + HelperName,
            QDir::cleanPath(programDirectory + QStringLiteral("../libexec/tapbell/") + HelperName)};
}

void WakeUpTimer::wakeAt(const QDateTime& moment, const QDateTime& now)
{
    if (!moment.isValid() || now.msecsTo(moment) < ShortestWaitMs) {
        cancel();
        return;
    }
    if (m_running && moment == m_moment)
        return;
    cancel();
    const QString program = helperPath();
    if (program.isEmpty()) {
        cannotWake(QStringLiteral("its helper %1 is not installed (looked for %2)")
                       .arg(HelperName, m_helperPaths.join(QStringLiteral(", "))));
        return;
    }
    start(program, moment);
}

void WakeUpTimer::cancel()
{
    // The helper ends when its pipe closes; it is let go of once it has.
    if (m_running)
        std::exchange(m_running, nullptr)->closeWriteChannel();
    m_moment = QDateTime();
}

QString WakeUpTimer::helperPath()
{
    if (!std::exchange(m_looked, true)) {
        for (const QString& path : m_helperPaths) {
            const QFileInfo file(path);
            if (file.isFile() && file.isExecutable()) {
                m_helper = file.absoluteFilePath();
                break;
            }
        }
    }
    return m_helper;
}

void WakeUpTimer::start(const QString& program, const QDateTime& moment)
{
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({QString::number(moment.toSecsSinceEpoch())});
    // It reads no variable, and is handed none.
    process->setProcessEnvironment(QProcessEnvironment());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        cannotWake(QStringLiteral("%1 did not start: %2").arg(process->program(), process->errorString()));
        if (m_running == process)
            cancel();
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        // Refused, or not allowed: its own words say why.
        if (status == QProcess::NormalExit && exitCode != 0) {
            QString why = QString::fromLocal8Bit(process->readAllStandardError()).section(QLatin1Char('\n'), 0, 0);
            const QString ownName = HelperName + QStringLiteral(": ");
            if (why.startsWith(ownName))
                why.remove(0, ownName.size());
            cannotWake(QStringLiteral("%1 %2").arg(process->program(), why));
        }
        // Also at its moment: the alarm's own tick takes over.
        if (m_running == process)
            m_running = nullptr;
        process->deleteLater();
    });
    process->start(QIODevice::ReadWrite);
    m_running = process;
    m_moment = moment;
}

void WakeUpTimer::cannotWake(const QString& why)
{
    if (std::exchange(m_said, true))
        return;
    std::fprintf(stderr, "tapbell: cannot wake the computer from sleep for the alarm: %s\n",
                 why.toLocal8Bit().constData());
}
