/*
 * Checks WakeUpTimer against the real helper processes it starts, using what Linux shows of them
 * under /proc rather than anything the timer reports. A test asks for a moment, then polls until
 * this process's children hold the expected timer descriptors or are gone. Since any living child
 * counts as a helper, a test needs to start with none and leave none behind. The failure cases
 * instead read what is written to stderr, which is diverted to a temporary file meanwhile.
 */
#include "WakeUpTimer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Matched against the clockid in fdinfo, so a timer a child holds on another clock is not taken
// for a wake-up. Linux grants timers on this clock only with CAP_WAKE_ALARM, so tests that wait
// for one need a helper that has it.
constexpr int ClockRealtimeAlarm = 8;

struct WakeUp {
    qint64 pid = 0;
    qint64 dueSecs = 0;  // since the epoch, from the time left it shows
};

// This process's children that are alive (not waiting to be reaped).
QStringList livingChildren()
{
    QStringList children;
    const QString parent = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name stands in parentheses and may itself hold spaces or a ")", so fields
        // are counted from after the last one: "12 (a b) S 77 ..." gives "S", the state, then
        // "77", the parent.
        const QStringList fields = QString::fromLatin1(stat.readAll()).section(QLatin1Char(')'), -1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 3 && fields[1] == parent && fields[0] != QLatin1String("Z"))
            children.append(pid);
    }
    return children;
}

// True for a child with no timer too, so it also sees a helper that has not armed yet or is still
// ending.
bool helpersAlive()
{
    return !livingChildren().isEmpty();
}

// Our helpers with the clock-8 timers they hold.
QList<WakeUp> runningWakeUps()
{
    QList<WakeUp> found;
    for (const QString& pid : livingChildren()) {
        // These links lead to no real path, and QDir lists such broken links only with the System
        // filter.
        for (const QString& fd : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System)) {
            char target[64] = {};
            const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(pid, fd).toLocal8Bit();
            // readlink() adds no terminator; the zeroed array and the byte held back supply it.
            if (readlink(link.constData(), target, sizeof target - 1) < 0 || qstrcmp(target, "anon_inode:[timerfd]") != 0)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromLatin1(info.readAll());
            const auto clock = QRegularExpression(QStringLiteral("clockid: (\\d+)")).match(text);
            const auto left = QRegularExpression(QStringLiteral("it_value: \\((\\d+), (\\d+)\\)")).match(text);
            if (clock.captured(1).toInt() == ClockRealtimeAlarm && left.hasMatch()) {
                // The kernel shows the time left, not the moment: at 1000.25 with (99, 750000000)
                // left, the timer is due at 1100.
                const double due = QDateTime::currentMSecsSinceEpoch() / 1000.0 + left.captured(1).toDouble()
                                 + left.captured(2).toDouble() / 1e9;
                found.append({pid.toLongLong(), qRound64(due)});
            }
        }
    }
    return found;
}

// What the program says on stderr meanwhile.
class StderrCapture {
public:
    StderrCapture()
    {
        m_file.open();
        // Text buffered earlier still goes to the old stderr.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    QString text()
    {
        std::fflush(stderr);
        // Read through a second descriptor: m_file shares its file offset with the diverted
        // stderr, so seeking in it would move where the next message lands.
        QFile read(m_file.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(read.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

}  // namespace

class TestWakeUpTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(!helpersAlive()); }

    // One helper at a time, for the moment last asked; moved, it is another;
    // asked again for the same moment, the same.
    void armsMovesAndEndsOneWakeUp()
    {
        WakeUpTimer timer({QStringLiteral(TAPBELL_WAKEUP_HELPER)});
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = now.addSecs(100);
        timer.wakeAt(first, now);
        QTRY_COMPARE(runningWakeUps().size(), 1);
        // A second's slack, as one side rounds and the other drops the fraction: 1100.6 becomes
        // 1101 here and 1100 there.
        QVERIFY(qAbs(runningWakeUps().constFirst().dueSecs - first.toSecsSinceEpoch()) <= 1);
        const qint64 firstPid = runningWakeUps().constFirst().pid;

        timer.wakeAt(first, now.addSecs(1));
        // A fixed wait, because polling would succeed at once, before a needless replacement could
        // show.
        QTest::qWait(200);
        QCOMPARE(runningWakeUps().size(), 1);
        QCOMPARE(runningWakeUps().constFirst().pid, firstPid);

        const QDateTime moved = now.addSecs(700);
        timer.wakeAt(moved, now);
        QTRY_VERIFY(runningWakeUps().size() == 1 && runningWakeUps().constFirst().pid != firstPid);
        QVERIFY(qAbs(runningWakeUps().constFirst().dueSecs - moved.toSecsSinceEpoch()) <= 1);

        timer.cancel();
        QTRY_VERIFY(!helpersAlive());
    }

    // A system install keeps the helper out of the command path.
    void helperIsBesideTheProgramOrInItsLibexec()
    {
        QCOMPARE(WakeUpTimer::helperPathsFor(QStringLiteral("/usr/bin/")),
                 QStringList({QStringLiteral("/usr/bin/tapbell-wakeup"), QStringLiteral("/usr/libexec/tapbell/tapbell-wakeup")}));
        QCOMPARE(WakeUpTimer::helperPathsFor(QStringLiteral("/home/u/.local/share/tapbell/")).constFirst(),
                 QStringLiteral("/home/u/.local/share/tapbell/tapbell-wakeup"));
    }

    void noWakeUpForAMomentTooClose_data()
    {
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<bool>("valid");
        // An invalid moment, unlike "now", which is valid with the same zero seconds.
        QTest::newRow("none") << 0 << false;
        QTest::newRow("passed") << -30 << true;
        QTest::newRow("now") << 0 << true;
        QTest::newRow("in two seconds") << 2 << true;
    }

    // Left to the clock's own tick, and the wake-up armed before ends.
    void noWakeUpForAMomentTooClose()
    {
        QFETCH(int, secondsAhead);
        QFETCH(bool, valid);
        WakeUpTimer timer({QStringLiteral(TAPBELL_WAKEUP_HELPER)});
        const QDateTime now = QDateTime::currentDateTime();
        timer.wakeAt(now.addSecs(300), now);
        // Without a helper seen running first, the check below could pass with nothing ever armed.
        QTRY_COMPARE(runningWakeUps().size(), 1);
        timer.wakeAt(valid ? now.addSecs(secondsAhead) : QDateTime(), now);
        QTRY_VERIFY(!helpersAlive());
    }

    void cannotWakeIsSaidOnce_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("said");
        QTest::newRow("no helper") << QString() << QStringLiteral("its helper tapbell-wakeup is not installed");
        QTest::newRow("not executable") << QStringLiteral("plain") << QStringLiteral("its helper tapbell-wakeup is not installed");
        QTest::newRow("no capability") << QStringLiteral("as-nobody") << QStringLiteral("CAP_WAKE_ALARM");
    }

    // However many wake-ups are asked for, the program goes on and says it once.
    void cannotWakeIsSaidOnce()
    {
        QFETCH(QString, helper);
        QFETCH(QString, said);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("tapbell-wakeup"));
        if (helper == QLatin1String("plain")) {
            QVERIFY(QFile::copy(QStringLiteral(TAPBELL_WAKEUP_HELPER), path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        } else if (helper == QLatin1String("as-nobody")) {
            if (getuid() != 0)
                QSKIP("running the helper as another user needs root");
            // An ordinary user's run of a helper without its capability.
            QFile script(path);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Each exec keeps the same process, so the helper stays a direct child, the only kind
            // livingChildren() finds.
            script.write("#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups -- " TAPBELL_WAKEUP_HELPER
                         " \"$@\"\n");
            // Linux refuses to execute a file that is still open for writing.
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Outlives the timer below, so anything written while that is destroyed is counted too.
        StderrCapture capture;
        {
            WakeUpTimer timer({path, folder.filePath(QStringLiteral("elsewhere/tapbell-wakeup"))});
            const QDateTime now = QDateTime::currentDateTime();
            timer.wakeAt(now.addSecs(100), now);
            // The first failure must be reported before the second request, or the test would not
            // show that a repeat stays silent.
            QTRY_VERIFY(capture.text().contains(said));
            timer.wakeAt(now.addSecs(200), now);
            QTRY_VERIFY(!helpersAlive());
            QTest::qWait(100);
        }
        const QStringList lines = capture.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Counts every line on stderr, so an unrelated warning fails this as well.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QLatin1String("tapbell: cannot wake the computer from sleep for the alarm: ")),
                 qPrintable(lines[0]));
    }
};

QTEST_GUILESS_MAIN(TestWakeUpTimer)
#include "tst_wakeuptimer.moc"
