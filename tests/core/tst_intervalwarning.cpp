/*
 * Checks the two lines of text made from a remaining time given as HH:MM:SS. The first carries the
 * name passed in and the time without its seconds; the second is a remark that some times get and
 * others leave empty.
 */
#include "IntervalWarning.h"

#include <QTest>

// The two lines of the interval warning box, for the remaining times the tick gives.
class TestIntervalWarning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void warningLines_data()
    {
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("30 minutes") << "00:30:00" << "「電話」まで、あと00:30ですよ．" << "そろそろ時間だね．大丈夫？";
        QTest::newRow("one hour") << "01:00:00" << "「電話」まで、あと01:00ですよ．" << "時間が近づいてきたよ．準備ＯＫ？";
        // 90 minutes lies between two times that have a remark, yet gets none.
        QTest::newRow("90 minutes") << "01:30:00" << "「電話」まで、あと01:30ですよ．" << "";
        QTest::newRow("two hours") << "02:00:00" << "「電話」まで、あと02:00ですよ．" << "まだゆとりがあると思うな．";
        QTest::newRow("three hours") << "03:00:00" << "「電話」まで、あと03:00ですよ．" << "";
        QTest::newRow("23:30") << "23:30:00" << "「電話」まで、あと23:30ですよ．" << "";
    }

    void warningLines()
    {
        QFETCH(QString, remaining);
        QTEST(WarningFirstLine(QStringLiteral("電話"), remaining), "first");
        QTEST(WarningSecondLine(remaining), "second");
    }
};

QTEST_GUILESS_MAIN(TestIntervalWarning)
#include "tst_intervalwarning.moc"
