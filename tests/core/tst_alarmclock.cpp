/*
 * Checks the alarm's time arithmetic with fixed times: the clock face, the time left, the
 * warnings, the wait until the next tick, the snoozed time and whether a planned time has come.
 * Slots work in pairs: the one ending in _data fills a table, and QTest runs its partner once per
 * row, where QFETCH reads a column and QTEST compares a result with one. The current time is
 * passed in as an argument, so results don't depend on when the tests run. The warning and tick
 * rows rest on the time left being cut to whole seconds.
 */
#include "AlarmClock.h"

#include <QTest>

class TestAlarmClock : public QObject {
    Q_OBJECT

    static AlarmState armed(const char* hour, const char* minute, int intervalMode)
    {
        // The fields are set directly, with no call that arms an alarm, so the warning and tick
        // tests depend on this state and the time passed in, not on how the alarm got there.
        AlarmState state;
        state.AlarmHour = QLatin1String(hour);
        state.AlarmMinute = QLatin1String(minute);
        state.AlarmActivity = QStringLiteral("3");
        state.IntervalMode = intervalMode;
        state.AlarmArmed = true;
        return state;
    }

private Q_SLOTS:
    void clockFace_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("twelveHour");
        QTest::addColumn<QString>("twentyFourHour");
        // The expected values fit 5 plus two thirds of the minutes since midnight, rounded to the
        // nearest whole number. 13:07 is 787 minutes, which gives 524.67 and so 530; cutting the
        // fraction off would give 529.
        QTest::addColumn<int>("dayBar");
        QTest::newRow("00:00") << QTime(0, 0) << "AM 12:00" << "00:00" << 5;
        // Seconds don't count towards the face: at 5 minutes and 59.999 seconds it still reads
        // 00:05.
        QTest::newRow("00:05") << QTime(0, 5, 59, 999) << "AM 12:05" << "00:05" << 8;
        QTest::newRow("11:59") << QTime(11, 59) << "AM 11:59" << "11:59" << 484;
        QTest::newRow("12:00") << QTime(12, 0) << "PM 12:00" << "12:00" << 485;
        QTest::newRow("13:07") << QTime(13, 7) << "PM 01:07" << "13:07" << 530;
        QTest::newRow("23:53") << QTime(23, 53) << "PM 11:53" << "23:53" << 960;
        QTest::newRow("23:59") << QTime(23, 59, 59) << "PM 11:59" << "23:59" << 964;
    }

    void clockFace()
    {
        QFETCH(QTime, now);
        const ClockFace face = ClockFaceAt(now);
        QTEST(face.twelveHour, "twelveHour");
        QTEST(face.twentyFourHour, "twentyFourHour");
        QTEST(face.dayBar, "dayBar");
    }

    void remainingTime_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("remaining");
        // 7:59:59.5 are left, and the half second is dropped, not rounded up to 08:00:00.
        QTest::newRow("next day, fraction cut off") << "06" << "00" << QTime(22, 0, 0, 500) << "07:59:59";
        QTest::newRow("later today") << "08" << "00" << QTime(7, 29, 59, 5) << "00:30:00";
        QTest::newRow("just past the minute") << "07" << "30" << QTime(7, 30, 0, 1) << "23:59:59";
        // Exactly on the minute the time left is zero, not a full day; one millisecond later, as
        // in the row above, it runs to the next day's alarm.
        QTest::newRow("on the minute") << "07" << "30" << QTime(7, 30) << "00:00:00";
        QTest::newRow("midnight alarm") << "00" << "00" << QTime(23, 59, 0) << "00:01:00";
    }

    void remainingTime()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QTime, now);
        QTEST(RemainingTimeText(hour, minute, now), "remaining");
    }

    void dueWarning_data()
    {
        QTest::addColumn<int>("intervalMode");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("remaining");
        // The alarm is at 08:00 and 30:00.5 are left, which reads 00:30:00. So the warning belongs
        // to the second before the half hour, 07:29:59, and not to 07:30:00.
        QTest::newRow("half-hour mark") << 1 << QTime(7, 29, 59, 500) << "00:30:00";
        QTest::newRow("hour mark") << 2 << QTime(6, 59, 59, 1) << "01:00:00";
        QTest::newRow("hourly: the half hour is no mark") << 2 << QTime(7, 29, 59, 500) << "";
        QTest::newRow("a second early") << 1 << QTime(7, 29, 58, 500) << "";
        QTest::newRow("last minute: none") << 1 << QTime(7, 59, 0, 500) << "";
        // Past 08:00 the time left counts towards tomorrow's alarm, so the marks go on: 23:30:00.5
        // are left here.
        QTest::newRow("next day's mark") << 1 << QTime(8, 29, 59, 500) << "23:30:00";
        QTest::newRow("none") << 0 << QTime(7, 29, 59, 500) << "";
        QTest::newRow("unknown mode") << 3 << QTime(6, 59, 59, 500) << "";
    }

    void dueWarning()
    {
        QFETCH(int, intervalMode);
        QFETCH(QTime, now);
        QFETCH(QString, remaining);
        // No warning becomes a null string, which QString compares as equal to the empty one in
        // the table.
        QCOMPARE(DueWarning(armed("08", "00", intervalMode), now).value_or(QString()), remaining);
    }

    // The next warning second or the alarm, whichever comes first, and shown,
    // the next minute if it comes sooner (each a whole second).
    void nextTick_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("armedFlag");
        QTest::addColumn<int>("intervalMode");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<qint64>("msecs");
        // From 07:58:10.003 to 07:59:00.000 are 49997 ms. The qint64() is needed because QTest
        // wants a value of exactly the column's type.
        QTest::newRow("shown: the next minute") << true << true << 0 << QTime(7, 58, 10, 3) << qint64(49997);
        QTest::newRow("shown: a warning second first") << true << true << 1 << QTime(7, 29, 58, 3) << qint64(997);
        QTest::newRow("shown, not armed: the next minute") << true << false << 1 << QTime(7, 0, 10, 3) << qint64(49997);
        // With nothing to show and nothing to wait for, the answer is still a finite wait of 24
        // hours.
        QTest::newRow("hidden, not armed: a day") << false << false << 1 << QTime(7, 0, 10, 3) << qint64(86400000);
        QTest::newRow("hidden: the alarm") << false << true << 0 << QTime(7, 58, 10, 3) << qint64(109997);
        QTest::newRow("hidden: the alarm minute") << false << true << 0 << QTime(7, 59, 30, 3) << qint64(29997);
        QTest::newRow("the warning second") << false << true << 1 << QTime(7, 29, 58, 3) << qint64(997);
        // The wait is measured to the start of second 07:29:59, not one second on from the late
        // tick, which would leave the lateness in place.
        QTest::newRow("the warning second, late tick") << false << true << 1 << QTime(7, 29, 58, 900) << qint64(100);
        // The warning second has already begun, so its mark is not aimed at again: 30:00.997
        // remain to the alarm.
        QTest::newRow("just warned: the alarm") << false << true << 1 << QTime(7, 29, 59, 3) << qint64(1800997);
        QTest::newRow("hourly: the half hour is no mark") << false << true << 2 << QTime(7, 29, 58, 3) << qint64(1801997);
        QTest::newRow("hourly mark") << false << true << 2 << QTime(6, 59, 58, 500) << qint64(500);
        QTest::newRow("last minute: no mark") << false << true << 1 << QTime(7, 59, 0, 3) << qint64(59997);
    }

    void nextTick()
    {
        QFETCH(bool, shown);
        QFETCH(bool, armedFlag);
        QFETCH(int, intervalMode);
        QFETCH(QTime, now);
        // The state is armed in every row; a row that is not armed says so through the -1 in
        // toAlarm.
        const AlarmState state = armed("08", "00", intervalMode);
        const qint64 toAlarm = armedFlag ? now.msecsTo(QTime(8, 0)) : -1;
        QTEST(MillisecondsToNextTick(state, now, toAlarm, shown), "msecs");
        // Whatever is asked for, no tick that gives a warning or the firing is skipped.
        const QTime next = now.addMSecs(MillisecondsToNextTick(state, now, toAlarm, shown) + 3);
        // Steps through the seconds that the wait jumps over, with 3 ms added for a timer that
        // comes slightly late. In the row that waits a day, adding 24 hours to a QTime wraps round
        // to the same time, so the loop has nothing to step through.
        for (QTime between = now.addSecs(1); between < next; between = between.addSecs(1)) {
            QVERIFY(!DueWarning(state, between));
            QVERIFY(!armedFlag || between < QTime(8, 0));
        }
    }

    void snooze_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("newHour");
        QTest::addColumn<QString>("newMinute");
        QTest::newRow("07:30 + 3") << "07" << "30" << 3 << "07" << "33";
        QTest::newRow("23:58 + 3 wraps") << "23" << "58" << 3 << "00" << "01";
        QTest::newRow("into the next hour") << "09" << "55" << 9 << "10" << "04";
        QTest::newRow("wait 0") << "07" << "30" << 0 << "07" << "30";
        QTest::newRow("wait -5") << "07" << "30" << -5 << "07" << "25";
        // 2 - 5 is -3 minutes, which has to wrap to 1437, or 23:57; the % operator alone would
        // leave it negative.
        QTest::newRow("wait -5 before midnight") << "00" << "02" << -5 << "23" << "57";
        // 2147483647 minutes are 1491308 days and 127 minutes
        QTest::newRow("wait 2147483647") << "07" << "30" << 2147483647 << "09" << "37";
        // This is 1491308 days and 128 minutes back, so 07:30 becomes 05:22. The number without
        // its sign doesn't fit an int, hence the LL and the cast back to the column's type.
        QTest::newRow("wait -2147483648") << "07" << "30" << int(-2147483648LL) << "05" << "22";
    }

    void snooze()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(int, wait);
        const AlarmTime snoozed = SnoozedAlarmTime(hour, minute, wait);
        QTEST(snoozed.hour, "newHour");
        QTEST(snoozed.minute, "newMinute");
    }

    void plannedTimeHasCome_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("hasCome");
        // The comparison is exact to the millisecond, includes the moment itself and stays within
        // one day, so 00:00 counts as before 07:30.
        QTest::newRow("a millisecond before") << QTime(7, 29, 59, 999) << false;
        QTest::newRow("the very moment") << QTime(7, 30, 0, 0) << true;
        QTest::newRow("within the minute") << QTime(7, 30, 0, 1) << true;
        QTest::newRow("later") << QTime(23, 0) << true;
        QTest::newRow("earlier") << QTime(0, 0) << false;
    }

    void plannedTimeHasCome()
    {
        QFETCH(QTime, now);
        QTEST(PlannedTimeHasCome(QStringLiteral("07"), QStringLiteral("30"), now), "hasCome");
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAlarmClock)
#include "tst_alarmclock.moc"
