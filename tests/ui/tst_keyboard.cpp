#include "../support/MainFormFixture.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>

// The main window worked by keys alone: each row of pickers is one stop of
// the Tab chain, the arrows move along it and Space chooses; the command
// buttons are on the chain; a click still takes no focus.
class TestKeyboard : public MainFormFixture {
    Q_OBJECT

    static QString focused()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }

    // Where Tab (or Shift+Tab) stops, from the focus on, once round the window.
    static QStringList tabCycle(Qt::Key key)
    {
        QStringList stops{focused()};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            if (focused() == stops.constFirst())
                return stops;
            stops << focused();
        }
        return stops << QStringLiteral("<no way round>");
    }

    void createActiveForm(const QByteArray& settings = "")
    {
        createShownForm(settings);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    QToolButton* button(const QString& name) const { return control<QToolButton>(name); }
    QString plan24() const { return control<QLabel>(QStringLiteral("PlanTimePanel2"))->text(); }

private Q_SLOTS:
    void init() { resetFixture(); }
    void cleanup() { m_form.reset(); }

    void tabStopsOnceAtEachRowAndAtEveryCommand_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("at rest") << "" << QStringList{
            "SpeedButton1", "SpeedButtonM1", "SpeedButtonD1", "SetUpSpeedButton", "CloseSpeedButton", "Int1RadioButton",
            "MarkImage"};
        // A row is entered on its chosen button; the banner no longer covers the strip.
        QTest::newRow("chosen, settings open") << "chosen" << QStringList{
            "SpeedButton8", "SpeedButtonM7", "SpeedButtonD3", "StartButton", "ClearSpeedButton", "SetUpSpeedButton",
            "CloseSpeedButton", "BeepTrackBar", "WaitComboBox", "SoundComboBox", "DispCheckBox", "WaveSpeedButton",
            "WaveEdit", "MidiSpeedButton", "MidiEdit", "AlingComboBox", "RegSpeedButton", "CansSpeedButton",
            "Int1RadioButton", "MarkImage"};
        // Everything else lies under the alarm panel; its pictures are pressed by keys too.
        QTest::newRow("alarm shown") << "fired" << QStringList{"AlarmLabel", "OkButton", "MoreButton", "DoImage", "Panel1"};
    }

    // The order among the controls that took the focus before is kept:
    // the pickers and the command buttons come first.
    void tabStopsOnceAtEachRowAndAtEveryCommand()
    {
        QFETCH(QString, setUp);
        QFETCH(QStringList, stops);
        createActiveForm();
        if (setUp == QLatin1String("chosen")) {
            for (const char* name : {"SpeedButton8", "SpeedButtonM7", "SpeedButtonD3"})
                click(QLatin1String(name));
            openSettingsStrip();
        } else if (setUp == QLatin1String("fired")) {
            armAnAlarm();
            m_form->showNormal();
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            m_clock.advanceTo(QTime(7, 30));
            m_alarmTimer.tick();
            QVERIFY(alarmPanelShown());
            lookAtIt();  // the alarm's buttons take keys after its first second
        }
        control(stops.constFirst())->setFocus(Qt::TabFocusReason);
        QCOMPARE(tabCycle(Qt::Key_Tab), stops);
        QStringList backwards = stops;
        std::reverse(backwards.begin() + 1, backwards.end());
        QCOMPARE(tabCycle(Qt::Key_Backtab), backwards);
    }

    // A message cut at the banner's edge is a stop of Tab, last, that shows
    // its whole text while it has the focus, where keys do nothing; one that
    // fits is no stop, and a click gives neither the focus.
    void aCutBannerIsReadWholeByTab_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("会議室へ") << false;
        QTest::newRow("cut") << QStringLiteral("資料を持っていく、それから鍵も。").repeated(8) << true;
        QTest::newRow("cut, one long word") << QStringLiteral("/home/someone/").repeated(12) << true;
    }

    void aCutBannerIsReadWholeByTab()
    {
        QFETCH(QString, message);
        QFETCH(bool, cut);
        const QByteArray settings = "[TAPBELL]\nALARM=0\nBEEPS=3\nTWAIT=3\n";
        m_application.ProgramArguments = {QString(), QString(), message};
        createActiveForm(settings);
        auto* banner = control<QLabel>(QStringLiteral("MsgPanel"));
        QTest::mouseClick(banner, Qt::LeftButton);
        QCOMPARE(focused(), QStringLiteral("SpeedButton1"));

        control(QStringLiteral("MarkImage"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), cut ? QStringLiteral("MsgPanel") : QStringLiteral("SpeedButton1"));
        auto* whole = m_form->findChild<QWidget*>(QStringLiteral("MsgPanelWholeText"));
        QCOMPARE(whole != nullptr, cut);
        if (!cut)
            return;
        QVERIFY(whole->isVisible());
        // Wrapped, a word too long for a line too, every line of it inside
        // the window, from the banner's left edge.
        QVERIFY(whole->height() >= whole->heightForWidth(whole->width()));
        QVERIFY(m_form->rect().contains(whole->geometry()));
        QCOMPARE(whole->x(), banner->mapTo(m_form.get(), QPoint(0, 0)).x());
        QVERIFY(whole->height() > banner->height());

        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_A, Qt::Key_Down})
            press(key);
        QCOMPARE(focused(), QStringLiteral("MsgPanel"));
        QCOMPARE(state().AlarmHour, UnsetMarker);
        QVERIFY(!state().AlarmArmed);
        QVERIFY(m_form->isVisible());
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settings);

        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("SpeedButton1"));
        QVERIFY(whole->isHidden());
        press(Qt::Key_Backtab);
        QVERIFY(whole->isVisible());
    }

    // The first focus is the hour row, on its first button.
    void theHoursHaveTheFirstFocus()
    {
        createActiveForm();
        QCOMPARE(focused(), QStringLiteral("SpeedButton1"));
    }

    // The arrows move without choosing and stop at the row's ends; Space
    // chooses as a click does, and on the chosen button puts it up again,
    // which keeps the hour as a click does.
    void arrowsMoveAlongTheRowAndSpaceChooses()
    {
        createActiveForm();
        for (int i = 0; i < 7; ++i)
            press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("SpeedButton8"));
        QCOMPARE(state().AlarmHour, UnsetMarker);
        press(Qt::Key_End);
        QCOMPARE(focused(), QStringLiteral("SpeedButton24"));
        press(Qt::Key_Right);
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("SpeedButton24"));
        press(Qt::Key_Home);
        press(Qt::Key_Left);
        press(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("SpeedButton1"));
        for (int i = 0; i < 7; ++i)
            press(Qt::Key_Down);

        press(Qt::Key_Space);
        QVERIFY(button(QStringLiteral("SpeedButton8"))->isChecked());
        QCOMPARE(state().AlarmHour, QStringLiteral("07"));
        QCOMPARE(plan24(), QStringLiteral("07:??"));
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        QVERIFY(!button(QStringLiteral("SpeedButton8"))->isChecked());
        QCOMPARE(state().AlarmHour, QStringLiteral("08"));
        press(Qt::Key_Space);
        QVERIFY(!button(QStringLiteral("SpeedButton9"))->isChecked());
        QCOMPARE(state().AlarmHour, QStringLiteral("08"));
        QCOMPARE(plan24(), QStringLiteral("08:??"));
    }

    // Tab comes back to the chosen button, however it was chosen, or with
    // none chosen to the one last visited.
    void theRowIsEnteredWhereItsChoiceIs()
    {
        createActiveForm();
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("SpeedButtonM1"));
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("SpeedButton3"));

        click(QStringLiteral("SpeedButton20"));
        press(Qt::Key_Tab);
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("SpeedButton20"));

        // The command line chooses too.
        m_form.reset();
        resetFixture();
        m_application.ProgramArguments = {QStringLiteral("0745x"), QStringLiteral("食事")};
        createActiveForm();
        control(QStringLiteral("StartButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("SpeedButtonD4"));
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("SpeedButtonM10"));
    }

    // A mouse user sees no focus move: a click on a picker or on a command
    // button leaves the focus where it was.
    void aClickTakesNoFocus()
    {
        createActiveForm();
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("SpeedButtonM1"));
        for (const char* name : {"SpeedButton8", "SpeedButtonD3", "ClearSpeedButton", "SetUpSpeedButton", "RegSpeedButton"})
            click(QLatin1String(name));
        QCOMPARE(focused(), QStringLiteral("SpeedButtonM1"));
        QVERIFY(!control(QStringLiteral("InitPanel"))->isHidden());  // the clicks did their work
    }

    void returnAndSpacePressTheCommandButtons()
    {
        createActiveForm();
        control(QStringLiteral("SetUpSpeedButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QVERIFY(control(QStringLiteral("InitPanel"))->isHidden());
        control(QStringLiteral("RegSpeedButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!control(QStringLiteral("InitPanel"))->isHidden());
        QVERIFY(settingsBytes().contains("TWAIT="));
        control(QStringLiteral("CloseSpeedButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_VERIFY(!m_form->isVisible());
    }

    // Keys pressed where nothing takes them: nothing changes, the focus
    // stays in the window, the settings file stays as it was.
    void keysThatLeadNowhereDoNothing()
    {
        const QByteArray settings = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=10\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n";
        createActiveForm(settings);
        const Qt::Key idle[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_A,
                                Qt::Key_F1, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Backspace};
        for (const char* stop : {"SpeedButton1", "SpeedButtonM1", "SpeedButtonD1"}) {
            control(QLatin1String(stop))->setFocus(Qt::TabFocusReason);
            for (Qt::Key key : idle)
                press(key);
            for (int i = 0; i < 30; ++i)
                press(Qt::Key_Left);
            QCOMPARE(focused(), QLatin1String(stop));
            press(Qt::Key_End);
            for (int i = 0; i < 30; ++i)
                press(Qt::Key_Right);
        }
        QCOMPARE(focused(), QStringLiteral("SpeedButtonD8"));
        QVERIFY(m_form->isVisible());
        QCOMPARE(state().AlarmHour, UnsetMarker);
        QCOMPARE(state().AlarmMinute, UnsetMarker);
        QCOMPARE(state().AlarmActivity, UnsetMarker);
        QCOMPARE(m_beeper.beeps, 0);
        QCOMPARE(settingsBytes(), settings);
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    TestKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
