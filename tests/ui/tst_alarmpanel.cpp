/*
 * Drives one AlarmPanel through its public calls and reads the outcome back from child widgets
 * found by object name, so these tests depend on those names. init() puts a new panel on a new
 * window before each test function or data row, and cleanup() destroys them, so no firing or
 * snooze carries over. The panel takes an Application, which is why main() builds one itself
 * instead of leaving that to a QTest macro.
 */
#include "AlarmPanel.h"
#include "Application.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

// The alarm panel alone, on a window of the main window's size.
class TestAlarmPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Not deleted here, and not to be used once cleanup() has reset the window.
    AlarmPanel* m_panel = nullptr;

    // Searches the panel's descendants at every depth. A control of the right name but another
    // type counts as missing, and qFatal() ends the run, so callers need no null check.
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        T* found = m_panel->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // QImage's == compares pixels, so two labels can be checked for showing the same picture.
    static QImage imageOf(const QLabel* label) { return label->pixmap().toImage(); }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(590, 321);
        // qApp is typed as the base class; the cast holds only because main() created an
        // Application.
        m_panel = new AlarmPanel(*static_cast<Application*>(qApp), QStringLiteral("the caption"), m_window.get());
        m_window->show();
        // A child is visible only when its window is, so the window must be up before a test asks
        // isVisible().
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // With the window already shown, isHidden() tells that the panel itself was hidden.
    void madeHidden() { QVERIFY(m_panel->isHidden()); }

    void firingShowsThePlanAndTheActivity()
    {
        m_panel->showFiring(QStringLiteral("AM 07:30"), QString());
        m_panel->showActivity(3);
        QVERIFY(m_panel->isVisible());
        QCOMPARE(control<QLabel>("TimePanel")->text(), QStringLiteral("予定 AM 07:30"));
        QCOMPARE(control<QLabel>("AlarmLabel")->text(), QStringLiteral("時間ですよ～"));
        // The number picks the picture: 3 must leave DoImage with the same pixels as DoImage3.
        QCOMPARE(imageOf(control<QLabel>("DoImage")), imageOf(control<QLabel>("DoImage3")));
    }

    // The snoozed panel keeps the time that rang and says, on the screen
    // and to a screen reader, when it rings next, until it does.
    void snoozedStateIsTheLastFiring()
    {
        m_panel->showFiring(QStringLiteral("AM 07:30"), QStringLiteral("資料を持っていく"));
        m_panel->showActivity(3);
        QVERIFY(control("NextRingLabel")->isHidden());
        // The false means no further snooze is allowed, which MoreButton shows below by being
        // disabled.
        m_panel->showSnoozed(false, QStringLiteral("次は 07:33"));
        QCOMPARE(control<QLabel>("AlarmLabel")->text(), QStringLiteral("もう待たない！"));
        QCOMPARE(control("TimePanel")->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
        QCOMPARE(control("TimePanel")->palette().color(QPalette::Window), QColor(0x00, 0x00, 0x80));
        QVERIFY(!control("MoreButton")->isEnabled());
        QCOMPARE(control<QLabel>("TimePanel")->text(), QStringLiteral("予定 AM 07:30"));
        auto* nextRing = control<QLabel>("NextRingLabel");
        QVERIFY(nextRing->isVisible());
        QCOMPARE(nextRing->text(), QStringLiteral("次は 07:33"));
        // Whole on the panel, clear of the buttons and the activity's picture.
        QVERIFY(m_panel->rect().contains(nextRing->geometry()));
        // A label cuts off text that is too wide without any sign, so the text's width is measured
        // against the space inside the label.
        QVERIFY(nextRing->fontMetrics().horizontalAdvance(nextRing->text()) <= nextRing->contentsRect().width());
        for (const char* other : {"MoreButton", "Panel2", "KeyHintLabel"})
            QVERIFY2(!nextRing->geometry().intersects(control(other)->geometry()), other);
        QCOMPARE(m_panel->spokenText(), QStringLiteral("もう待たない！ 予定 AM 07:30 電話 資料を持っていく 次は 07:33"));

        // A new firing drops the next ring time but keeps もう待たない！, because the last snooze allowed
        // no more.
        m_panel->showFiring(QStringLiteral("AM 07:30"), QStringLiteral("資料を持っていく"));
        QVERIFY(nextRing->isHidden());
        QCOMPARE(m_panel->spokenText(), QStringLiteral("もう待たない！ 予定 AM 07:30 電話 資料を持っていく"));
    }

    void buttonsSayWhatWasAsked()
    {
        m_panel->showFiring(QStringLiteral("AM 07:30"), QString());
        int acknowledged = 0, snoozes = 0;
        connect(m_panel, &AlarmPanel::acknowledged, this, [&] { ++acknowledged; });
        connect(m_panel, &AlarmPanel::snoozeAsked, this, [&] { ++snoozes; });
        QTest::mouseClick(control("MoreButton"), Qt::LeftButton);
        // The panel stays answerable after the snooze click: a disabled OK would swallow the next
        // click and leave acknowledged at 0.
        QCOMPARE(snoozes, 1);
        QTest::mouseClick(control("OkButton"), Qt::LeftButton);
        QCOMPARE(acknowledged, 1);
        // The lists are compared in order, so this also fixes the sequence in which Tab is meant
        // to move.
        QCOMPARE(m_panel->tabStops(),
                 (QList<QWidget*>{control("AlarmLabel"), control("OkButton"), control("MoreButton"),
                                  control("DoImage"), control("Panel1")}));
    }

    // Not yet taken, both buttons look unavailable; taken, もう少し待って
    // stays so once the alarm can be put off no more.
    void buttonsShowWhetherTheyAreTaken()
    {
        m_panel->showFiring(QStringLiteral("AM 07:30"), QString());
        m_panel->showAnswersTaken(false);
        QVERIFY(!control("OkButton")->isEnabled() && !control("MoreButton")->isEnabled());
        m_panel->showAnswersTaken(true);
        QVERIFY(control("OkButton")->isEnabled() && control("MoreButton")->isEnabled());
        m_panel->showSnoozed(false, QStringLiteral("次は 07:33"));
        // Off and on again: showAnswersTaken(true) must not revive MoreButton, so the false given
        // to showSnoozed() has to outlast both calls.
        m_panel->showAnswersTaken(false);
        m_panel->showAnswersTaken(true);
        QVERIFY(control("OkButton")->isEnabled() && !control("MoreButton")->isEnabled());
    }

    // Any button shows the caption while held; the release brings the
    // photograph back wherever the pointer has gone.
    void photographShowsItsCaptionWhileHeld_data()
    {
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    void photographShowsItsCaptionWhileHeld()
    {
        QFETCH(Qt::MouseButton, mouseButton);
        m_panel->show();
        QWidget* face = control("FaceImage");
        auto* caption = control<QLabel>("CaptionLabel");
        QCOMPARE(caption->text(), QStringLiteral("the caption"));

        QTest::mousePress(face, mouseButton, {}, QPoint(20, 20));
        QVERIFY(caption->isVisible());
        QVERIFY(!face->isVisible());
        // The face is hidden while the button is held, so the move and the release go to the
        // window, at a point far from the press at (20, 20).
        QTest::mouseMove(m_window.get(), QPoint(580, 310));
        QTest::mouseRelease(m_window.get(), mouseButton, {}, QPoint(580, 310));
        QVERIFY(face->isVisible());
        QVERIFY(!caption->isVisible());
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    TestAlarmPanel test;
    // qExec() returns the number of failed tests, so a zero exit code means success.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarmpanel.moc"
