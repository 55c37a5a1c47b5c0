#include "../support/MainFormFixture.h"
#include "../support/SoundFixtures.h"
#include "AudioOutput.h"
#include "MediaPlayer.h"
#include "SpokenTexts.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>

// The one-second tick, the firing, the snooze and the interval warnings, on
// the real window with a clock and a ticker that the test drives.
class TestAlarm : public MainFormFixture {
    Q_OBJECT

    QString text(const char* name) const { return control<QLabel>(QLatin1String(name))->text(); }
    QTimer* beepTimer() const { return control<QTimer>(QStringLiteral("BeepTimer")); }
    bool topMost() const { return m_form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }
    bool minimized() const { return m_form->windowState().testFlag(Qt::WindowMinimized); }

    static QImage imageOf(const QLabel* label) { return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

    // Between moving to a button and pressing it.
    void pauseAsAUserDoes() { m_clock.time = m_clock.time.addMSecs(400); }

    void tickAt(QTime time)
    {
        m_clock.advanceTo(time);
        m_alarmTimer.tick();
    }

    // Hour 7, minute 30, the phone call, then Start.
    void startPhoneCallAtHalfPastSeven()
    {
        click(QStringLiteral("SpeedButton8"));
        click(QStringLiteral("SpeedButtonM7"));
        click(QStringLiteral("SpeedButtonD3"));
        click(QStringLiteral("StartButton"));
        QVERIFY(state().AlarmArmed);
        QVERIFY(minimized());
    }

    // What the window looked like at one moment of the firing.
    struct Moment {
        QString what;
        bool armed;
        bool timerRunning;
        bool pictureCopied;
        bool topMost;
        bool minimized;
        bool sounding;
    };

    // Notes the state of the window whenever the alarm panel is shown and
    // whenever the window is restored.
    class FiringObserver : public QObject {
    public:
        TestAlarm& test;
        QList<Moment> moments;
        explicit FiringObserver(TestAlarm& t) : test(t) {}

        Moment now(const QString& what) const
        {
            return {what, test.state().AlarmArmed, test.m_alarmTimer.isActive(),
                    !test.control<QLabel>(QStringLiteral("DoImage"))->pixmap().isNull(), test.topMost(),
                    test.minimized(), test.beepTimer()->isActive()};
        }

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !event->spontaneous() && watched->objectName() == QLatin1String("AlarmPanel"))
                moments << now(QStringLiteral("panel shown"));
            if (event->type() == QEvent::WindowStateChange && watched == test.m_form.get()
                && static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized)
                && !test.minimized())
                moments << now(QStringLiteral("restored"));
            return false;
        }
    };

    // A phone call at 08:00 with a warning every half hour and a three-minute
    // snooze, started at 05:10; each warning box is noted ("02:30") and closed.
    void startTheDayAtTenPastFive(QTimer& closer, QStringList& warnings)
    {
        createShownForm("[TAPBELL]\nALING=1\nTWAIT=3\n");
        click(QStringLiteral("SpeedButton9"));   // 08
        click(QStringLiteral("SpeedButtonM1"));  // 00
        click(QStringLiteral("SpeedButtonD3"));
        m_clock.time = QTime(5, 10);
        click(QStringLiteral("StartButton"));
        connect(&closer, &QTimer::timeout, this, [this, &warnings] {
            if (auto* box = madeBox<TIntDlg>(); box && box->isVisible()) {
                warnings << box->findChild<QLabel*>(QStringLiteral("Label1"))->text().mid(9, 5);
                box->close();
            }
        });
        closer.start(1);
    }

private Q_SLOTS:
    void init() { resetFixture(); }
    void cleanup() { m_form.reset(); }

    void tickShowsTheClock_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("twelveHour");
        QTest::addColumn<QString>("twentyFourHour");
        QTest::addColumn<int>("bar");
        QTest::newRow("midnight") << QTime(0, 0, 0, 3) << "AM 12:00" << "00:00" << 5;
        QTest::newRow("noon") << QTime(12, 0, 30) << "PM 12:00" << "12:00" << 485;
        QTest::newRow("13:07") << QTime(13, 7) << "PM 01:07" << "13:07" << 530;
        // Past the bar's end it shows full, even when the program starts then.
        QTest::newRow("23:55") << QTime(23, 55) << "PM 11:55" << "23:55" << 960;
    }

    void tickShowsTheClock()
    {
        QFETCH(QTime, now);
        createShownForm();
        QVERIFY(m_alarmTimer.isActive());  // running from the window's creation
        tickAt(now);
        QTEST(text("NowTimePanel1"), "twelveHour");
        QTEST(text("NowTimePanel2"), "twentyFourHour");
        QTEST(control<QProgressBar>(QStringLiteral("TimeProgressBar"))->value(), "bar");
        QVERIFY(!alarmPanelShown());
    }

    // A screen reader reads the values, with the role as the description.
    void valuesCanBeReadAloud()
    {
        createShownForm("[TAPBELL]\nBEEPS=20\n");
        openSettingsStrip();
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        const std::pair<const char*, const char*> panels[] = {
            {"NowTimePanel1", "AM 07:30"}, {"NowTimePanel2", "07:30"},   {"PlanTimePanel1", "AM 07:30"},
            {"PlanTimePanel2", "07:30"},   {"BeepPanel", "20"},          {"TimePanel", "予定 AM 07:30"},
            {"AlarmLabel", "時間ですよ～"},
        };
        for (const auto& [name, value] : panels) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(QLatin1String(name)));
            QVERIFY(accessible);
            QVERIFY2(accessible->text(QAccessible::Name).contains(QString::fromUtf8(value)), name);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(control(QStringLiteral("NowTimePanel1")))
                     ->text(QAccessible::Description), QStringLiteral("現在 (12時間)"));
    }

    void firingStepsComeInOrder()
    {
        createShownForm("[TAPBELL]\nALARM=1\nTONLY=1\n");
        const QString caption = m_form->windowTitle();
        startPhoneCallAtHalfPastSeven();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        FiringObserver observer(*this);
        control(QStringLiteral("AlarmPanel"))->installEventFilter(&observer);
        m_form->installEventFilter(&observer);

        tickAt(QTime(7, 29, 59, 3));
        QVERIFY(observer.moments.isEmpty());
        QVERIFY(state().AlarmArmed);
        tickAt(QTime(7, 30, 0, 3));

        QVERIFY(observer.moments.size() >= 2);  // the platform may report the restore again
        const Moment shown = observer.moments[0];
        QCOMPARE(shown.what, QStringLiteral("panel shown"));
        QVERIFY(!shown.armed && !shown.timerRunning);
        QVERIFY(!shown.pictureCopied && !shown.topMost && shown.minimized && !shown.sounding);
        const Moment restored = observer.moments[1];
        QCOMPARE(restored.what, QStringLiteral("restored"));
        QVERIFY(restored.pictureCopied && restored.topMost && !restored.sounding);

        QVERIFY(beepTimer()->isActive());
        QVERIFY(m_form->isVisible() && !minimized() && topMost());
        QCOMPARE(text("TimePanel"), QStringLiteral("予定 AM 07:30"));
        QCOMPARE(imageOf(control<QLabel>(QStringLiteral("DoImage"))), imageOf(control<QLabel>(QStringLiteral("DoImage3"))));
        // The restored window reads its own caption again, the taskbar's alarm text gone.
        QCOMPARE(m_form->windowTitle(), caption);
        // Stopped: the clock stands still until a snooze.
        tickAt(QTime(7, 30, 1, 3));
        QCOMPARE(text("NowTimePanel2"), QStringLiteral("07:30"));
        QVERIFY(!m_alarmTimer.isActive());
    }

    // Restored by the user, then minimised by the window manager (its title
    // bar's button, the taskbar entry): in taskbar mode that is the program's
    // own minimise, and the firing restores the window from it either way.
    void firingRestoresAWindowTheWindowManagerMinimised_data()
    {
        QTest::addColumn<bool>("taskbarOnly");
        QTest::addColumn<QString>("minimisedTitle");
        QTest::newRow("taskbar mode") << true << "電話 07:30";
        QTest::newRow("window mode") << false << "電話 07:30";
    }

    void firingRestoresAWindowTheWindowManagerMinimised()
    {
        QFETCH(bool, taskbarOnly);
        QFETCH(QString, minimisedTitle);
        createShownForm(taskbarOnly ? "[TAPBELL]\nTONLY=1\n" : "[TAPBELL]\nTONLY=0\n");
        startPhoneCallAtHalfPastSeven();
        m_form->setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(!minimized());
        const QString caption = m_form->windowTitle();
        m_form->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(minimized());
        QCOMPARE(m_form->windowTitle(), minimisedTitle);
        tickAt(QTime(7, 30));
        QTRY_VERIFY(!minimized());
        QVERIFY(m_form->isVisible() && topMost());
        QCOMPARE(m_form->windowTitle(), caption);
    }

    void firingRestoresAMinimisedWindowOutsideTaskbarMode()
    {
        createShownForm("[TAPBELL]\nTONLY=0\n");
        startPhoneCallAtHalfPastSeven();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        tickAt(QTime(7, 30, 59, 999));
        QVERIFY(m_form->isVisible() && !minimized() && topMost());
        QVERIFY(alarmPanelShown());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
    }

    void pictureFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shows");  // builtin, file, none
        QTest::addColumn<bool>("reported");
        QImage square(20, 30, QImage::Format_RGB32);
        square.fill(Qt::green);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "BMP");
        QTest::newRow("none") << QString() << QByteArray() << "builtin" << false;
        QTest::newRow("a picture") << "Tapbell.BMP" << bmp << "file" << false;
        QTest::newRow("name in other case") << "tapbell.bmp" << bmp << "file" << false;
        QTest::newRow("empty file") << "Tapbell.BMP" << QByteArray() << "none" << false;
        QTest::newRow("corrupt") << "Tapbell.BMP" << QByteArray("BM\x10\x00garbage", 11) << "builtin" << true;
    }

    // The picture file replaces the photograph; one that cannot be read is
    // reported, and the alarm sounds all the same.
    void pictureFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shows);
        QFETCH(bool, reported);
        if (!fileName.isEmpty())
            writeSettings(bytes, fileName);
        createShownForm("[TAPBELL]\nALARM=1\n");
        startPhoneCallAtHalfPastSeven();
        const QImage builtin = imageOf(control<QLabel>(QStringLiteral("FaceImage")));
        bool soundingWhenReported = false;
        SeenBox seen;
        if (reported) {
            whenNextBoxOpens([this, &soundingWhenReported, &seen](QDialog* box) {
                soundingWhenReported = beepTimer()->isActive();
                seen.opened = true;
                seen.text = qobject_cast<QMessageBox*>(box)->text();
                seen.icon = qobject_cast<QMessageBox*>(box)->icon();
                box->reject();
            });
        }

        tickAt(QTime(7, 30));
        // The sound does not wait for the picture, which is read off the window thread.
        QVERIFY(beepTimer()->isActive());
        QVERIFY(!minimized());
        if (reported) {
            QTRY_VERIFY(seen.opened);
            QVERIFY(soundingWhenReported);
            QVERIFY(seen.text.contains(QStringLiteral("Tapbell.BMP")));
            QCOMPARE(seen.icon, QMessageBox::Critical);
        }
        const auto face = [this] { return imageOf(control<QLabel>(QStringLiteral("FaceImage"))); };
        if (shows == QLatin1String("builtin")) {
            QTest::qWait(200);
            QCOMPARE(face(), builtin);
        } else if (shows == QLatin1String("file")) {
            QTRY_COMPARE(face().pixel(0, 0), QColor(Qt::green).rgb());
        } else {
            QTRY_VERIFY(face().isNull());
        }
    }

    // The sound output given up just as the alarm comes up (a close that
    // timed out while the program was stopped or starved): the report waits
    // until the alarm's own sound has started, as a box opened earlier would
    // hold the sound back until it was closed.
    void outputGivenUpAtTheFiringIsReportedAfterTheSoundStarts()
    {
        createShownForm("[TAPBELL]\nALARM=1\n");
        startPhoneCallAtHalfPastSeven();
        SeenBox seen;
        bool soundingWhenReported = false;
        whenNextBoxOpens([this, &soundingWhenReported, &seen](QDialog* box) {
            soundingWhenReported = beepTimer()->isActive();
            seen.opened = true;
            seen.text = qobject_cast<QMessageBox*>(box)->text();
            box->reject();
        });
        // Delivered by the event loop, as the sound thread's report is: the
        // first chance it gets is the firing's own wait for the window to paint.
        QMetaObject::invokeMethod(&AudioOutputReports::instance(), [] {
            Q_EMIT AudioOutputReports::instance().givenUp(QStringLiteral("lost output"));
        }, Qt::QueuedConnection);

        tickAt(QTime(7, 30));
        QVERIFY(seen.opened);
        QCOMPARE(seen.text, QStringLiteral("lost output"));
        QVERIFY(soundingWhenReported);
        QVERIFY(beepTimer()->isActive());
    }

    void warningBoxOpensAndTheAlarmCanFireInIt()
    {
        createShownForm("[TAPBELL]\nALARM=1\nALING=1\n");
        m_clock.time = QTime(11, 0);
        click(QStringLiteral("SpeedButton13"));  // 12:00
        click(QStringLiteral("SpeedButtonM1"));
        click(QStringLiteral("SpeedButtonD3"));
        click(QStringLiteral("StartButton"));
        m_alarm.setSoundMode(0);  // the warning beeps all the same
        QVERIFY(!madeBox<TIntDlg>());  // made when the first warning falls due

        QString firstLine, secondLine, clockInTheBox;
        bool beepingInTheBox = false, firedInTheBox = false, ownedAfterFiring = false;
        whenNextBoxOpens([&](QDialog* box) {
            firstLine = box->findChild<QLabel*>(QStringLiteral("Label1"))->text();
            secondLine = box->findChild<QLabel*>(QStringLiteral("Label2"))->text();
            beepingInTheBox = beepTimer()->isActive();
            // The clock goes on while the box is open, and the alarm fires in it.
            m_alarm.setSoundMode(1);
            tickAt(QTime(11, 40));
            clockInTheBox = text("NowTimePanel2");
            tickAt(QTime(12, 0, 0, 3));
            firedInTheBox = alarmPanelShown();
            // Opened while the window was minimised, the box belonged to no
            // window; it is shown again as the window's, and closed there.
            whenNextBoxOpens([&, box](QDialog* again) {
                ownedAfterFiring = again == box && box->windowHandle()->transientParent() == m_form->windowHandle();
                again->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
            });
        });
        tickAt(QTime(11, 29, 59, 500));

        QCOMPARE(firstLine, QStringLiteral("「電話」まで、あと00:30ですよ．"));
        QCOMPARE(secondLine, QStringLiteral("そろそろ時間だね．大丈夫？"));
        QVERIFY(beepingInTheBox);
        QCOMPARE(clockInTheBox, QStringLiteral("11:40"));
        QVERIFY(firedInTheBox);
        QVERIFY(ownedAfterFiring);
        QVERIFY(!madeBox<TIntDlg>()->isVisible());
        // Closing the box stops the one beep timer, the alarm's beeps with it.
        QVERIFY(!beepTimer()->isActive());
    }

    void warningWhileTheBoxIsOpenUpdatesIt()
    {
        createShownForm("[TAPBELL]\nALING=1\n");
        startPhoneCallAtHalfPastSeven();
        int boxesOpened = 0;
        QString lineAfterSecondWarning;
        int beepsAfterSecondWarning = -1;
        whenNextBoxOpens([&](QDialog* box) {
            ++boxesOpened;
            for (int i = 0; i < 4; ++i)
                timeOut(beepTimer());
            tickAt(QTime(6, 59, 59, 500));  // half an hour later, the box still open
            lineAfterSecondWarning = box->findChild<QLabel*>(QStringLiteral("Label1"))->text();
            QVERIFY(beepTimer()->isActive());
            // The second warning's sequence is counted from its own start.
            const int beepsBefore = m_beeper.beeps;
            while (beepTimer()->isActive() && m_beeper.beeps - beepsBefore < 100)
                timeOut(beepTimer());
            beepsAfterSecondWarning = m_beeper.beeps - beepsBefore;
            box->close();
        });
        tickAt(QTime(6, 29, 59, 500));
        QCOMPARE(boxesOpened, 1);
        QCOMPARE(lineAfterSecondWarning, QStringLiteral("「電話」まで、あと00:30ですよ．"));
        QCOMPARE(beepsAfterSecondWarning, state().BeepCount + 1);
        QVERIFY(!beepTimer()->isActive());
    }

    // Once the alarm panel is up, the keyboard reaches its message, its two
    // buttons, its pictures and the strip below, never the covered Start or
    // pickers; it starts on the message, where no key answers the alarm, and
    // Return or Space press a button that Tab has moved to.
    void keysReachOnlyWhatTheAlarmPanelLeaves_data()
    {
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<int>("key");
        QTest::newRow("banner, Space") << false << int(Qt::Key_Space);
        QTest::newRow("settings strip, Return") << true << int(Qt::Key_Return);
    }

    void keysReachOnlyWhatTheAlarmPanelLeaves()
    {
        QFETCH(bool, settingsOpen);
        QFETCH(int, key);
        createShownForm("[TAPBELL]\nALARM=0\n");
        if (settingsOpen)
            click(QStringLiteral("SetUpSpeedButton"));
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(QApplication::focusWidget(), control(QStringLiteral("AlarmLabel")));
        // Keys at once were meant for something else: nothing moves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), control(QStringLiteral("AlarmLabel")));
        QVERIFY(m_form->isVisible());
        lookAtIt();

        const QRect panel = control(QStringLiteral("AlarmPanel"))->geometry();
        QStringList reached;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            const bool onThePanel = control(QStringLiteral("AlarmPanel"))->isAncestorOf(focused);
            QVERIFY2(onThePanel || !panel.intersects(QRect(focused->mapTo(m_form.get(), QPoint()), focused->size())),
                     qPrintable(focused->objectName() + QStringLiteral(" lies under the alarm panel")));
            reached << focused->objectName();
        }
        QVERIFY(reached.contains(QStringLiteral("MoreButton")));
        QCOMPARE(reached.contains(QStringLiteral("SoundComboBox")), settingsOpen);
        QVERIFY(!m_form->findChild<QWidget*>(QStringLiteral("StartButton"))->isVisible());

        // Moved to by Tab, もう少し待って snoozes on the key; back on the
        // screen, the focus is again on the message.
        while (QApplication::focusWidget() != control(QStringLiteral("MoreButton")))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pauseAsAUserDoes();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(state().AlarmArmed && minimized());
        tickAt(QTime(7, 33));
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(QApplication::focusWidget(), control(QStringLiteral("AlarmLabel")));
        lookAtIt();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control(QStringLiteral("OkButton")));
        pauseAsAUserDoes();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!m_form->isVisible());
    }

    // What a typist's keys do once the alarm has the keyboard: nothing,
    // however they pause, also where a Tab of theirs lands on a button.
    void typingNeverAnswersTheAlarm_data()
    {
        QTest::addColumn<QString>("typed");
        // Each character a key, "\t" Tab, "\n" Return; "|" a pause of 2 s.
        QTest::newRow("a pause, then 'ok then'") << "|ok then";
        QTest::newRow("a pause, 'ok then' and Return") << "||ok then\n";
        QTest::newRow("a code line with Tab") << "|\tif x:\n\treturn 1\n";
        QTest::newRow("Tab and Return in a stride") << "|\t\n\n\n";
        QTest::newRow("Return every second") << "\n|\n|\n|\n|\n";
    }

    void typingNeverAnswersTheAlarm()
    {
        QFETCH(QString, typed);
        createShownForm("[TAPBELL]\nALARM=0\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        for (const QChar c : typed) {
            if (c == QLatin1Char('|')) {
                lookAtIt();
                continue;
            }
            const Qt::Key key = c == QLatin1Char('\t')   ? Qt::Key_Tab
                                : c == QLatin1Char('\n') ? Qt::Key_Return
                                : c == QLatin1Char(' ')  ? Qt::Key_Space
                                                         : Qt::Key(c.toUpper().unicode());
            QTest::keyClick(QApplication::focusWidget(), key, Qt::NoModifier);
            m_clock.time = m_clock.time.addMSecs(120);
            QVERIFY2(m_form->isVisible() && !state().AlarmArmed, qPrintable(QStringLiteral("answered at ") + c));
        }
        QVERIFY(m_form->isVisible());
        QCOMPARE(QApplication::focusWidget(), control(QStringLiteral("AlarmLabel")));
        // The documented way answers at once after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pauseAsAUserDoes();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!m_form->isVisible());
    }

    // The buttons look unavailable and take nothing until the first second
    // is over; then they are, and a screen reader hears it, with how to
    // reach them by keys.
    void buttonsAreTakenAfterTheFirstSecond()
    {
        createShownForm("[TAPBELL]\nALARM=0\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        auto* ok = control<QPushButton>(QStringLiteral("OkButton"));
        auto* more = control<QPushButton>(QStringLiteral("MoreButton"));
        QVERIFY(!ok->isEnabled() && !more->isEnabled());
        QTest::qWait(1100);  // the clock has not moved: not yet
        QVERIFY(!ok->isEnabled());
        m_clock.time = m_clock.time.addMSecs(1000);
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled() && more->isEnabled(), 2000);
        QCOMPARE(control(QStringLiteral("Announcer"))->accessibleName(), AnswersTakenSpeech());
    }

    // A click in the first second after the firing was aimed at what lay
    // there before, and does nothing; one after it answers the alarm.
    void clickAtOnceOnTheAlarmIsHeldBack()
    {
        createShownForm("[TAPBELL]\nTONLY=1\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        click(QStringLiteral("MoreButton"));
        QVERIFY(!minimized() && !state().AlarmArmed);
        m_clock.time = m_clock.time.addMSecs(999);
        click(QStringLiteral("OkButton"));
        QVERIFY(m_form->isVisible());
        m_clock.time = m_clock.time.addMSecs(1);
        click(QStringLiteral("OkButton"));
        QVERIFY(!m_form->isVisible());
    }

    // The warning box comes up by itself too: は～い takes no click or key
    // at first, and does once the user has looked.
    void warningBoxHoldsInputBackAtFirst()
    {
        createShownForm("[TAPBELL]\nALING=1\n");
        startPhoneCallAtHalfPastSeven();
        bool heldBack = false;
        whenNextBoxOpens([this, &heldBack](QDialog* box) {
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("OkButton"));
            QTest::mouseClick(ok, Qt::LeftButton);
            QTest::keyClick(ok, Qt::Key_Return);
            heldBack = box->isVisible();
            lookAtIt();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        tickAt(QTime(6, 59, 59, 3));  // half an hour left
        QVERIFY(heldBack);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void snoozeRearmsFromTheTimeThatRang()
    {
        QVERIFY(fixtures::writeFile(programDirectory() + QStringLiteral("Voice3.WAV"), fixtures::waveTone(5.0)));
        createShownForm("[TAPBELL]\nALARM=2\nTWAIT=3\nTONLY=1\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        auto* player = control<MediaPlayer>(QStringLiteral("MediaPlayer1"));
        QTRY_VERIFY(player->isOpen());

        m_clock.time = QTime(7, 35);  // clicked late: the new time is counted from 07:30
        click(QStringLiteral("MoreButton"));

        QVERIFY(!player->isOpen());
        // Minimised to the taskbar, the entry reads the application title Start gave it.
        QCOMPARE(m_application.title(), QStringLiteral("電話 07:30"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        QVERIFY(minimized());
        QCOMPARE(state().AlarmHour, QStringLiteral("07"));
        QCOMPARE(state().AlarmMinute, QStringLiteral("33"));
        QCOMPARE(state().AlarmHourLabel, QStringLiteral("AM 07"));
        QCOMPARE(text("AlarmLabel"), QStringLiteral("もう待たない！"));
        QCOMPARE(control(QStringLiteral("TimePanel"))->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
        QVERIFY(!control(QStringLiteral("MoreButton"))->isEnabled());
        QVERIFY(m_alarmTimer.isActive() && state().AlarmArmed);
        QCOMPARE(text("PlanTimePanel2"), QStringLiteral("07:30"));
        QVERIFY(alarmPanelShown());

        // Restored, the window shows the caption the snooze gave it, and
        // beside the time that rang when it rings next.
        m_form->showNormal();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        QVERIFY(control(QStringLiteral("NextRingLabel"))->isVisible());
        QCOMPARE(text("NextRingLabel"), QStringLiteral("次は 07:33"));

        // 07:33 has passed as well: the next tick rings it, rather than tomorrow's.
        tickAt(QTime(7, 35, 1));
        QVERIFY(!state().AlarmArmed && !m_alarmTimer.isActive());
        QVERIFY(control(QStringLiteral("NextRingLabel"))->isHidden());
    }

    // The alarm is on the screen and takes clicks while the sound output is
    // slow to open; snoozed meanwhile, it stays silent once the output opens.
    void snoozeWhileTheOutputOpensSoundsNothing()
    {
        QVERIFY(fixtures::writeFile(programDirectory() + QStringLiteral("Voice3.WAV"), fixtures::waveTone(5.0)));
        createShownForm("[TAPBELL]\nALARM=2\nTWAIT=3\nTONLY=1\n");
        startPhoneCallAtHalfPastSeven();
        fixtures::SlowOutput output(programDirectory() + QStringLiteral("slow-output"));
        tickAt(QTime(7, 30));
        QVERIFY(alarmPanelShown() && !minimized());
        auto* player = control<MediaPlayer>(QStringLiteral("MediaPlayer1"));
        QVERIFY(player->isOpening());

        lookAtIt();
        click(QStringLiteral("MoreButton"));
        QVERIFY(minimized());
        output.listen();
        QTRY_VERIFY(output.ended());
        QVERIFY(!player->isOpen() && !player->isOpening());
        QVERIFY(!beepTimer()->isActive());
        QVERIFY(fixtures::rms(output.samples()) < fixtures::SilenceRms);
    }

    void noSoundOutputIsSaid_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("said");
        QTest::newRow("beeps") << QByteArray("[TAPBELL]\nALARM=1\n") << true;
        QTest::newRow("WAVE") << QByteArray("[TAPBELL]\nALARM=2\nWPATH=/nowhere/tone.wav\n") << true;
        QTest::newRow("MIDI") << QByteArray("[TAPBELL]\nALARM=3\nMPATH=/nowhere/tune.mid\n") << true;
        QTest::newRow("silence") << QByteArray("[TAPBELL]\nALARM=0\n") << false;
    }

    // With no sound output the user hears of it at Start, with the reason,
    // while there is time to fix it, and again at the alarm once its window
    // is up; an alarm meant to be silent says nothing.
    void noSoundOutputIsSaid()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, said);
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        createShownForm(settings);
        SeenBox atStart;
        SeenBox atAlarm;
        if (said)
            answerNextBox(atStart, QStringLiteral("Escape"));
        startPhoneCallAtHalfPastSeven();
        if (said) {
            QTRY_VERIFY(atStart.opened);
            QVERIFY2(atStart.text.contains(QStringLiteral("no-such-driver")), qPrintable(atStart.text));
            QVERIFY(atStart.text.contains(QStringLiteral("画面に表示するだけ")));
            answerNextBox(atAlarm, QStringLiteral("Escape"), m_form.get(), &m_clock);
        }
        QTest::qWait(300);
        QVERIFY(!QApplication::activeModalWidget());
        tickAt(QTime(7, 30));
        if (said) {
            QTRY_VERIFY(atAlarm.opened);
            QCOMPARE(atAlarm.icon, QMessageBox::Critical);
            QVERIFY(atAlarm.mainWindowVisible);
            QVERIFY2(atAlarm.text.contains(QStringLiteral("no-such-driver")), qPrintable(atAlarm.text));
        }
        QTest::qWait(300);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(alarmPanelShown());
        qputenv("SDL_AUDIODRIVER", driver);
    }

    void snoozeStopsBeepsOutsideTaskbarMode()
    {
        createShownForm("[TAPBELL]\nALARM=1\nTWAIT=1\nTONLY=0\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(7, 30));
        QVERIFY(beepTimer()->isActive());
        lookAtIt();
        click(QStringLiteral("MoreButton"));
        QVERIFY(!beepTimer()->isActive());
        QCOMPARE(m_beeper.cancels, 1);  // a beep waiting for the output will not sound
        QVERIFY(minimized());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("電話 07:30"));
        tickAt(QTime(7, 31, 0, 3));  // the snoozed minute
        QVERIFY(!minimized() && beepTimer()->isActive());
        QCOMPARE(text("TimePanel"), QStringLiteral("予定 AM 07:30"));
        QCOMPARE(text("AlarmLabel"), QStringLiteral("もう待たない！"));
    }

    // A whole day of ticks: the warnings every half hour on the way, the
    // firing, one snooze and its firing, and nothing after.
    void aSimulatedDay()
    {
        QStringList warnings;
        QTimer closer;
        startTheDayAtTenPastFive(closer, warnings);

        QStringList firings;
        for (int second = 0; second < 24 * 60 * 60; ++second) {
            const QTime now = QTime(5, 10, 0, 3).addSecs(second);
            const bool wasRunning = m_alarmTimer.isActive();
            tickAt(now);
            if (wasRunning && !m_alarmTimer.isActive()) {
                firings << now.toString(QStringLiteral("hh:mm:ss"));
                if (firings.size() == 1) {
                    second += 2;  // the user looks first
                    m_clock.advanceTo(QTime(5, 10, 0, 3).addSecs(second));
                    click(QStringLiteral("MoreButton"));
                }
            }
        }
        QCOMPARE(warnings, (QStringList{"02:30", "02:00", "01:30", "01:00", "00:30"}));
        QCOMPARE(firings, (QStringList{"08:00:00", "08:03:00"}));
    }

    // Minimised, it sleeps from one moment that matters to the next: the same
    // warnings and firings as with a tick every second, from some 190 ticks.
    void aMinimisedCountdownSleepsInBetween()
    {
        QStringList warnings;
        QTimer closer;
        startTheDayAtTenPastFive(closer, warnings);

        QStringList firings;
        int ticks = 0;
        QTime now(5, 10, 0, 3);
        tickAt(now);
        while (m_alarmTimer.isActive()) {
            QVERIFY(m_alarmTimer.nextTickIn > 0);
            now = now.addMSecs(m_alarmTimer.nextTickIn + 3);
            tickAt(now);
            ++ticks;
            if (!m_alarmTimer.isActive()) {
                firings << now.toString(QStringLiteral("hh:mm:ss.zzz"));
                if (firings.size() == 1) {
                    now = now.addSecs(2);  // the user looks first
                    m_clock.advanceTo(now);
                    click(QStringLiteral("MoreButton"));
                }
            }
        }
        QCOMPARE(warnings, (QStringList{"02:30", "02:00", "01:30", "01:00", "00:30"}));
        QCOMPARE(firings, (QStringList{"08:00:00.003", "08:03:00.003"}));
        QVERIFY2(ticks < 200, qPrintable(QString::number(ticks)));
    }

    // Restored, the window shows the time at once and wakes with each minute again.
    void restoringCatchesTheClockUp()
    {
        createShownForm("[TAPBELL]\nTONLY=1\n");
        startPhoneCallAtHalfPastSeven();
        tickAt(QTime(5, 10, 0, 3));
        QCOMPARE(m_alarmTimer.nextTickIn, qint64(8399997));  // minimised: nothing until the alarm
        m_clock.time = QTime(5, 12, 30, 500);
        m_form->showNormal();
        QCOMPARE(text("NowTimePanel2"), QStringLiteral("05:12"));
        QCOMPARE(m_alarmTimer.nextTickIn, qint64(29500));
        QVERIFY(state().AlarmArmed);
    }

    // Shown, the window wakes at the minute, when the panels change; a choice
    // that makes the armed alarm due now is ticked at once.
    void theShownClockWakesWithTheMinute()
    {
        createShownForm("[TAPBELL]\nTONLY=1\n");
        m_clock.time = QTime(7, 0);
        startPhoneCallAtHalfPastSeven();
        m_form->showNormal();
        tickAt(QTime(7, 10, 20, 3));
        QCOMPARE(text("NowTimePanel2"), QStringLiteral("07:10"));
        QCOMPARE(m_alarmTimer.nextTickIn, qint64(39997));
        tickAt(QTime(7, 11, 0, 3));
        QCOMPARE(text("NowTimePanel2"), QStringLiteral("07:11"));
        QCOMPARE(control<QProgressBar>(QStringLiteral("TimeProgressBar"))->value(), (2 * 431 + 1) / 3 + 5);

        m_clock.time = QTime(7, 15, 30);
        click(QStringLiteral("SpeedButtonM4"));  // 07:15, the minute under way
        QCOMPARE(m_alarmTimer.nextTickIn, qint64(0));
        tickAt(QTime(7, 15, 30, 3));
        QVERIFY(alarmPanelShown());
        QVERIFY(!state().AlarmArmed);
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    application.setTitle(QStringLiteral("Tapbell"));
    TestAlarm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm.moc"
