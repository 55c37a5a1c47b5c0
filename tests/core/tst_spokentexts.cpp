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
        QTest::newRow("hours and minutes") << "02:05:59" << "2時間5分";
        QTest::newRow("under a minute") << "00:00:42" << "1分足らず";
        QTest::newRow("not a time") << "x" << "x";
    }

    void timeLeftIsASpan()
    {
        QFETCH(QString, remaining);
        QFETCH(QString, spoken);
        QCOMPARE(RemainingSpeech(remaining), spoken);
    }

    void warningAndAlarmReadWhole()
    {
        QCOMPARE(WarningSpeech(QStringLiteral("電話"), QStringLiteral("00:30:00"), QStringLiteral("そろそろ時間だね．大丈夫？")),
                 QStringLiteral("「電話」まで、あと30分ですよ． そろそろ時間だね．大丈夫？"));
        QCOMPARE(WarningSpeech(QStringLiteral("電話"), QStringLiteral("01:30:00"), QString()),
                 QStringLiteral("「電話」まで、あと1時間30分ですよ．"));
        QCOMPARE(AlarmPanelSpeech(QStringLiteral("時間ですよ～"), QStringLiteral("予定 AM 07:30"), QStringLiteral("会議"),
                                  QStringLiteral("資料を持っていく")),
                 QStringLiteral("時間ですよ～ 予定 AM 07:30 会議 資料を持っていく"));
        QCOMPARE(AlarmPanelSpeech(QStringLiteral("もう待たない！"), QStringLiteral("予定 AM 07:30"), QStringLiteral("会議"),
                                  QString()),
                 QStringLiteral("もう待たない！ 予定 AM 07:30 会議"));
    }
};

QTEST_APPLESS_MAIN(TestSpokenTexts)

#include "tst_spokentexts.moc"
