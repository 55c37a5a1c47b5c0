#include "../support/CountingBeeper.h"
#include "../support/FakeTime.h"
#include "Alarm.h"
#include "AlarmRun.h"
#include "AudioOutput.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

// The alarm's run with no window: the clock and its ticker are the test's,
// and the test answers what the run tells as a window would.
class TestAlarmRun : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_programDir;
    Alarm m_alarm;
    fixtures::CountingBeeper m_beeper;
    FakeClock m_clock;
    ManualTicker m_ticker;
    std::unique_ptr<AlarmRun> m_run;
    QStringList m_log;  // what the run told, each at the clock's time

    QTimer* beepTimer() const { return m_run->findChild<QTimer*>(QStringLiteral("BeepTimer")); }
    void note(const QString& what) { m_log << m_clock.time.toString(QStringLiteral("hh:mm:ss.zzz ")) + what; }
    // On by `msecs`, over midnight too.
    void advanceBy(qint64 msecs)
    {
        const QDateTime next = m_clock.now().addMSecs(msecs);
        m_clock.date = next.date();
        m_clock.time = next.time();
    }

private Q_SLOTS:
    void init()
    {
        m_programDir = std::make_unique<QTemporaryDir>();
        m_alarm = Alarm();
        m_beeper = {};
        m_ticker.active = false;
        m_log.clear();
        m_clock.date = QDate(2026, 12, 15);
        m_clock.time = QTime(5, 0);
        m_run = std::make_unique<AlarmRun>(m_alarm, m_beeper, m_clock, m_ticker,
                                           QStringList{m_programDir->path() + QLatin1Char('/')});
        connect(&m_ticker, &Ticker::timeout, m_run.get(), &AlarmRun::tick);
    }
    void cleanup() { m_run.reset(); }

    // A phone call at 07:30 with warnings every half hour, armed at 05:00
    // with the window out of sight: the ticks come only at the warnings and
    // the alarm; the snooze rings again three minutes on; the answer ends it.
    void replaysADay()
    {
        m_alarm.setSoundMode(1);
        m_alarm.setWaitMinutes(3);
        m_alarm.chooseInterval(1);
        m_alarm.chooseHour(7, m_clock.now());
        m_alarm.chooseMinute(30, m_clock.now());
        m_alarm.chooseActivity(3);

        int ticks = 0;
        bool firedNow = false;
        connect(m_run.get(), &AlarmRun::clockChanged, this, [&](QTime now) {
            ++ticks;
            QCOMPARE(now, m_clock.time);
        });
        connect(m_run.get(), &AlarmRun::warningDue, this, [&](const QString& remaining) {
            note(QStringLiteral("warning %1").arg(remaining) + (beepTimer()->isActive() ? " beeping" : ""));
            m_run->warningAnswered();  // as a box answered at once
        });
        connect(m_run.get(), &AlarmRun::firing, this, [&] {
            note(QStringLiteral("firing") + (beepTimer()->isActive() ? " sounding" : ""));
            firedNow = true;
            // Lost while the alarm comes up: said once it sounds.
            Q_EMIT AudioOutputReports::instance().givenUp(QStringLiteral("lost output"));
        });
        connect(m_run.get(), &AlarmRun::report, this, [&](const QString& text) {
            note(QStringLiteral("report %1").arg(text) + (beepTimer()->isActive() ? " sounding" : ""));
        });
        connect(m_run.get(), &AlarmRun::snoozed, this, [&](const QString& rung) { note(QStringLiteral("snoozed ") + rung); });
        connect(m_run.get(), &AlarmRun::acknowledged, this, [&] { note(QStringLiteral("acknowledged")); });

        m_run->startClock();
        m_ticker.tick();  // the first tick, a second after start
        m_run->start();
        while (m_ticker.isActive() && ticks < 100) {
            QVERIFY(m_ticker.nextTickIn > 0);
            advanceBy(m_ticker.nextTickIn + 3);  // a real ticker comes just past its second
            m_ticker.tick();
            if (std::exchange(firedNow, false)) {
                QVERIFY2(beepTimer()->isActive(), "sounding once the firing is over");
                if (m_alarm.canSnooze()) {
                    m_run->snooze();
                    QVERIFY(!beepTimer()->isActive());
                    QVERIFY(m_ticker.isActive());
                } else {
                    m_run->acknowledge();
                    QVERIFY(!beepTimer()->isActive());
                }
            }
        }

        const QStringList expected{
            "05:29:59.003 warning 02:00:00 beeping",
            "05:59:59.003 warning 01:30:00 beeping",
            "06:29:59.003 warning 01:00:00 beeping",
            "06:59:59.003 warning 00:30:00 beeping",
            "07:30:00.003 firing",
            "07:30:00.003 report lost output sounding",
            "07:30:00.003 snoozed 電話 07:30",
            "07:33:00.003 firing",
            "07:33:00.003 report lost output sounding",
            "07:33:00.003 acknowledged",
        };
        QCOMPARE(m_log, expected);
        QVERIFY(!m_ticker.isActive());
        // Out of sight, the clock slept between them: the first tick, the
        // four warnings, the firing, the tick after the snooze and its firing.
        QCOMPARE(ticks, 8);
    }
};

QTEST_MAIN(TestAlarmRun)
#include "tst_alarmrun.moc"
