/*
 * Feeds program arguments, a fixed clock and settings to the main window, then checks which
 * buttons are down, what the panels and titles say and whether an alarm is armed. A test usually
 * goes through startWith(), which puts all inputs in place before createForm(), because the window
 * takes them in while it is being created. The results are then read back from the form, from
 * state() and from m_application. The fixture is reset before each test and the form destroyed
 * after it, so no choice carries over.
 */
#include "../support/MainFormFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The command line applied to the window at start-up.
class TestCommandLineWindow : public MainFormFixture {
    Q_OBJECT

    QToolButton* button(const QString& name) const { return control<QToolButton>(name); }
    QString text(const char* name) const { return control<QLabel>(QLatin1String(name))->text(); }
    static QColor textColor(const QToolButton* b) { return b->palette().color(QPalette::ButtonText); }

    // Collects every checked tool button in the window, without filtering by name, so an
    // unexpected extra button fails the comparison too. Sorting removes any dependence on the
    // order of the object tree; digits sort before letters, hence SpeedButton8, SpeedButtonD3,
    // SpeedButtonM7.
    QStringList downButtons() const
    {
        QStringList down;
        for (QToolButton* b : m_form->findChildren<QToolButton*>()) {
            if (b->isChecked())
                down << b->objectName();
        }
        down.sort();
        return down;
    }

    // createForm() has to stay last: arguments, clock or settings changed after it would miss the
    // start-up being tested. The default settings select taskbar mode; pass TONLY=0 for the other
    // one.
    void startWith(const QStringList& arguments, QTime now, const QByteArray& settings = "[TAPBELL]\nTONLY=1\n")
    {
        m_application.ProgramArguments = arguments;
        m_clock.time = now;
        writeSettings(settings);
        createForm();
    }

private Q_SLOTS:
    void init() { resetFixture(); }
    void cleanup() { m_form.reset(); }

    void clockTimeStartsTheAlarm()
    {
        startWith({"0730c", "電話"}, QTime(7, 29, 59));
        QCOMPARE(downButtons(), (QStringList{"SpeedButton8", "SpeedButtonD3", "SpeedButtonM7"}));
        QCOMPARE(textColor(button("SpeedButton8")), QColor(Qt::blue));
        QCOMPARE(textColor(button("SpeedButtonM7")), QColor(Qt::blue));
        QCOMPARE(text("PlanTimePanel1"), QStringLiteral("AM 07:30"));
        QCOMPARE(text("PlanTimePanel2"), QStringLiteral("07:30"));
        QVERIFY(state().AlarmArmed);
        // In taskbar mode the window is first shown when restored or when the alarm fires.
        QVERIFY(!m_application.ShowMainWindowAtStart);
        QCOMPARE(m_application.title(), QStringLiteral("電話 07:30"));
        QVERIFY(!text("CaptionLabel").isEmpty());
    }

    // Started before the minute, applied after it by a slow start (a big
    // settings file): the alarm is still set and started.
    void slowStartKeepsTheAlarm()
    {
        // The start time lies 15 seconds before 07:30 and the clock 4 seconds after it. Compare
        // pastClockTimeEndsTheProgram(), where no earlier start is given and half a second past
        // the minute is already too late.
        m_startedAt = QTime(7, 29, 45);
        startWith({"0730c", "電話"}, QTime(7, 30, 4));
        QVERIFY(state().AlarmArmed);
        QCOMPARE(state().AlarmHour, QStringLiteral("07"));
        QCOMPARE(state().AlarmMinute, QStringLiteral("30"));
    }

    void pastClockTimeEndsTheProgram()
    {
        startWith({"0730c", "電話"}, QTime(7, 30, 0, 500));
        QVERIFY(downButtons().isEmpty());
        QVERIFY(!state().AlarmArmed);
        QVERIFY(!m_form->findChild<QWidget*>(QStringLiteral("AlarmPanel")));  // nothing armed, nothing made for it
        QCOMPARE(m_application.run(), 0);  // at once, without showing the window
        QVERIFY(!m_form->isVisible());
    }

    void upperCaseChoosesWithoutStarting()
    {
        startWith({"0730C", "電話"}, QTime(7, 0));
        QCOMPARE(downButtons(), (QStringList{"SpeedButton8", "SpeedButtonD3", "SpeedButtonM7"}));
        QVERIFY(control("StartButton")->isEnabled());
        QVERIFY(control("ClearSpeedButton")->isEnabled());
        QVERIFY(!state().AlarmArmed);
        QVERIFY(m_application.ShowMainWindowAtStart);
    }

    void incompleteAlarmIsNotStarted()
    {
        startWith({"0732c"}, QTime(7, 0));
        QCOMPARE(downButtons(), QStringList{"SpeedButton8"});
        QCOMPARE(text("PlanTimePanel1"), QStringLiteral("AM 07:??"));
        QCOMPARE(text("PlanTimePanel2"), QStringLiteral("07:??"));
        QVERIFY(!control("StartButton")->isEnabled());
        QVERIFY(!state().AlarmArmed);
    }

    void badTimeIsReportedAndTheRestUsed()
    {
        SeenBox seen;
        // The answer must be arranged before startWith(), since the box opens while the form is
        // still being created.
        answerNextBox(seen, QStringLiteral("Escape"));
        startWith({"9900a", "食事"}, QTime(7, 0));
        QVERIFY(seen.opened);
        QCOMPARE(seen.text, QStringLiteral("加算時間を指定したパラメータ 9900 は不適当な値です"));
        QVERIFY(!seen.mainWindowVisible);
        QCOMPARE(downButtons(), (QStringList{"SpeedButtonD4", "SpeedButtonM1"}));
        QVERIFY(!state().AlarmArmed);
    }

    void timeFromNowOutsideTaskbarMode()
    {
        // 10:07:45 plus 30 minutes is 10:37:45, yet the alarm is expected at 10:35, the multiple
        // of five minutes below it.
        startWith({"0030a", "食事"}, QTime(10, 7, 45), "[TAPBELL]\nTONLY=0\n");
        QCOMPARE(state().AlarmHour, QStringLiteral("10"));
        QCOMPARE(state().AlarmMinute, QStringLiteral("35"));
        QVERIFY(state().AlarmArmed);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("食事 10:35"));
        QVERIFY(m_application.ShowMainWindowAtStart);
    }

    void messageShowsInTheBannerAsPlainText()
    {
        startWith({"", "", "<b>x</b>"}, QTime(7, 0));
        auto* panel = control<QLabel>("MsgPanel");
        QVERIFY(!panel->isHidden());
        // The banner puts one space before the message, which is also why hostileArguments()
        // expects huge.size() + 1.
        QCOMPARE(panel->text(), QStringLiteral(" <b>x</b>"));
        QCOMPARE(panel->textFormat(), Qt::PlainText);
    }

    // Whatever arrives from outside: no crash, and what is usable is used.
    void hostileArguments()
    {
        const QString huge(1 << 20, QLatin1Char('x'));
        // The first argument has control characters after a usable hour, so only the hour button
        // goes down. The second is not valid UTF-8: two stray bytes, then a three-byte sequence
        // cut short. The third is a message of 1,048,576 characters, and the fourth is one more
        // than the other tests pass.
        startWith({QStringLiteral("07\x01\n\x7f"), QString::fromUtf8("\xff\xfe\xe9\x9b"), huge, QStringLiteral("extra")},
                  QTime(7, 0));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(downButtons(), QStringList{"SpeedButton8"});
        QCOMPARE(control<QLabel>("MsgPanel")->text().size(), huge.size() + 1);
        QVERIFY(!control("MsgPanel")->isHidden());
    }

    void firstRunIgnoresTheCommandLine()
    {
        // Sets the inputs by hand instead of calling startWith(), because that would write
        // settings and this would no longer be a first run.
        m_application.ProgramArguments = {"0730c", "電話", "会議室へ"};
        m_clock.time = QTime(7, 0);
        SeenBox seen;
        answerNextBox(seen, QStringLiteral("Escape"));
        createForm();
        QVERIFY(seen.opened);
        QVERIFY(downButtons().isEmpty());
        QVERIFY(control("MsgPanel")->isHidden());
    }
};

// Written out instead of using QTEST_MAIN because the tests need an Application object with its
// title set. It is declared before the test object, so it outlives it. The exit code is 0 only if
// no test failed.
int main(int argc, char** argv)
{
    Application application(argc, argv);
    application.setTitle(QStringLiteral("Tapbell"));
    TestCommandLineWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandlinewindow.moc"
