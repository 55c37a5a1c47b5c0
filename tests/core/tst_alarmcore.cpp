/*
 * Drives one Alarm through choosing, arming, ticking, ringing, snoozing and clearing, and checks
 * its state and the decision each tick returns. The usual order is to choose a time, call start()
 * and then pass moments to tick(), which answers with nothing, a warning or the firing. Every
 * moment is handed in, so sleeps, clock changes and late ticks are simply gaps or jumps between
 * two arguments. Tests build a new Alarm of their own, and the one thing they share is the
 * process's time zone, set before the first of them runs.
 */
#include "Alarm.h"

#include <QTest>

#include <climits>
#include <functional>
#include <utility>
#include <vector>

#include <ctime>

// The alarm's transitions, driven by the times passed in. Local times are
// Berlin's, for its two clock changes: 2026-03-29 02:00 CET -> 03:00 CEST
// and 2026-10-25 03:00 CEST -> 02:00 CET.
class TestAlarmCore : public QObject {
    Q_OBJECT

    // "2026-12-15 07:30:00" reads as local time; "...Z" as UTC, for the
    // hour an autumn clock reads twice.
    static QDateTime at(const QString& text)
    {
        // A local reading such as 02:30 on 2026-10-25 names two moments an hour apart, so rows
        // that need one of them give it in UTC, and it is converted to the local time the alarm
        // works in.
        const QDateTime moment = text.endsWith(QLatin1Char('Z'))
            ? QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime()
            : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // A mistyped time in a table stops the whole run here, instead of passing an invalid
        // moment on to the alarm.
        if (!moment.isValid())
            qFatal("bad time %s", qPrintable(text));
        return moment;
    }

    static QList<QDateTime> times(const QStringList& texts)
    {
        // Keeps the order of the texts, since firingTick is an index into this list.
        QList<QDateTime> moments;
        for (const QString& text : texts)
            moments << at(text);
        return moments;
    }

    static void choose(Alarm& alarm, int hour, int minute, const QDateTime& now)
    {
        // Hour and minute take the current moment because a choice made on an armed alarm reckons
        // its due moment anew; choiceWhileArmed uses this helper for just that.
        alarm.chooseHour(hour, now);
        alarm.chooseMinute(minute, now);
        alarm.chooseActivity(3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QTest calls this slot before all others. tzset() makes the C library read the changed
        // TZ, and the July offset of two hours proves that the zone and its summer time are really
        // in force; without them the rows about clock changes would mean nothing.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QCOMPARE(at("2026-07-01 12:00:00.000").offsetFromUtc(), 2 * 3600);
    }

    // Armed at `armedAt` for hh:mm, then ticked at each of `ticks` in turn:
    // which tick fires it (-1: none), and the moment it was armed for.
    void dueMoment_data()
    {
        QTest::addColumn<QString>("armedAt");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QStringList>("ticks");
        // Counted from 0, so 1 means the second tick in the list.
        QTest::addColumn<int>("firingTick");

        QTest::newRow("armed before its minute") << "2026-12-15 07:00:00.000" << 7 << 30 << "2026-12-15 07:30:00.000"
            << QStringList{"2026-12-15 07:29:59.999", "2026-12-15 07:30:00.003", "2026-12-15 07:30:01.003"} << 1;
        // The whole minute counts as current: armed 40 seconds into it, the alarm is due at the
        // minute's start, already past, and so fires on the first tick.
        QTest::newRow("armed inside its minute: at once") << "2026-12-15 07:30:40.000" << 7 << 30
            << "2026-12-15 07:30:00.000" << QStringList{"2026-12-15 07:30:41.003"} << 0;
        // One minute later the same time means tomorrow. The first tick comes after today's 07:30
        // and must stay quiet.
        QTest::newRow("armed after its minute: tomorrow") << "2026-12-15 07:31:00.000" << 7 << 30
            << "2026-12-16 07:30:00.000"
            << QStringList{"2026-12-15 07:31:01.003", "2026-12-16 07:29:59.003", "2026-12-16 07:30:00.003"} << 2;
        QTest::newRow("armed for midnight at 23:59") << "2026-12-15 23:59:00.000" << 0 << 0 << "2026-12-16 00:00:00.000"
            << QStringList{"2026-12-15 23:59:59.003", "2026-12-16 00:00:00.003"} << 1;
        // No tick falls inside the alarm's minute. A tick fires once the due moment is reached or
        // passed, however late it comes, so the alarm isn't lost; a check for an equal hour and
        // minute would miss it.
        QTest::newRow("a sleep of minutes across it") << "2026-12-15 07:00:00.000" << 7 << 30
            << "2026-12-15 07:30:00.000" << QStringList{"2026-12-15 07:20:00.003", "2026-12-15 07:45:12.000"} << 1;
        QTest::newRow("a sleep of days across it") << "2026-12-15 07:00:00.000" << 7 << 30 << "2026-12-15 07:30:00.000"
            << QStringList{"2026-12-15 07:20:00.003", "2026-12-18 03:10:00.000"} << 1;
        QTest::newRow("clock set forward past it") << "2026-12-15 07:00:00.000" << 7 << 30 << "2026-12-15 07:30:00.000"
            << QStringList{"2026-12-15 07:29:58.003", "2026-12-15 09:00:00.000"} << 1;
        // Arming fixes one moment, which a clock set back doesn't move: the alarm rings when the
        // clock reaches 07:30 again, at index 3.
        QTest::newRow("clock set back before it") << "2026-12-15 07:00:00.000" << 7 << 30 << "2026-12-15 07:30:00.000"
            << QStringList{"2026-12-15 07:20:00.003", "2026-12-15 06:10:00.003", "2026-12-15 07:29:59.003",
                           "2026-12-15 07:30:00.003"}
            << 3;
        // Firing disarms the alarm, so meeting 07:30 a second time gives nothing.
        QTest::newRow("clock set back after it rang: once") << "2026-12-15 07:00:00.000" << 7 << 30
            << "2026-12-15 07:30:00.000"
            << QStringList{"2026-12-15 07:30:00.003", "2026-12-15 07:00:00.003", "2026-12-15 07:30:00.003"} << 0;
        // 02:30 doesn't exist on this day. The alarm is due at the end of the gap, 03:00, and not
        // at 03:30; the two ticks are one real second apart.
        QTest::newRow("spring: in the skipped hour, at its end") << "2026-03-29 01:00:00.000" << 2 << 30
            << "2026-03-29 03:00:00.000" << QStringList{"2026-03-29 01:59:59.003", "2026-03-29 03:00:00.003"} << 1;
        QTest::newRow("spring: just after the skip") << "2026-03-29 01:00:00.000" << 3 << 0 << "2026-03-29 03:00:00.000"
            << QStringList{"2026-03-29 01:59:59.003", "2026-03-29 03:00:00.003"} << 1;
        // Armed after the gap, 02:30 is already past for that day, so the next day's ordinary
        // 02:30 is taken.
        QTest::newRow("spring: the day after, as usual") << "2026-03-29 04:00:00.000" << 2 << 30
            << "2026-03-30 02:30:00.000" << QStringList{"2026-03-30 02:29:59.003", "2026-03-30 02:30:00.003"} << 1;
        // 02:30 is read first at 00:30 UTC and again at 01:30 UTC. The first reading rings, and
        // the tick at the second finds the alarm disarmed.
        QTest::newRow("autumn: the first of the two readings, once") << "2026-10-25 01:00:00.000" << 2 << 30
            << "2026-10-25T00:30:00.000Z"
            << QStringList{"2026-10-25T00:29:59.003Z", "2026-10-25T00:30:00.003Z", "2026-10-25T01:30:00.003Z"} << 1;
        // 01:10 UTC is 02:10 on the second pass, when the first 02:30 is gone. The second one, 20
        // minutes ahead, is taken rather than the next day's.
        QTest::newRow("autumn: armed between the two readings") << "2026-10-25T01:10:00.000Z" << 2 << 30
            << "2026-10-25T01:30:00.000Z" << QStringList{"2026-10-25T01:29:59.003Z", "2026-10-25T01:30:00.003Z"} << 1;
    }

    void dueMoment()
    {
        QFETCH(QString, armedAt);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QStringList, ticks);
        QFETCH(int, firingTick);
        Alarm alarm;
        choose(alarm, hour, minute, at(armedAt));
        alarm.start(at(armedAt));
        QFETCH(QString, due);
        // Both sides are compared in UTC, so the two readings of an autumn hour can't be mistaken
        // for each other, and a failure prints them apart.
        QCOMPARE(alarm.dueMoment().toUTC(), at(due).toUTC());
        int fired = -1;
        int firings = 0;
        const QList<QDateTime> moments = times(ticks);
        // Ticking goes on after a firing, so a second one would be counted; fired keeps the index
        // of the first.
        for (int i = 0; i < moments.size(); ++i) {
            if (alarm.tick(moments[i]).action == TickAction::Fire) {
                ++firings;
                if (fired < 0)
                    fired = i;
            }
        }
        QCOMPARE(fired, firingTick);
        QCOMPARE(firings, firingTick < 0 ? 0 : 1);
        // A firing must also leave the state disarmed.
        QCOMPARE(alarm.state().AlarmArmed, firingTick < 0);
    }

    // One tick a second, a few milliseconds after it turns, from 05:10 up
    // to the alarm at 08:00: the warnings given, and one firing.
    void warningsOnTheWay_data()
    {
        QTest::addColumn<int>("intervalMode");
        QTest::addColumn<QStringList>("warnings");
        // At 05:10 there are 2:50 left, so 02:30:00 is the first mark on the way. It is given at
        // 05:29:59.007, when 2:30:00.993 remain.
        QTest::newRow("every 30 minutes") << 1
            << QStringList{"02:30:00", "02:00:00", "01:30:00", "01:00:00", "00:30:00"};
        QTest::newRow("every 60 minutes") << 2 << QStringList{"02:00:00", "01:00:00"};
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("unknown mode") << 3 << QStringList{};
    }

    void warningsOnTheWay()
    {
        QFETCH(int, intervalMode);
        Alarm alarm;
        const QDateTime start = at("2026-12-15 05:10:00.007");
        choose(alarm, 8, 0, start);
        alarm.chooseInterval(intervalMode);
        alarm.start(start);
        QStringList warnings;
        int fired = 0;
        // The loop runs on for five ticks from 08:00:00.007, so an alarm that rang on each of them
        // would show in the count.
        for (QDateTime now = start; now < at("2026-12-15 08:00:05.000"); now = now.addSecs(1)) {
            const TickDecision decision = alarm.tick(now);
            if (decision.action == TickAction::Warn)
                warnings << decision.remaining;
            else if (decision.action == TickAction::Fire)
                ++fired;
        }
        QTEST(warnings, "warnings");
        QCOMPARE(fired, 1);
    }

    // A warning whose second passed unseen is not given late.
    void missedWarningIsNotGivenLate()
    {
        Alarm alarm;
        choose(alarm, 8, 0, at("2026-12-15 07:00:00.000"));
        alarm.chooseInterval(1);
        alarm.start(at("2026-12-15 07:00:00.000"));
        QCOMPARE(int(alarm.tick(at("2026-12-15 07:29:58.003")).action), int(TickAction::Nothing));
        // At 07:29:58.003 the time left still reads 00:30:01, and by this tick it reads 00:29:54.
        // The second that reads 00:30:00 was jumped over, so its warning is dropped, while the
        // alarm below still fires.
        QCOMPARE(int(alarm.tick(at("2026-12-15 07:30:05.003")).action), int(TickAction::Nothing));
        QCOMPARE(int(alarm.tick(at("2026-12-15 08:00:00.003")).action), int(TickAction::Fire));
    }

    // A choice made while armed moves the alarm, reckoned from that moment.
    void choiceWhileArmed_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("due");
        QTest::newRow("a later minute") << 7 << 45 << "2026-12-15 07:45:00.000";
        // 07:10 began 20 seconds before the choice, but its minute is still running, so it counts
        // as due now.
        QTest::newRow("the current minute: at once") << 7 << 10 << "2026-12-15 07:10:00.000";
        QTest::newRow("an earlier hour: tomorrow") << 6 << 30 << "2026-12-16 06:30:00.000";
    }

    void choiceWhileArmed()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, due);
        Alarm alarm;
        choose(alarm, 7, 30, at("2026-12-15 07:00:00.000"));
        alarm.start(at("2026-12-15 07:00:00.000"));
        // Hour and minute are changed in two calls on an armed alarm, with no new start(); the due
        // moment must be right after the second.
        choose(alarm, hour, minute, at("2026-12-15 07:10:20.000"));
        QCOMPARE(alarm.dueMoment(), at(due));
        // The expected action follows from the row: only a due moment already reached by this
        // tick, such as 07:10:00, fires.
        QCOMPARE(int(alarm.tick(at("2026-12-15 07:10:21.003")).action),
                 int(at(due) <= at("2026-12-15 07:10:21.003") ? TickAction::Fire : TickAction::Nothing));
    }

    void clearDisarms()
    {
        Alarm alarm;
        choose(alarm, 7, 30, at("2026-12-15 07:00:00.000"));
        alarm.start(at("2026-12-15 07:00:00.000"));
        alarm.clear();
        // An invalid QDateTime stands for an alarm that isn't armed.
        QVERIFY(!alarm.dueMoment().isValid());
        QVERIFY(!alarm.state().AlarmArmed);
        QCOMPARE(alarm.state().AlarmHour, UnsetMarker);
        // The tick comes just past the old due moment, which must have no effect any more.
        QCOMPARE(int(alarm.tick(at("2026-12-15 07:30:00.003")).action), int(TickAction::Nothing));
    }

    // Whoever plans the clock's ticks hears of every change that can move the
    // next one: a transition that forgot to tell would lose a warning or the alarm.
    void everyChangeOfTheNextMomentIsTold()
    {
        Alarm alarm;
        int told = 0;
        // The callback refers to a local counter, which is declared after the alarm, so the alarm
        // must not call it while being destroyed.
        alarm.setNextMomentChanged([&told] { ++told; });
        const QDateTime now = at("2026-12-15 07:00:00.000");
        // The changes run in this order on one alarm, and later ones build on earlier ones: start
        // needs the hour and minute, and snooze needs the started alarm, which it first brings to
        // ring at 07:30.
        const std::vector<std::pair<const char*, std::function<void()>>> changes{
            {"hour", [&] { alarm.chooseHour(7, now); }},
            {"minute", [&] { alarm.chooseMinute(30, now); }},
            {"interval", [&] { alarm.chooseInterval(1); }},
            {"default interval", [&] { alarm.chooseDefaultInterval(2); }},
            {"start", [&] { alarm.chooseActivity(3); alarm.start(now); }},
            {"snooze", [&] { QVERIFY(alarm.tick(at("2026-12-15 07:30:00.000")).action == TickAction::Fire); alarm.snooze(); }},
            {"clear", [&] { alarm.clear(); }},
        };
        for (const auto& [what, change] : changes) {
            // The count has to rise but not by exactly one, so a change may tell more than once.
            const int before = told;
            change();
            QVERIFY2(told > before, what);
        }
    }

    // The voice speaks for the activity whose button is down, and for none once it is up.
    void voiceFollowsTheActivityButton()
    {
        Alarm alarm;
        QCOMPARE(alarm.voiceFileName(), QString());
        alarm.chooseActivity(3);
        QCOMPARE(alarm.voiceFileName(), QStringLiteral("Voice3.WAV"));
        alarm.releaseActivity();
        // Releasing the button leaves the chosen activity in the state; only the voice goes. The
        // two must therefore be kept apart.
        QCOMPARE(alarm.state().AlarmActivity, QStringLiteral("3"));
        QCOMPARE(alarm.voiceFileName(), QString());
        alarm.chooseActivity(8);
        QCOMPARE(alarm.voiceFileName(), QStringLiteral("Voice8.WAV"));
        alarm.clear();
        QCOMPARE(alarm.voiceFileName(), QString());
    }

    // Rung at hh:mm, snoozed: the new time in the fields and the moment, once only.
    void snooze_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("newTime");
        QTest::addColumn<QString>("due");
        QTest::newRow("07:30 + 3") << 7 << 30 << 3 << "07:33" << "2026-12-15 07:33:00.000";
        // The due moment carries a date: passing midnight moves it to the 16th, although the
        // fields just show 00:01.
        QTest::newRow("23:58 + 3: past midnight") << 23 << 58 << 3 << "00:01" << "2026-12-16 00:01:00.000";
        QTest::newRow("wait 0: at once") << 7 << 30 << 0 << "07:30" << "2026-12-15 07:30:00.000";
        // A negative wait can lead back into the day before. That moment is already past, so the
        // alarm would ring at its next tick.
        QTest::newRow("wait -5 before midnight") << 0 << 2 << -5 << "23:57" << "2026-12-14 23:57:00.000";
        // A hand-edited file may hold any wait; beyond a day it counts as the time of day it reaches.
        QTest::newRow("wait 2147483647") << 7 << 30 << INT_MAX << "09:37" << "2026-12-16 09:37:00.000";
        // 1491308 days and 128 minutes back reach 05:22, yet the due moment is only one day back.
        // A wait that leaves the day downwards lands on the day before, and one that leaves it
        // upwards, as in the row above, on the day after.
        QTest::newRow("wait -2147483648") << 7 << 30 << INT_MIN << "05:22" << "2026-12-14 05:22:00.000";
    }

    void snooze()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, wait);
        QFETCH(QString, due);
        Alarm alarm;
        alarm.setWaitMinutes(wait);
        // Pads both numbers to two digits, as the format in at() requires. The alarm is armed at
        // the very start of its own minute, so the next tick already fires.
        const QDateTime armedAt = at(QStringLiteral("2026-12-15 %1:%2:00.000").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
        choose(alarm, hour, minute, armedAt);
        // Snoozing is possible only after a ring, not just because a time is chosen.
        QVERIFY(!alarm.canSnooze());
        alarm.start(armedAt);
        QCOMPARE(int(alarm.tick(armedAt.addMSecs(3)).action), int(TickAction::Fire));
        QVERIFY(alarm.canSnooze());
        // Saved after the ring and before snoozing, to show that snoozing changes the time fields
        // but leaves these labels alone.
        const QString hourLabel = alarm.state().AlarmHourLabel;
        const QString planLabel = alarm.planLabel();
        alarm.snooze();
        QCOMPARE(alarm.planLabel(), planLabel);  // the plan as picked, not the snoozed time
        QTEST(alarm.state().AlarmHour + QLatin1Char(':') + alarm.state().AlarmMinute, "newTime");
        QCOMPARE(alarm.state().AlarmHourLabel, hourLabel);  // the planned hour, as chosen
        QVERIFY(alarm.state().AlarmArmed);
        QVERIFY(!alarm.canSnooze());
        QCOMPARE(alarm.dueMoment(), at(due));
        // One millisecond early gives nothing. For wait 0 and the negative waits this moment lies
        // before the tick that rang, which works because the time is only an argument.
        QCOMPARE(int(alarm.tick(at(due).addMSecs(-1)).action), int(TickAction::Nothing));
        QCOMPARE(int(alarm.tick(at(due).addMSecs(3)).action), int(TickAction::Fire));
        // Ringing again after a snooze doesn't allow another one.
        QVERIFY(!alarm.canSnooze());  // once only
    }

    // Clicked after the snoozed time has passed too: it rings at the next tick, not tomorrow.
    void lateSnoozeRingsAtOnce()
    {
        Alarm alarm;
        choose(alarm, 7, 30, at("2026-12-15 07:00:00.000"));
        alarm.start(at("2026-12-15 07:00:00.000"));
        // The decision isn't looked at here; the tick is needed because it makes the alarm ring,
        // without which there is nothing to snooze.
        alarm.tick(at("2026-12-15 07:30:00.003"));
        alarm.snooze();
        // No wait is set, so the default one applies, and its time must be reached by 07:35:01.
        // The new moment counts from the planned 07:30, not from the click.
        QCOMPARE(int(alarm.tick(at("2026-12-15 07:35:01.003")).action), int(TickAction::Fire));
    }

    // What the sound setting needs: an unknown mode from a hand-edited file stays silent.
    void soundNeeds_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("makesSound");
        // Kept apart from makesSound because beeps are a sound that needs no file.
        QTest::addColumn<bool>("playsFile");
        QTest::newRow("silent") << 0 << false << false;
        QTest::newRow("beeps") << 1 << true << false;
        QTest::newRow("WAVE") << 2 << true << true;
        QTest::newRow("MIDI") << 3 << true << true;
        QTest::newRow("unknown") << 7 << false << false;
        QTest::newRow("negative") << -1 << false << false;
    }

    void soundNeeds()
    {
        QFETCH(int, mode);
        Alarm alarm;
        alarm.setSoundMode(mode);
        QTEST(alarm.makesSound(), "makesSound");
        QTEST(alarm.playsFile(), "playsFile");
    }

    void beeps_data()
    {
        QTest::addColumn<int>("beepCount");
        QTest::addColumn<int>("beeps");
        // A count of n gives n + 1 beeps, which is why -1, and not 0, means none.
        QTest::newRow("10: eleven beeps") << 10 << 11;
        QTest::newRow("0: one beep") << 0 << 1;
        QTest::newRow("-1: none") << -1 << 0;
    }

    void beeps()
    {
        QFETCH(int, beepCount);
        BeepSequence sequence(beepCount);
        int beeps = 0;
        // The limit of 100 keeps a sequence that never ends from hanging the test.
        while (sequence.next() && beeps < 100)
            ++beeps;
        QTEST(beeps, "beeps");
        QVERIFY(!sequence.next());  // over for good
    }
};

QTEST_GUILESS_MAIN(TestAlarmCore)
#include "tst_alarmcore.moc"
