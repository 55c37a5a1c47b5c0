#include "../support/MainFormFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

// What a screen reader or other assistive tool reads from the main window,
// and that its actions set an alarm just as the mouse does.
class TestAccessibility : public MainFormFixture {
    Q_OBJECT

    QAccessibleInterface* accessible(const QString& name) const
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control(name));
        if (!iface)
            qFatal("no accessible interface for %s", qPrintable(name));
        return iface;
    }

    QAccessibleActionInterface* actions(const QString& name) const
    {
        QAccessibleActionInterface* found = accessible(name)->actionInterface();
        if (!found)
            qFatal("no actions on %s", qPrintable(name));
        return found;
    }

    static QString actionNamed(const QString& action)
    {
        return action == QLatin1String("press") ? QAccessibleActionInterface::pressAction()
                                                : QAccessibleActionInterface::toggleAction();
    }

    QToolButton* button(const QString& name) const { return control<QToolButton>(name); }
    QString plan12() const { return control<QLabel>(QStringLiteral("PlanTimePanel1"))->text(); }
    QString plan24() const { return control<QLabel>(QStringLiteral("PlanTimePanel2"))->text(); }

    void pickByMouse(const QString& name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    void tickAt(QTime time)
    {
        m_clock.advanceTo(time);
        m_alarmTimer.tick();
    }

    // The notification the window last gave a screen reader to say (the
    // screen reader is told each time it appears, which only a screen reader
    // running sees: tests/e2e/test_screen_reader.py).
    QString told() const
    {
        QAccessibleInterface* notification = accessible(QStringLiteral("Announcer"));
        return notification->role() == QAccessible::Notification ? notification->text(QAccessible::Name) : QString();
    }

    void pickPhoneCallAtHalfPastSevenByMouse()
    {
        pickByMouse(QStringLiteral("SpeedButton8"));
        pickByMouse(QStringLiteral("SpeedButtonM7"));
        pickByMouse(QStringLiteral("SpeedButtonD3"));
    }

private Q_SLOTS:
    void init() { resetFixture(); }
    void cleanup() { m_form.reset(); }

    void pickerActionsPickLikeAClick_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("press") << "press";
        QTest::newRow("toggle") << "toggle";
    }

    // The row's other buttons go up, the handler writes the plan and enables
    // Start, and the action on the down button puts it up again.
    void pickerActionsPickLikeAClick()
    {
        QFETCH(QString, action);
        createShownForm();
        pickByMouse(QStringLiteral("SpeedButton10"));  // 9 o'clock, to be replaced
        for (const char* name : {"SpeedButton8", "SpeedButtonM7", "SpeedButtonD3"})
            actions(QString::fromLatin1(name))->doAction(actionNamed(action));

        QVERIFY(!button(QStringLiteral("SpeedButton10"))->isChecked());
        QVERIFY(button(QStringLiteral("SpeedButton8"))->isChecked());
        QCOMPARE(button(QStringLiteral("SpeedButton8"))->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        QCOMPARE(state().AlarmHour, QStringLiteral("07"));
        QCOMPARE(state().AlarmActivity, QStringLiteral("3"));
        QCOMPARE(plan12(), QStringLiteral("AM 07:30"));
        QCOMPARE(plan24(), QStringLiteral("07:30"));
        QVERIFY(control(QStringLiteral("StartButton"))->isEnabled());
        QVERIFY(accessible(QStringLiteral("SpeedButton8"))->state().checked);

        actions(QStringLiteral("SpeedButton8"))->doAction(actionNamed(action));
        QVERIFY(!button(QStringLiteral("SpeedButton8"))->isChecked());
        QVERIFY(!accessible(QStringLiteral("SpeedButton8"))->state().checked);
        QCOMPARE(button(QStringLiteral("SpeedButton8"))->palette().color(QPalette::ButtonText), QColor(Qt::black));
        QCOMPARE(plan24(), QStringLiteral("07:30"));
    }

    // A tool offers only the actions listed, so both must be there; the
    // button reads as a radio button, chosen or not.
    void pickersOfferPressAndToggle_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"SpeedButton1", "SpeedButton24", "SpeedButtonM12", "SpeedButtonD8"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void pickersOfferPressAndToggle()
    {
        QFETCH(QString, name);
        createShownForm();
        const QStringList offered = actions(name)->actionNames();
        QVERIFY2(offered.contains(QAccessibleActionInterface::pressAction()), qPrintable(offered.join(u',')));
        QVERIFY2(offered.contains(QAccessibleActionInterface::toggleAction()), qPrintable(offered.join(u',')));
        QCOMPARE(accessible(name)->role(), QAccessible::RadioButton);
        QVERIFY(accessible(name)->state().checkable);
        QVERIFY(!accessible(name)->state().checked);
        pickByMouse(name);
        QVERIFY(accessible(name)->state().checked);
    }

    // Their handlers run from the press action as from a click (a push
    // button's press clicks it a moment later, as a keyboard press would).
    void commandButtonsPressRunTheirHandlers()
    {
        createShownForm("[TAPBELL]\nALARM=0\nALING=0\nBEEPS=15\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n");
        const QString press = QAccessibleActionInterface::pressAction();
        QWidget* banner = control(QStringLiteral("InitPanel"));

        pickPhoneCallAtHalfPastSevenByMouse();
        actions(QStringLiteral("ClearSpeedButton"))->doAction(press);
        QTRY_COMPARE(plan24(), QString());
        QCOMPARE(state().AlarmHour, UnsetMarker);

        actions(QStringLiteral("SetUpSpeedButton"))->doAction(press);
        QTRY_VERIFY(banner->isHidden());
        control<QSlider>(QStringLiteral("BeepTrackBar"))->setValue(20);
        actions(QStringLiteral("RegSpeedButton"))->doAction(press);
        QTRY_VERIFY(!banner->isHidden());
        QVERIFY2(settingsBytes().contains("BEEPS=20\n"), settingsBytes().constData());

        actions(QStringLiteral("SetUpSpeedButton"))->doAction(press);
        QTRY_VERIFY(banner->isHidden());
        actions(QStringLiteral("CansSpeedButton"))->doAction(press);
        QTRY_VERIFY(!banner->isHidden());

        pickPhoneCallAtHalfPastSevenByMouse();
        actions(QStringLiteral("StartButton"))->doAction(press);
        QTRY_VERIFY(state().AlarmArmed);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        QTRY_VERIFY(m_form->isMinimized());

        m_form->setWindowState(Qt::WindowNoState);
        actions(QStringLiteral("CloseSpeedButton"))->doAction(press);
        QTRY_VERIFY(!m_form->isVisible());
    }

    // An hour reads as the hour of the day: the afternoon's "1" is 13時.
    void everyPickerIsNamedByItsValue()
    {
        createShownForm();
        for (int n = 1; n <= 24; ++n)
            QCOMPARE(accessible(QStringLiteral("SpeedButton%1").arg(n))->text(QAccessible::Name),
                     QStringLiteral("%1時").arg(n - 1));
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(accessible(QStringLiteral("SpeedButtonM%1").arg(n))->text(QAccessible::Name),
                     QStringLiteral("%1分").arg((n - 1) * 5));
        QCOMPARE(accessible(QStringLiteral("SpeedButtonD3"))->text(QAccessible::Name), QStringLiteral("電話"));
    }

    // On Linux a list's name is its current text; its label is told through
    // the label relation, as a screen reader there looks for it.
    void listsTellTheirLabelAndValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("index");
        QTest::newRow("sound") << "SoundComboBox" << "サウンド" << 2;
        QTest::newRow("wait") << "WaitComboBox" << "待ち時間(分)" << 4;
        QTest::newRow("interval warning") << "AlingComboBox" << "途中警告" << 1;
    }

    void listsTellTheirLabelAndValue()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(int, index);
        createShownForm();
        click(QStringLiteral("SetUpSpeedButton"));
        auto* list = control<QComboBox>(name);
        list->setCurrentIndex(index);
        QAccessibleInterface* iface = accessible(name);
        QCOMPARE(iface->text(QAccessible::Value), list->itemText(index));

        QStringList labels;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{label});
    }

    // Until the first tick the bar has no value to give, and says so rather
    // than read as an empty bar; from then on it reads the bar's value.
    void dayBarHasAValueOnlyOnceTheClockSetsIt()
    {
        createShownForm();
        auto* bar = control<QProgressBar>(QStringLiteral("TimeProgressBar"));
        QAccessibleInterface* iface = accessible(QStringLiteral("TimeProgressBar"));
        QCOMPARE(iface->role(), QAccessible::ProgressBar);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("一日の経過"));
        QVERIFY(iface->valueInterface());
        QVERIFY2(bar->value() < bar->minimum(), "the bar holds no value before the first tick");
        QVERIFY(iface->state().checkStateMixed);  // read by AT-SPI as an indeterminate value
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QVERIFY(!iface->valueInterface()->currentValue().isValid());

        m_clock.time = QTime(7, 30);
        m_alarmTimer.tick();
        QCOMPARE(bar->value(), 305);
        QVERIFY(!iface->state().checkStateMixed);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("305"));
        QCOMPARE(iface->valueInterface()->currentValue().toInt(), 305);
        QCOMPARE(iface->valueInterface()->minimumValue().toInt(), 0);
        QCOMPARE(iface->valueInterface()->maximumValue().toInt(), 960);
    }

    // Each row is a panel named for what it picks, read once as the focus
    // enters it, and not again as the label of every button in it.
    void rowsAreNamedGroups_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("group");
        QTest::newRow("hours") << "SpeedButton8" << "時";
        QTest::newRow("minutes") << "SpeedButtonM7" << "分";
        QTest::newRow("activities") << "SpeedButtonD3" << "用件";
    }

    void rowsAreNamedGroups()
    {
        QFETCH(QString, button);
        QFETCH(QString, group);
        createShownForm();
        QAccessibleInterface* row = accessible(button)->parent();
        QCOMPARE(row->role(), QAccessible::Grouping);
        QCOMPARE(row->text(QAccessible::Name), group);
        QVERIFY(accessible(button)->relations(QAccessible::Label).isEmpty());
    }

    // A plain framed panel reads as a panel: as a frame, a screen reader
    // takes it for a window of its own and leaves the focus in it unheard.
    // (The photograph's frame is pressed by keys, and reads as a button.)
    void panelsAreNoFrames()
    {
        createShownForm();
        armAnAlarm();
        for (const char* name : {"AlarmPanel", "Panel2", "InitPanel"})
            QCOMPARE(accessible(QLatin1String(name))->role(), QAccessible::Grouping);
    }

    // Read before the focused わかったよ: the headline, the planned time and
    // the activity, at the first firing and at the last; while snoozed, when
    // it rings next.
    void theAlarmPanelIsNamedByWhatItShows()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\n");
        armAnAlarm();
        tickAt(QTime(7, 30));
        QCOMPARE(accessible(QStringLiteral("AlarmPanel"))->text(QAccessible::Name),
                 QStringLiteral("時間ですよ～ 予定 AM 07:30 電話"));
        // The picture reads as the activity, not the joke of its tooltip.
        QCOMPARE(accessible(QStringLiteral("DoImage"))->text(QAccessible::Description), QStringLiteral("電話"));
        lookAtIt();
        click(QStringLiteral("MoreButton"));
        // While it waits, too, as the panel shows it then, with when it rings next.
        QCOMPARE(accessible(QStringLiteral("AlarmPanel"))->text(QAccessible::Name),
                 QStringLiteral("もう待たない！ 予定 AM 07:30 電話 次は 07:33"));
        tickAt(QTime(7, 33));
        QCOMPARE(accessible(QStringLiteral("AlarmPanel"))->text(QAccessible::Name),
                 QStringLiteral("もう待たない！ 予定 AM 07:30 電話"));
    }

    // The command line's message is part of what the alarm says.
    void theCommandLineMessageIsReadWithTheAlarm()
    {
        m_application.ProgramArguments = {QStringLiteral("0730c"), QStringLiteral("会議"), QStringLiteral("資料を持っていく")};
        m_clock.time = QTime(7, 0);
        createShownForm("[TAPBELL]\nTWAIT=3\n");
        QVERIFY(state().AlarmArmed);
        tickAt(QTime(7, 30));
        QCOMPARE(accessible(QStringLiteral("AlarmPanel"))->text(QAccessible::Name),
                 QStringLiteral("時間ですよ～ 予定 AM 07:30 会議 資料を持っていく"));
    }

    // Snoozed by keys, the focus leaves the panel rather than pass to
    // わかったよ (read out over what the snooze says), and the next firing
    // gives it the message again, which a screen reader reads as new.
    void theSnoozeLeavesTheFocusForTheNextFiring()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        armAnAlarm();
        tickAt(QTime(7, 30));
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWidget* message = control(QStringLiteral("AlarmLabel"));
        QWidget* more = control(QStringLiteral("MoreButton"));
        QCOMPARE(m_form->focusWidget(), message);
        lookAtIt();
        while (QApplication::focusWidget() != more)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        m_clock.time = m_clock.time.addMSecs(400);  // a pause, as a user's between the Tab and the key
        QTest::keyClick(more, Qt::Key_Space);
        QTRY_VERIFY(state().AlarmArmed);
        QVERIFY(!more->isEnabled());
        QVERIFY(!control(QStringLiteral("AlarmPanel"))->isAncestorOf(m_form->focusWidget()));
        tickAt(QTime(7, 33));
        QCOMPARE(m_form->focusWidget(), message);
    }

    // A box of ours that is open at the minute keeps the focus: the alarm is
    // told to the screen reader all the same.
    void anAlarmUnderAnOpenBoxIsTold()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        armAnAlarm();
        m_form->showNormal();
        QString toldUnderTheBox;
        whenNextBoxOpens([&](QDialog* box) {
            tickAt(QTime(7, 30));
            toldUnderTheBox = told();
            box->close();
        });
        actions(QStringLiteral("MarkImage"))->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(toldUnderTheBox, QStringLiteral("時間ですよ～ 予定 AM 07:30 電話"));
        QVERIFY(alarmPanelShown());
    }

    // The pictures that a click answers are reached by Tab and pressed by a
    // key or by a tool's press action, and read as buttons; each box reads
    // its message as it opens.
    void picturesArePressedByKeys_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("boxText");
        const QString about = QStringLiteral("小さなプログラムをつくってみました．あなたのデスクトップのお友達になれるかな？");
        const QString joke = QStringLiteral("だから何も起きないんだってば（笑）");
        QTest::newRow("mark by Space") << "MarkImage" << true << about;
        QTest::newRow("mark by action") << "MarkImage" << false << about;
        QTest::newRow("activity picture by Space") << "DoImage" << true << joke;
        QTest::newRow("activity picture by action") << "DoImage" << false << joke;
    }

    void picturesArePressedByKeys()
    {
        QFETCH(QString, picture);
        QFETCH(bool, byKey);
        QFETCH(QString, boxText);
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        armAnAlarm();
        m_form->showNormal();
        if (picture == QLatin1String("DoImage")) {
            tickAt(QTime(7, 30));
            lookAtIt();
        }
        QWidget* target = control(picture);
        QCOMPARE(target->focusPolicy(), Qt::TabFocus);  // a click takes no focus
        QCOMPARE(accessible(picture)->role(), QAccessible::Button);
        QString description;
        whenNextBoxOpens([&description](QDialog* box) {
            description = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
            box->close();
        });
        if (byKey) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Space);
        } else {
            actions(picture)->doAction(QAccessibleActionInterface::pressAction());
        }
        QTRY_COMPARE(description, boxText);
    }

    // By keys the caption is shown with Space and put away with Space again
    // or by leaving; its text is read with the photograph.
    void theCaptionIsShownByKeys()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        armAnAlarm();
        tickAt(QTime(7, 30));
        lookAtIt();
        QWidget* photo = control(QStringLiteral("Panel1"));
        QWidget* caption = control(QStringLiteral("CaptionLabel"));
        QWidget* face = control(QStringLiteral("FaceImage"));
        QCOMPARE(accessible(QStringLiteral("Panel1"))->role(), QAccessible::Button);
        QVERIFY(accessible(QStringLiteral("Panel1"))->text(QAccessible::Description).contains(QStringLiteral("カラコルム")));
        photo->setFocus();
        QTest::keyClick(photo, Qt::Key_Space);
        QVERIFY(!caption->isHidden() && face->isHidden());
        QVERIFY(accessible(QStringLiteral("CaptionLabel"))->text(QAccessible::Name).contains(QStringLiteral("カラコルム")));
        QTest::keyClick(photo, Qt::Key_Space);
        QVERIFY(caption->isHidden() && !face->isHidden());
        actions(QStringLiteral("Panel1"))->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!caption->isHidden());
        control(QStringLiteral("AlarmLabel"))->setFocus();
        QVERIFY(caption->isHidden() && !face->isHidden());
    }

    // The first run opens the strip with the keyboard in it, named as it enters.
    void theFirstRunStartsTheKeyboardInTheStrip()
    {
        SeenBox greeting;
        answerNextBox(greeting, QStringLiteral("OK"));
        createForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(greeting.opened);
        QCOMPARE(m_form->focusWidget(), control(QStringLiteral("BeepTrackBar")));
        QAccessibleInterface* strip = accessible(QStringLiteral("BeepTrackBar"))->parent();
        QCOMPARE(strip->role(), QAccessible::Grouping);
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("動作設定"));
    }

    // What an action has done is told where the screen shows it only in a
    // label: a new plan, Start, a save that worked, the snooze.
    void aScreenReaderIsToldWhatAnActionDid()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        QCOMPARE(told(), QString());
        pickByMouse(QStringLiteral("SpeedButton8"));
        QCOMPARE(told(), QStringLiteral("予定 AM 07時 分を選んでください"));
        pickByMouse(QStringLiteral("SpeedButtonM7"));
        QCOMPARE(told(), QStringLiteral("予定 AM 07:30"));
        click(QStringLiteral("SpeedButtonD3"));
        click(QStringLiteral("StartButton"));
        QCOMPARE(told(), QStringLiteral("電話 07:30 にセットしました"));
        m_form->showNormal();
        click(QStringLiteral("SetUpSpeedButton"));
        click(QStringLiteral("RegSpeedButton"));
        QCOMPARE(told(), QStringLiteral("設定を保存しました"));
        // A save that fails says so in its box, and nothing else is told.
        QVERIFY(QFile::remove(settingsPath()) && QDir().mkdir(settingsPath()));
        click(QStringLiteral("SetUpSpeedButton"));
        SeenBox failure;
        answerNextBox(failure, QStringLiteral("OK"));
        click(QStringLiteral("SpeedButtonM8"));
        click(QStringLiteral("RegSpeedButton"));
        QVERIFY(failure.opened);
        QCOMPARE(told(), QStringLiteral("予定 AM 07:35"));
        click(QStringLiteral("SpeedButtonM7"));
        tickAt(QTime(7, 30));
        lookAtIt();
        click(QStringLiteral("MoreButton"));
        QCOMPARE(told(), QStringLiteral("07:33 にもう一度鳴ります"));
    }

    // The title may still name a cleared alarm: the clearing is told, and
    // coming back to the window later tells no time left.
    void clearingIsTold()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        armAnAlarm();
        m_form->showNormal();
        click(QStringLiteral("ClearSpeedButton"));
        QCOMPARE(told(), QStringLiteral("アラームを取り消しました"));
        Q_EMIT m_application.userCameBack();
        QCOMPARE(told(), QStringLiteral("アラームを取り消しました"));
    }

    // Back from another program while the alarm waits: the time left, and
    // after a snooze till the snoozed time; nothing while it rings.
    void comingBackTellsTheTimeLeft()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\nTONLY=0\n");
        m_clock.time = QTime(6, 0);
        armAnAlarm();
        m_form->showNormal();
        Q_EMIT m_application.userCameBack();
        QCOMPARE(told(), QStringLiteral("電話 07:30 まで あと1時間30分"));
        tickAt(QTime(7, 30));
        lookAtIt();
        Q_EMIT m_application.userCameBack();
        QCOMPARE(told(), QStringLiteral("電話 07:30 まで あと1時間30分"));
        click(QStringLiteral("MoreButton"));
        m_form->showNormal();
        Q_EMIT m_application.userCameBack();
        QCOMPARE(told(), QStringLiteral("電話 07:33 まで あと2分"));
    }

    // Opening, the box is read with its message, both lines or the one.
    void theWarningBoxIsDescribedByItsMessage_data()
    {
        QTest::addColumn<QTime>("tickAt");
        QTest::addColumn<QString>("description");
        QTest::newRow("two lines") << QTime(6, 59, 59, 500)
                                   << "「電話」まで、あと30分ですよ． そろそろ時間だね．大丈夫？";
        QTest::newRow("one line") << QTime(5, 59, 59, 500) << "「電話」まで、あと1時間30分ですよ．";
    }

    void theWarningBoxIsDescribedByItsMessage()
    {
        QFETCH(QTime, tickAt);
        QFETCH(QString, description);
        createShownForm("[TAPBELL]\nALING=1\n");
        armAnAlarm();
        QString seen;
        whenNextBoxOpens([&seen](QDialog* box) {
            seen = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
            box->close();
        });
        this->tickAt(tickAt);
        QCOMPARE(seen, description);
    }

    // Qt names a minimised window by its icon text; the taskbar shows its title.
    void aMinimisedWindowIsNamedByItsTitle()
    {
        createShownForm("[TAPBELL]\nTONLY=0\n");
        armAnAlarm();
        QTRY_VERIFY(m_form->isMinimized());
        QCOMPARE(QAccessible::queryAccessibleInterface(m_form.get())->text(QAccessible::Name),
                 QStringLiteral("電話 07:30"));
    }

    // A list without a text field reads its item as its description, which
    // follows the list as the arrows change it.
    void theSnoozeListTellsItsItem()
    {
        createShownForm("[TAPBELL]\nTWAIT=3\n");
        click(QStringLiteral("SetUpSpeedButton"));
        auto* list = control<QComboBox>(QStringLiteral("WaitComboBox"));
        QCOMPARE(accessible(QStringLiteral("WaitComboBox"))->text(QAccessible::Description), QStringLiteral("3"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(state().WaitMinutes, 4);
        QCOMPARE(accessible(QStringLiteral("WaitComboBox"))->text(QAccessible::Description), QStringLiteral("4"));
        // A screen reader cannot speak that change: the new item is told.
        QCOMPARE(told(), QStringLiteral("4"));
    }

    // The interval buttons by their meaning, not their captions 0, 30, 60.
    void intervalButtonsAreNamedByTheirMeaning()
    {
        createShownForm();
        QCOMPARE(accessible(QStringLiteral("Int1RadioButton"))->text(QAccessible::Name), QStringLiteral("途中警告（しない）"));
        QCOMPARE(accessible(QStringLiteral("Int2RadioButton"))->text(QAccessible::Name), QStringLiteral("途中警告（３０分間隔）"));
        QCOMPARE(accessible(QStringLiteral("Int3RadioButton"))->text(QAccessible::Name), QStringLiteral("途中警告（６０分間隔）"));
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
