/*
 * Checks how the program's arguments become a plan for the alarm. The first argument holds an hour
 * pair, a minute pair and a letter that says how to read them; the second names an activity and
 * the third is the banner text. PlanCommandLine gets both the time the plan is applied and the
 * time the program started, and returns the choices, whether to go on, and any message or note. In
 * a plan, -1 stands for an hour or minute left unchosen and 0 for no activity. Smaller tests cover
 * the reading of a typed time and the two options.
 */
#include "CommandLine.h"
#include "ProgramOptions.h"

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");  // null: refused
        QTest::newRow("h:m") << "07:30" << QTime(7, 30);
        QTest::newRow("h:m:s") << "07:30:00" << QTime(7, 30);
        QTest::newRow("one digit each") << "7:5:9" << QTime(7, 5, 9);
        // Blanks may stand around numbers and separators but not between two digits, as the row
        // with 3 0 shows.
        QTest::newRow("blanks before numbers, separators and at the end") << " 7 : 30 :00  " << QTime(7, 30);
        QTest::newRow("latest") << "23:59:59" << QTime(23, 59, 59);
        QTest::newRow("hour 24") << "24:00" << QTime();
        QTest::newRow("minute 60") << "07:60" << QTime();
        QTest::newRow("second 60") << "07:30:60" << QTime();
        QTest::newRow("no minute") << "07:" << QTime();
        QTest::newRow("no separator") << "0730" << QTime();
        QTest::newRow("trailing text") << "07:30x" << QTime();
        QTest::newRow("blank inside a number") << "07:3 0" << QTime();
        QTest::newRow("sign") << "-1:30" << QTime();
        QTest::newRow("tab is no blank") << "\t7:30" << QTime();
        // The value decides, not the length, so leading zeros do no harm. In the next row the
        // number is far beyond 64 bits and must be refused, not wrapped round to something that
        // looks like an hour.
        QTest::newRow("a long run of digits") << "0000000000000000000007:30" << QTime(7, 30);
        QTest::newRow("a huge number") << "99999999999999999999:30" << QTime();
        // QChar::isDigit() accepts these full-width digits too, so a reader built on it alone
        // would let them through.
        QTest::newRow("wide digits") << "０７:30" << QTime();
        QTest::newRow("empty") << "" << QTime();
        QTest::newRow("three separators") << "1:2:3:4" << QTime();
    }

    void timeFromText()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const std::optional<QTime> read = TimeFromText(text);
        // An invalid QTime in the table means that the text must be refused; midnight would be a
        // valid time and can't be confused with it.
        QCOMPARE(read.has_value(), time.isValid());
        if (read)
            QCOMPARE(*read, time);
    }

    void plan_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("activity");
        QTest::addColumn<bool>("pressStart");
        QTest::addColumn<QString>("message");

        // A null string, which equals the empty message expected when nothing is wrong.
        const QString none;
        // The %1 takes the four characters of the time without the letter, as in 2599 for 2599c.
        const QString badTime = QStringLiteral("アラーム時刻を指定したパラメータ %1 は不適当な値です");
        const QString badOffset = QStringLiteral("加算時間を指定したパラメータ %1 は不適当な値です");
        const QStringList phone{"0730c", "電話"};
        QTest::newRow("0730c before the time") << phone << QTime(7, 29, 59) << true << 7 << 30 << 3 << true << none;
        QTest::newRow("0730c on the time") << phone << QTime(7, 30) << true << 7 << 30 << 3 << true << none;
        // The check is exact to the millisecond: 07:30:00.000 in the row above still goes on, but
        // half a second later the plan ends, with nothing chosen and no start.
        QTest::newRow("0730c past the time: end") << phone << QTime(7, 30, 0, 500) << false << -1 << -1 << 0 << false << none;
        QTest::newRow("0730C past the time: end") << QStringList{"0730C", "電話"} << QTime(7, 30, 0, 500) << false << -1 << -1 << 0 << false << none;
        // A capital letter reads the time in the same way, past check included, but leaves the
        // start button alone.
        QTest::newRow("0730C chooses without starting") << QStringList{"0730C", "電話"} << QTime(7, 0) << true << 7 << 30 << 3 << false << none;
        QTest::newRow("0730- no past check") << QStringList{"0730-", "電話"} << QTime(8, 0) << true << 7 << 30 << 3 << true << none;
        // A letter with no meaning still chooses hour and minute; it brings neither a past check
        // nor a start.
        QTest::newRow("0730x other letter") << QStringList{"0730x", "電話"} << QTime(8, 0) << true << 7 << 30 << 3 << false << none;
        QTest::newRow("0730 no letter") << QStringList{"0730", "電話"} << QTime(8, 0) << true << 7 << 30 << 3 << false << none;
        QTest::newRow("0730c without activity") << QStringList{"0730c"} << QTime(7, 0) << true << 7 << 30 << 0 << true << none;
        // Minutes can be chosen in steps of five only, so 32 leaves the minute open while the hour
        // still counts, and so does the start.
        QTest::newRow("0732c: off the grid") << QStringList{"0732c"} << QTime(7, 0) << true << 7 << -1 << 0 << true << none;
        // An a adds to the current time: 10:07:45 plus 30 minutes is 10:37, rounded down to the
        // grid as 10:35.
        QTest::newRow("0030a at 10:07:45") << QStringList{"0030a", "食事"} << QTime(10, 7, 45) << true << 10 << 35 << 4 << true << none;
        QTest::newRow("0030a past midnight") << QStringList{"0030a"} << QTime(23, 50) << true << 0 << 20 << 0 << true << none;
        QTest::newRow("0014A rounds 10:21 down") << QStringList{"0014A"} << QTime(10, 7) << true << 10 << 20 << 0 << false << none;
        // 10:08 rounds down to 10:05, two minutes before now. There is no past check for added
        // times, so the plan goes on.
        QTest::newRow("0001a rounds into the past") << QStringList{"0001a"} << QTime(10, 7) << true << 10 << 5 << 0 << true << none;
        QTest::newRow("2599c") << QStringList{"2599c"} << QTime(7, 0) << true << -1 << -1 << 0 << true << badTime.arg("2599");
        // Hour and minute are judged separately: 25 is no hour, but 00 is kept, and the message
        // names the whole time.
        QTest::newRow("2500c keeps minute 00") << QStringList{"2500c"} << QTime(7, 0) << true << -1 << 0 << 0 << true << badTime.arg("2500");
        QTest::newRow("9900a") << QStringList{"9900a"} << QTime(7, 0) << true << -1 << 0 << 0 << true << badOffset.arg("9900");
        // Without a known letter a bad time gives no message, though the hour and minute stay open
        // as before.
        QTest::newRow("2599x: nothing converted") << QStringList{"2599x"} << QTime(7, 0) << true << -1 << -1 << 0 << false << none;
        QTest::newRow("characters after the fifth") << QStringList{"0730cxyz"} << QTime(7, 0) << true << 7 << 30 << 0 << true << none;
        QTest::newRow("話 alone") << QStringList{"0730C", "話"} << QTime(7, 0) << true << 7 << 30 << 3 << false << none;
        // The rows fit a search for the whole argument in the activity names run together: 話食
        // spans the end of 電話 and the start of 食事, and counts as the one it begins in. 電話する is
        // longer than what stands there and finds nothing.
        QTest::newRow("話食 starts in the phone call") << QStringList{"0730C", "話食"} << QTime(7, 0) << true << 7 << 30 << 3 << false << none;
        QTest::newRow("寝る, the last") << QStringList{"0730C", "寝る"} << QTime(7, 0) << true << 7 << 30 << 8 << false << none;
        QTest::newRow("電話する matches nothing") << QStringList{"0730C", "電話する"} << QTime(7, 0) << true << 7 << 30 << 0 << false << none;
        QTest::newRow("empty first argument") << QStringList{"", "電話"} << QTime(7, 0) << true << -1 << -1 << 3 << false << none;
        QTest::newRow("no arguments") << QStringList{} << QTime(7, 0) << true << -1 << -1 << 0 << false << none;
        // A single character still makes an hour pair, read as 0; the missing second pair leaves
        // the minute at -1.
        QTest::newRow("one character: first pair") << QStringList{"0"} << QTime(7, 0) << true << 0 << -1 << 0 << false << none;
        // U+1F514 is two UTF-16 units but one character: the letter is still the fifth.
        QTest::newRow("a character outside the BMP") << QStringList{"0\U0001F51430c"} << QTime(7, 0) << true << -1 << 30 << 0 << true
                                                     << badTime.arg("0\U0001F51430");
        // The fifth character is the bell, which is no known letter, so the time is chosen without
        // a start.
        QTest::newRow("outside the BMP, last") << QStringList{"0730\U0001F514"} << QTime(7, 0) << true << 7 << 30 << 0 << false << none;
    }

    void plan()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QTime, now);
        // Start time and current time are the same here; pastCheckUsesTheStartTime sets them
        // apart.
        const CommandLinePlan plan = PlanCommandLine(arguments, now, now);
        QTEST(plan.goOn, "goOn");
        QTEST(plan.hour, "hour");
        QTEST(plan.minute, "minute");
        QTEST(plan.activity, "activity");
        QTEST(plan.pressStart, "pressStart");
        QTEST(plan.message, "message");
    }

    // A slow start (a big settings file) must not make a clock time count
    // as passed: the check is against the moment the program was started.
    // A time from now is still added to the time it is applied at.
    // A time that chooses less than it names says so on standard error;
    // one told in a box already does not.
    void noteOnWhatIsLeftUnchosen_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("minute");  // named in the note; empty: no note
        QTest::newRow("0733c") << "0733c" << "33";
        QTest::newRow("0733 no letter") << "0733" << "33";
        QTest::newRow("0730c") << "0730c" << "";
        // 07:00 plus 14 minutes is rounded to 07:10. The argument names a span and not a minute,
        // so nothing it named was left out.
        QTest::newRow("0014A rounds") << "0014A" << "";
        QTest::newRow("2599c is told in a box") << "2599c" << "";
        // Half a minute pair, or letters in its place as in the next row, leaves the minute open
        // without a note, since there is no number to report.
        QTest::newRow("073: no minute") << "073" << "";
        QTest::newRow("07ab: no number") << "07ab" << "";
    }

    void noteOnWhatIsLeftUnchosen()
    {
        QFETCH(QString, argument);
        QFETCH(QString, minute);
        const CommandLinePlan plan = PlanCommandLine({argument}, QTime(7, 0), QTime(7, 0));
        if (minute.isEmpty()) {
            // Rows without a note end here, as the checks below would fail on an empty text.
            QCOMPARE(plan.note, QString());
            return;
        }
        QCOMPARE(plan.minute, -1);
        // The note goes to standard error, so it must name the program and stay on one line; the
        // rest of the wording is left free.
        QVERIFY2(plan.note.startsWith(QLatin1String("tapbell: ")) && plan.note.contains(minute)
                     && plan.note.contains(QLatin1String("steps of five")) && !plan.note.contains(u'\n'),
                 qPrintable(plan.note));
    }

    void firstRunNote()
    {
        // Without arguments there is nothing to be ignored, so a first run says nothing.
        QCOMPARE(FirstRunCommandLineNote({}), QString());
        const QString note = FirstRunCommandLineNote({"0730c", "電話", "会議室へ"});
        QVERIFY2(note.startsWith(QLatin1String("tapbell: ")) && note.contains(QLatin1String("no settings"))
                     && !note.contains(u'\n'),
                 qPrintable(note));
    }

    void pastCheckUsesTheStartTime_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QTime>("startedAt");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<int>("minute");
        // Started 15 seconds before 07:30 and applied 4 seconds after it: measured against the
        // time of applying, the plan would end here.
        QTest::newRow("0730c started before, applied after") << QStringList{"0730c", "電話"} << QTime(7, 29, 45)
                                                             << QTime(7, 30, 4) << true << 30;
        QTest::newRow("0730C started before, applied after") << QStringList{"0730C"} << QTime(7, 29, 59, 999)
                                                             << QTime(7, 31) << true << 30;
        QTest::newRow("0730c started after") << QStringList{"0730c"} << QTime(7, 30, 0, 1) << QTime(7, 30, 0, 1) << false << -1;
        // The sum uses the time of applying: 10:05:01 plus 30 minutes gives 35. From the start
        // time, 10:04:59, it would be 10:34 and round down to 30.
        QTest::newRow("0030a from the time applied") << QStringList{"0030a"} << QTime(10, 4, 59) << QTime(10, 5, 1)
                                                     << true << 35;
    }

    void pastCheckUsesTheStartTime()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QTime, startedAt);
        QFETCH(QTime, now);
        // The time of applying comes before the start time. Both are QTime, so the compiler
        // wouldn't notice a swap.
        const CommandLinePlan plan = PlanCommandLine(arguments, now, startedAt);
        QTEST(plan.goOn, "goOn");
        QTEST(plan.minute, "minute");
    }

    void bannerMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("banner");
        QTest::newRow("as typed") << QStringList{"0730C", "電話", "会議室へ"} << "会議室へ";
        // The text is taken over unescaped; markup is dealt with where a notice is built, not
        // here.
        QTest::newRow("kept as written") << QStringList{"", "", "<b>x</b>"} << "<b>x</b>";
        QTest::newRow("none") << QStringList{"0730C", "電話", ""} << "";
        QTest::newRow("a fourth argument is ignored") << QStringList{"", "", "a", "b"} << "a";
    }

    void bannerMessage()
    {
        QFETCH(QStringList, arguments);
        QTEST(PlanCommandLine(arguments, QTime(7, 0), QTime(7, 0)).banner, "banner");
    }

    // Arguments from outside can be anything: no crash, and what is usable is used.
    void hostileArguments()
    {
        // A little over a million characters, used for all three arguments; the banner must keep
        // its full length.
        const QString huge(1 << 20, QLatin1Char('7'));
        const CommandLinePlan longOne = PlanCommandLine({huge + QLatin1String("c"), huge, huge}, QTime(7, 0), QTime(7, 0));
        QCOMPARE(longOne.hour, -1);  // "77" is no hour
        QCOMPARE(longOne.banner.size(), huge.size());
        // The literal is split before the c because c is a hex digit and would otherwise become
        // part of \x7f. The line break and \x01 form the minute pair, which is no number, and the
        // NUL in front keeps 電話 from matching.
        const CommandLinePlan controls = PlanCommandLine({QStringLiteral("07\n\x01\x7f" "c"), QString(QChar(0)) + QStringLiteral("電話")}, QTime(7, 0), QTime(7, 0));
        QCOMPARE(controls.hour, 7);
        QCOMPARE(controls.minute, -1);
        QCOMPARE(controls.activity, 0);
        // QString::fromUtf8() turns the invalid bytes into replacement characters, so they reach
        // the plan as ordinary characters that are no minute and no activity.
        const CommandLinePlan replaced = PlanCommandLine({QString::fromUtf8("07\xff\xfe" "c"), QString::fromUtf8("\xe9\x9b")}, QTime(7, 0), QTime(7, 0));
        QCOMPARE(replaced.hour, 7);
        QCOMPARE(replaced.activity, 0);
    }

    // Only the very argument lists "--help" and "--version" are options.
    void programOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("option");
        // An option counts only when it is the sole argument and spelled exactly so. Anything else
        // stays an alarm's argument, so --help can even serve as a banner message.
        QTest::newRow("--help") << QStringList{"--help"} << int(ProgramOption::Help);
        QTest::newRow("--version") << QStringList{"--version"} << int(ProgramOption::Version);
        QTest::newRow("none") << QStringList{} << int(ProgramOption::None);
        QTest::newRow("an alarm") << QStringList{"0730c", "電話"} << int(ProgramOption::None);
        QTest::newRow("with more after it") << QStringList{"--help", "電話"} << int(ProgramOption::None);
        QTest::newRow("as a message") << QStringList{"0730c", "電話", "--help"} << int(ProgramOption::None);
        QTest::newRow("-h") << QStringList{"-h"} << int(ProgramOption::None);
        QTest::newRow("other case") << QStringList{"--HELP"} << int(ProgramOption::None);
    }

    void programOption()
    {
        QFETCH(QStringList, arguments);
        // Both sides are turned into int because the table's column holds the enum values as int.
        QTEST(int(ProgramOptionAsked(arguments)), "option");
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
