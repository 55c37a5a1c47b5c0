#include "SecondTicker.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <time.h>

class TestSecondTicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One tick for each second of the system clock, each just after the
    // second has turned, never two in one second.
    void ticksOncePerSecondOfTheClock()
    {
        SecondTicker ticker;
        QList<qint64> seconds;
        connect(&ticker, &Ticker::timeout, this, [&] { seconds << QDateTime::currentMSecsSinceEpoch() / 1000; });
        ticker.start();
        QVERIFY(ticker.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(seconds.size() >= 3, 6000);
        for (qsizetype i = 1; i < seconds.size(); ++i)
            QVERIFY2(seconds[i] > seconds[i - 1], "two ticks in one second");

        ticker.stop();
        QVERIFY(!ticker.isActive());
        const qsizetype ticked = seconds.size();
        QTest::qWait(1300);
        QCOMPARE(seconds.size(), ticked);
    }

    // A tick put off for a minute comes within a second when the system clock
    // is set: what it waited for may have moved. Setting the clock to what it
    // reads moves it by microseconds, but wakes every such waiter all the same.
    void settingTheClockBringsALateTickForward()
    {
        SecondTicker ticker;
        int ticks = 0;
        connect(&ticker, &Ticker::timeout, this, [&] { ++ticks; });
        ticker.start();
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 3000);
        ticker.setNextTickIn(60 * 1000);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (clock_settime(CLOCK_REALTIME, &now) != 0)
            QSKIP("this process may not set the system clock");
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 2, 3000);
    }
};

QTEST_GUILESS_MAIN(TestSecondTicker)
#include "tst_secondticker.moc"
