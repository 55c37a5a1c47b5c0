/*
 * Clicks the hour, minute and activity buttons of a shown form and follows each choice into the
 * alarm state, the two plan panels, and the Start and Clear buttons. The helpers turn a button's
 * number into its widget, and pick() sends a real mouse click, so the checked state and the
 * handlers run as they do for a user. A choice lives in the state, not in the button: releasing a
 * button leaves the choice in place, and Clear takes it away. The fixture's clock stands in for
 * the time of day wherever the result depends on it.
 */
#include "../support/MainFormFixture.h"
#include "../support/SoundFixtures.h"
#include "MediaPlayer.h"
#include "Ringer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// Choosing the hour, minute and activity with the picker buttons; Start and Clear.
class TestPickers : public MainFormFixture {
    Q_OBJECT

    QToolButton* hourButton(int n) const { return control<QToolButton>(QStringLiteral("SpeedButton%1").arg(n)); }
    // Minute buttons go in steps of five from zero: button n stands for (n - 1) × 5, so 7 is
    // minute 30 and 10 is minute 45.
    QToolButton* minuteButton(int n) const { return control<QToolButton>(QStringLiteral("SpeedButtonM%1").arg(n)); }
    // The activity is kept in the state as the button's own number, written as text: button 3
    // gives "3".
    QToolButton* activityButton(int n) const { return control<QToolButton>(QStringLiteral("SpeedButtonD%1").arg(n)); }
    // The twelve-hour form, "AM 07:30"; plan24() reads the same plan as "07:30".
    QString plan12() const { return control<QLabel>(QStringLiteral("PlanTimePanel1"))->text(); }
    QString plan24() const { return control<QLabel>(QStringLiteral("PlanTimePanel2"))->text(); }
    QColor planColor() const { return control(QStringLiteral("PlanTimePanel2"))->palette().color(QPalette::WindowText); }
    // The colour tells which button is down: blue for that one, black for the rest.
    static QColor textColor(const QToolButton* button) { return button->palette().color(QPalette::ButtonText); }

    void pick(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Hour 7, minute 30, the phone call.
    void pickPhoneCallAtHalfPastSeven()
    {
        // Button numbers start at 1 and hours at 0, so button 8 is hour 7.
        pick(hourButton(8));
        pick(minuteButton(7));
        pick(activityButton(3));
    }

private Q_SLOTS:
    // These tests begin with a shown form that has a settings file, so no greeting gets in the way
    // of the clicks.
    void init() { resetFixture(); createShownForm(); }
    void cleanup() { m_form.reset(); }

    // The rows stand at the turns of the clock: the first hour, noon, the first hour whose caption
    // repeats an earlier one, and the last.
    void hourButtonWritesHourAndLabel_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 1 << "00" << "AM 00";
        QTest::newRow("12") << 13 << "12" << "PM 12";
        QTest::newRow("second 1") << 14 << "13" << "PM 01";
        QTest::newRow("last 11") << 24 << "23" << "PM 11";
    }

    void hourButtonWritesHourAndLabel()
    {
        QFETCH(int, button);
        QFETCH(QString, hour);
        QFETCH(QString, label);
        pick(hourButton(button));
        QCOMPARE(state().AlarmHour, hour);
        QCOMPARE(state().AlarmHourLabel, label);
        QCOMPARE(plan12(), label + QStringLiteral(":??"));
        QCOMPARE(plan24(), hour + QStringLiteral(":??"));
        for (int n = 1; n <= 24; ++n)
            QCOMPARE(textColor(hourButton(n)), n == button ? QColor(Qt::blue) : QColor(Qt::black));
        // One choice is enough to enable Clear, while Start waits for all three.
        QVERIFY(control(QStringLiteral("ClearSpeedButton"))->isEnabled());
        QVERIFY(!control(QStringLiteral("StartButton"))->isEnabled());
    }

    void minuteFirstShowsUnsetHour()
    {
        // Taken before the pick: with the hour still missing there is no time to compare with the
        // clock, so the colour has to stay what it was.
        const QColor before = planColor();
        pick(minuteButton(7));
        QCOMPARE(state().AlarmMinute, QStringLiteral("30"));
        QCOMPARE(plan12(), QStringLiteral("??:30"));
        QCOMPARE(plan24(), QStringLiteral("??:30"));
        QCOMPARE(planColor(), before);
        QCOMPARE(textColor(minuteButton(7)), QColor(Qt::blue));
        QVERIFY(control(QStringLiteral("ClearSpeedButton"))->isEnabled());
        QVERIFY(!control(QStringLiteral("StartButton"))->isEnabled());
    }

    void startIsEnabledOnlyWhenAllThreeAreChosen()
    {
        pick(hourButton(8));
        pick(minuteButton(7));
        // Hour and minute already make a complete time in the panel, but without an activity there
        // is nothing to start.
        QVERIFY(!control(QStringLiteral("StartButton"))->isEnabled());
        QCOMPARE(plan24(), QStringLiteral("07:30"));
        pick(activityButton(3));
        QCOMPARE(state().AlarmActivity, QStringLiteral("3"));
        QVERIFY(control(QStringLiteral("StartButton"))->isEnabled());
        QCOMPARE(plan24(), QStringLiteral("07:30"));
    }

    void atMostOneButtonOfARowIsDown()
    {
        pick(hourButton(8));
        // Choosing another button of the row releases the one that was down, and the state takes
        // the new hour: button 10 is "09".
        pick(hourButton(10));
        QVERIFY(!hourButton(8)->isChecked());
        QVERIFY(hourButton(10)->isChecked());
        QCOMPARE(state().AlarmHour, QStringLiteral("09"));
        pick(activityButton(2));
        pick(activityButton(5));
        QVERIFY(!activityButton(2)->isChecked());
        QCOMPARE(state().AlarmActivity, QStringLiteral("5"));
    }

    void releasingTheDownButtonKeepsTheValue()
    {
        pickPhoneCallAtHalfPastSeven();
        // A second click on the button that is down releases it. The row then has no button down
        // and no blue caption, yet the hour stays chosen and Start stays enabled.
        pick(hourButton(8));
        for (int n = 1; n <= 24; ++n) {
            QVERIFY(!hourButton(n)->isChecked());
            QCOMPARE(textColor(hourButton(n)), QColor(Qt::black));
        }
        QCOMPARE(state().AlarmHour, QStringLiteral("07"));
        QCOMPARE(state().AlarmHourLabel, QStringLiteral("AM 07"));
        QCOMPARE(plan24(), QStringLiteral("07:30"));
        QVERIFY(control(QStringLiteral("StartButton"))->isEnabled());

        // The activity stays chosen too, but no voice speaks for a button that is up.
        QCOMPARE(m_alarm.voiceFileName(), QStringLiteral("Voice3.WAV"));
        pick(control<QToolButton>(QStringLiteral("SpeedButtonD3")));
        QCOMPARE(state().AlarmActivity, QStringLiteral("3"));
        // The voice's file name depends on the button being down: Voice3.WAV before the release,
        // an empty name after it, although the activity is still "3".
        QCOMPARE(m_alarm.voiceFileName(), QString());
        QVERIFY(control(QStringLiteral("StartButton"))->isEnabled());
    }

    void aPressReleasedOutsideChangesNothing()
    {
        QToolButton* button = hourButton(8);
        QTest::mousePress(button, Qt::LeftButton);
        // The point counts from the button's corner, so (-30, -30) lies outside it. A press let go
        // there is no click, and neither the button nor the state may change.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-30, -30));
        QVERIFY(!button->isChecked());
        QCOMPARE(state().AlarmHour, UnsetMarker);
        QVERIFY(!control(QStringLiteral("ClearSpeedButton"))->isEnabled());
    }

    // The first two rows lie one millisecond apart on either side of 7:30:00.000, so the colour
    // must turn exactly at the start of the minute.
    void planColorTellsWhetherTheTimeHasCome_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QColor>("color");
        QTest::newRow("a moment before") << QTime(7, 29, 59, 999) << QColor(0x00, 0xFF, 0xFF);
        QTest::newRow("the minute itself") << QTime(7, 30, 0, 0) << QColor(0xFF, 0xFF, 0x00);
        QTest::newRow("later") << QTime(21, 0) << QColor(0xFF, 0xFF, 0x00);
    }

    void planColorTellsWhetherTheTimeHasCome()
    {
        QFETCH(QTime, now);
        QFETCH(QColor, color);
        // The clock is set before the picks because the colour is settled as the time is completed
        // by them.
        m_clock.time = now;
        pick(hourButton(8));
        pick(minuteButton(7));
        QCOMPARE(planColor(), color);
        QCOMPARE(control(QStringLiteral("PlanTimePanel1"))->palette().color(QPalette::WindowText), color);
    }

    void startInTaskbarOnlyMode()
    {
        // Set here outright so that the test does not lean on the default. In this mode the
        // alarm's text becomes the application's title, and the window bears it only while it is
        // minimized.
        m_alarm.setTaskbarOnly(true);
        pickPhoneCallAtHalfPastSeven();
        click(QStringLiteral("StartButton"));
        QVERIFY(state().AlarmArmed);
        QCOMPARE(m_application.title(), QStringLiteral("電話 07:30"));
        QVERIFY(!m_application.ShowMainWindowAtStart);
        // The window system may report the minimizing some time after the click, so the check is
        // repeated until it holds or times out.
        QTRY_VERIFY(m_form->isMinimized());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));

        m_form->setWindowState(Qt::WindowNoState);  // restored from the taskbar
        QTRY_VERIFY(!m_form->isMinimized());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Tapbell"));
        QVERIFY(m_form->isVisible());
    }

    void startInWindowMode()
    {
        // The other way round from taskbar-only mode: the window takes the alarm's text and the
        // application keeps its own title.
        m_alarm.setTaskbarOnly(false);
        pickPhoneCallAtHalfPastSeven();
        click(QStringLiteral("StartButton"));
        QVERIFY(state().AlarmArmed);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        QCOMPARE(m_application.title(), QStringLiteral("Tapbell"));
        QTRY_VERIFY(m_form->isMinimized());
    }

    void clearThrowsTheChoiceAway()
    {
        // A real wave file gives the player something to open, so that there is a sound for Clear
        // to stop.
        QVERIFY(fixtures::writeFile(programDirectory() + QStringLiteral("Voice3.WAV"), fixtures::waveTone(3.0)));
        // The interval list belongs to the strip, which is built when it is first uncovered.
        openSettingsStrip();
        auto* intervalList = control<QComboBox>(QStringLiteral("AlingComboBox"));
        intervalList->setCurrentIndex(2);  // the saved default: every 60 minutes
        // The current alarm moves to interval 0 while the default stays 2. Only because the two
        // differ can the checks below see that Clear goes back to the default.
        click(QStringLiteral("Int1RadioButton"));
        QCOMPARE(state().IntervalMode, 0);
        pickPhoneCallAtHalfPastSeven();
        m_alarm.setSoundMode(2);
        // The ringer is started directly instead of letting the clock reach the alarm's time.
        control<Ringer>(QStringLiteral("Ringer"))->StartAlarmSound(m_alarm.sound(programDirectory() + QStringLiteral("Voice3.WAV")),
                                                                  state().BeepCount);
        auto* player = control<MediaPlayer>(QStringLiteral("MediaPlayer1"));
        QTRY_VERIFY(player->isOpen());

        click(QStringLiteral("ClearSpeedButton"));

        QCOMPARE(state().AlarmHour, UnsetMarker);
        QCOMPARE(state().AlarmMinute, UnsetMarker);
        QCOMPARE(state().AlarmActivity, UnsetMarker);
        QCOMPARE(state().AlarmHourLabel, QStringLiteral("AM 07"));
        QVERIFY(!state().AlarmArmed);
        QVERIFY(!control(QStringLiteral("StartButton"))->isEnabled());
        QVERIFY(!control(QStringLiteral("ClearSpeedButton"))->isEnabled());
        QCOMPARE(plan12(), QString());
        QCOMPARE(plan24(), QString());
        // Clear also stops a sound that is already playing.
        QVERIFY(!player->isOpen());
        QCOMPARE(checkedIntervalButton(), 2);
        QCOMPARE(state().IntervalMode, 2);
        QVERIFY(!hourButton(8)->isChecked() && !minuteButton(7)->isChecked() && !activityButton(3)->isChecked());
        QCOMPARE(textColor(hourButton(8)), QColor(Qt::black));
        QCOMPARE(textColor(minuteButton(7)), QColor(Qt::black));

        pick(minuteButton(10));
        QCOMPARE(plan12(), QStringLiteral("AM 07:45"));
        QCOMPARE(plan24(), QStringLiteral("??:45"));
    }

    void clearAfterStartKeepsTheAlarmText()
    {
        m_alarm.setTaskbarOnly(false);
        pickPhoneCallAtHalfPastSeven();
        click(QStringLiteral("StartButton"));
        // Start has minimized the window; it is restored before Clear is clicked in it. Clear
        // disarms the alarm but does not touch the window's title.
        m_form->setWindowState(Qt::WindowNoState);
        click(QStringLiteral("ClearSpeedButton"));
        QVERIFY(!state().AlarmArmed);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
    }
};

int main(int argc, char** argv)
{
    // Declared before the test object and so destroyed after it: the fixture's widgets are gone
    // before the application is.
    Application application(argc, argv);
    TestPickers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pickers.moc"
