/*
 * Checks the texts made for the hour and minute buttons, the banner, the alarm line and the notice
 * body. All of them are plain functions from values to strings, so each test compares a result
 * with a fixed text.
 */
#include "AlarmTexts.h"

#include <QTest>

class TestAlarmTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hourButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("label");
        // Buttons count from 1, so the hour is one less than the button. The label starts at AM
        // 00, but noon is PM 12 and 13 becomes PM 01.
        QTest::newRow("0") << 1 << "00" << "AM 00";
        QTest::newRow("9") << 10 << "09" << "AM 09";
        QTest::newRow("11") << 12 << "11" << "AM 11";
        QTest::newRow("12") << 13 << "12" << "PM 12";
        QTest::newRow("second 1") << 14 << "13" << "PM 01";
        QTest::newRow("last 11") << 24 << "23" << "PM 11";
    }

    void hourButtons()
    {
        QFETCH(int, button);
        QTEST(HourOfButton(button), "hour");
        QTEST(HourLabelOfButton(button), "label");
    }

    void minuteButtons()
    {
        QCOMPARE(MinuteOfButton(1), QStringLiteral("00"));
        // Each button is a step of five minutes: button 12 gives (12 - 1) * 5 = 55.
        QCOMPARE(MinuteOfButton(2), QStringLiteral("05"));
        QCOMPARE(MinuteOfButton(12), QStringLiteral("55"));
    }

    void bannerTextHasOneBlankInFront() { QCOMPARE(BannerText(QStringLiteral("会議室へ")), QStringLiteral(" 会議室へ")); }

    void alarmText() { QCOMPARE(AlarmText(QStringLiteral("電話"), QStringLiteral("07"), QStringLiteral("30")), QStringLiteral("電話 07:30")); }

    // A notice's body for a server that reads markup shows the message as typed.
    void markupEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("tags and an ampersand") << QStringLiteral("<b>x</b> & <会議室>")
                                               << QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;会議室&gt;");
        // What looks like an entity is escaped too, so it shows as typed. An & must be replaced
        // before < and >, or the & of a new &lt; would be escaped again.
        QTest::newRow("an entity typed") << QStringLiteral("&amp; &#x41;") << QStringLiteral("&amp;amp; &amp;#x41;");
        // Quotes stay as they are.
        QTest::newRow("a link") << QStringLiteral("<a href=\"http://x\">y</a>")
                                << QStringLiteral("&lt;a href=\"http://x\"&gt;y&lt;/a&gt;");
        QTest::newRow("plain text with a line break") << QStringLiteral("電話 07:30\n会議室へ")
                                                     << QStringLiteral("電話 07:30\n会議室へ");
    }

    void markupEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(MarkupEscaped(text), escaped);
    }
};

QTEST_GUILESS_MAIN(TestAlarmTexts)
#include "tst_alarmtexts.moc"
