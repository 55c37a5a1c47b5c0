/*
 * Checks the sentences built for a screen reader from a plan, a remaining time, a due time or the
 * texts of an alarm panel. The rows and calls give the exact sentence expected, so a change of
 * wording, spacing or punctuation shows up as a failure. The current time is passed in as an
 * argument too, so the results do not depend on the clock, and the tests need no order.
 */
#include "SpokenTexts.h"

#include <QTest>

// What a screen reader is given to say, where the screen's own text would
// be read wrongly or not at all.
class TestSpokenTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A half-made plan says what is still to choose, never the signs "??".
    void planSaysWhatIsStillToChoose_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("both") << "AM 07:30" << "予定 AM 07:30";
        QTest::newRow("afternoon") << "PM 01:05" << "予定 PM 01:05";
        QTest::newRow("minute to choose") << "AM 07:??" << "予定 AM 07時 分を選んでください";
        // Without an hour there is no AM or PM to say, so the sentence starts at the minutes.
        QTest::newRow("hour to choose") << "??:30" << "予定 30分 時を選んでください";
        QTest::newRow("neither") << "??:??" << "予定なし 時と分を選んでください";
    }

    void planSaysWhatIsStillToChoose()
    {
        QFETCH(QString, plan);
        QFETCH(QString, spoken);
        QCOMPARE(PlanSpeech(plan), spoken);
    }

    // Said as a span of time, not as a time of day.
    void timeLeftIsASpan_data()
    {
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("half an hour") << "00:30:00" << "30分";
        QTest::newRow("an hour") << "01:00:00" << "1時間";
        // Seconds are cut and the minutes lose their leading zero: 02:05:59 is said as 2 hours 5
        // minutes.
        QTest::newRow("hours and minutes") << "02:05:59" << "2時間5分";
        QTest::newRow("under a minute") << "00:00:42" << "1分足らず";
        // Text that cannot be read as a time comes back unchanged.
        QTest::newRow("not a time") << "x" << "x";
    }

    void timeLeftIsASpan()
    {
        QFETCH(QString, remaining);
        QFETCH(QString, spoken);
        QCOMPARE(RemainingSpeech(remaining), spoken);
    }

    // Back at the window: how long the alarm still waits, and the message.
    void comingBackSaysTheTimeLeft_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("hours and minutes") << "2024-04-01T06:00:00" << "2024-04-01T07:30:00" << ""
                                           << "電話 07:30 まで あと1時間30分";
        // 29 min 59.5 s are left, and half a second decides: counting whole minutes gives 29 where
        // rounding would give 30.
        QTest::newRow("minutes cut, not rounded") << "2024-04-01T07:00:00.500" << "2024-04-01T07:30:00" << ""
                                                  << "電話 07:30 まで あと29分";
        QTest::newRow("whole hours") << "2024-04-01T05:30:00" << "2024-04-01T07:30:00" << ""
                                     << "電話 07:30 まで あと2時間";
        QTest::newRow("under a minute") << "2024-04-01T07:29:01" << "2024-04-01T07:30:00" << ""
                                        << "電話 07:30 まで あと1分足らず";
        // The due time is 0.2 s past, so the difference is negative; it is said like the last
        // minute before it.
        QTest::newRow("due now, not yet fired") << "2024-04-01T07:30:00.200" << "2024-04-01T07:30:00" << ""
                                                << "電話 07:30 まで あと1分足らず";
        // 16 h to midnight and 7.5 h after it: the dates have to count, not just the times of day.
        QTest::newRow("tomorrow") << "2024-04-01T08:00:00" << "2024-04-02T07:30:00" << ""
                                  << "電話 07:30 まで あと23時間30分";
        QTest::newRow("with the message") << "2024-04-01T06:00:00" << "2024-04-01T07:30:00" << "資料を持っていく"
                                          << "電話 07:30 まで あと1時間30分 資料を持っていく";
        // An empty text makes an invalid QDateTime, and without a due time nothing is said, not
        // even the message.
        QTest::newRow("nothing armed") << "2024-04-01T06:00:00" << "" << "資料を持っていく" << "";
    }

    void comingBackSaysTheTimeLeft()
    {
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(QString, message);
        QFETCH(QString, spoken);
        // Qt::ISODateWithMs reads the .500 and .200 of the rows above and also takes texts without
        // a fraction.
        QCOMPARE(ComingBackSpeech(QStringLiteral("電話 07:30"), QDateTime::fromString(now, Qt::ISODateWithMs),
                                  QDateTime::fromString(due, Qt::ISODateWithMs), message),
                 spoken);
    }

    void warningAndAlarmReadWhole()
    {
        QCOMPARE(WarningSpeech(QStringLiteral("電話"), QStringLiteral("00:30:00"), QStringLiteral("そろそろ時間だね．大丈夫？")),
                 QStringLiteral("「電話」まで、あと30分ですよ． そろそろ時間だね．大丈夫？"));
        // Without a message the sentence ends at its full stop, with no blank after it.
        QCOMPARE(WarningSpeech(QStringLiteral("電話"), QStringLiteral("01:30:00"), QString()),
                 QStringLiteral("「電話」まで、あと1時間30分ですよ．"));
        QCOMPARE(AlarmPanelSpeech(QStringLiteral("時間ですよ～"), QStringLiteral("予定 AM 07:30"), QStringLiteral("会議"),
                                  QStringLiteral("資料を持っていく")),
                 QStringLiteral("時間ですよ～ 予定 AM 07:30 会議 資料を持っていく"));
        QCOMPARE(AlarmPanelSpeech(QStringLiteral("もう待たない！"), QStringLiteral("予定 AM 07:30"), QStringLiteral("会議"),
                                  QString()),
                 QStringLiteral("もう待たない！ 予定 AM 07:30 会議"));
        // The last argument may be left out, as in the two calls above; when given, it is said
        // last.
        QCOMPARE(AlarmPanelSpeech(QStringLiteral("もう待たない！"), QStringLiteral("予定 AM 07:30"), QStringLiteral("会議"),
                                  QStringLiteral("資料を持っていく"), QStringLiteral("次は 07:33")),
                 QStringLiteral("もう待たない！ 予定 AM 07:30 会議 資料を持っていく 次は 07:33"));
    }
};

QTEST_APPLESS_MAIN(TestSpokenTexts)

#include "tst_spokentexts.moc"
