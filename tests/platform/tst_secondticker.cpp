#include "SecondTicker.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestSecondTicker)
#include "tst_secondticker.moc"
