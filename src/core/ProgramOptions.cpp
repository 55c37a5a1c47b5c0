/*
 * Recognises the two informational options and builds the texts that answer them.
 * ProgramOptionAsked only classifies the argument list and prints nothing; UsageText and
 * VersionText return complete texts, each ending in its own line break. The activity names in the
 * usage come from ActivityTable, so they follow that table without a change here.
 */
#include "ProgramOptions.h"

#include "ActivityTable.h"

// The list must come without the program's own name, as one more element would make both
// comparisons fail.
ProgramOption ProgramOptionAsked(const QStringList& arguments)
{
    // The whole list is compared, not its first element: "--help" alone gives Help, while "--help
    // 0730c" goes on to None.
    if (arguments == QStringList{QStringLiteral("--help")})
        return ProgramOption::Help;
    if (arguments == QStringList{QStringLiteral("--version")})
        return ProgramOption::Version;
    return ProgramOption::None;
}

QString UsageText(const QString& settingsFile)
{
    // Labels are collected in table order and later joined with single spaces in place of %1.
    QStringList activities;
    for (const Activity& activity : ActivityTable())
        activities << activity.label;
    // Both values go into one arg() call, which fills %1 and %2 in a single pass, so a "%1" or
    // "%2" inside the settings path is shown as it stands. A percent sign followed by a digit
    // added to this text would be taken for another placeholder.
    return QStringLiteral(
               "Usage: tapbell [HHMMx [activity [message]]]\n"
               "       tapbell --help | --version\n"
               "\n"
               "An alarm timer: pick the hour, the minute and what the alarm is for, then start it.\n"
               "The arguments make the choices for you, once the settings file exists:\n"
               "\n"
               "  HHMMx     two digits of hours, two of minutes, and a letter saying how to read them:\n"
               "              c  a clock time, started at once; if it has passed today, Tapbell ends\n"
               "              C  a clock time, chosen but not started\n"
               "              a  a time from now, rounded down to five minutes, started at once\n"
               "              A  a time from now, chosen but not started\n"
               "              -  a clock time, started at once; tomorrow if the time has passed\n"
               "            any other letter chooses the clock time only. Minutes off the\n"
               "            five-minute grid are not chosen.\n"
               "  activity  what the alarm is for: %1\n"
               "            (a part of one is enough)\n"
               "  message   a line shown in the banner\n"
               "\n"
               "Examples:\n"
               "  tapbell 0730c 電話                 rings at 07:30 for a phone call\n"
               "  tapbell 0045a 食事 \"Oven\"          rings in 45 minutes for a meal, \"Oven\" in the banner\n"
               "\n"
               "Keys, for everything the mouse does:\n"
               "  Tab, Shift+Tab       from one row of buttons or one control to the next, and back\n"
               "  arrows, Home, End    along the row of hours, minutes or activities\n"
               "  Space                choose the button (again: no longer chosen); press a button\n"
               "  Return               press a button\n"
               "When the alarm goes off, it comes up above every window but leaves the keyboard with\n"
               "what you are typing into; it takes the keyboard once you stop for a second, onto its\n"
               "message, where keys do nothing. Its buttons look unavailable for its first second.\n"
               "To answer it by keys: Tab to わかったよ or もう少し待って, then Space or Return.\n"
               "The mark (the about box) and, at the alarm, its picture and the photograph\n"
               "(Space shows its caption, Space again the photograph) are stops of Tab too, and so is\n"
               "a message too long for the banner, which shows whole while it has the focus.\n"
               "A screen reader (Orca) reads the choices, the alarm and the warning boxes.\n"
               "\n"
               "While an alarm is armed the desktop is asked not to suspend the computer, and at the\n"
               "minute a blanked screen is lit. To ring until answered, add a line RTIME=minutes\n"
               "(1 to 30) under [TAPBELL] in the settings file: the beeps go on, or the WAVE or MIDI\n"
               "file plays over and over, until わかったよ or もう少し待って, or the minutes are over.\n"
               "\n"
               "Settings file: %2\n")
        .arg(activities.join(QLatin1Char(' ')), settingsFile);
}

QString VersionText(const QString& version)
{
    // The version is inserted as given, without being parsed: "1.31" gives "Tapbell 1.31" and a
    // line break.
    return QStringLiteral("Tapbell %1\n").arg(version);
}
