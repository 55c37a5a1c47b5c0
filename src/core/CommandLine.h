#pragma once

#include <QStringList>
#include <QTime>

#include <optional>

// What the program's arguments ask for: an alarm time (as a clock time or a
// time from now, with a mode letter), the activity and a banner message.
struct CommandLinePlan {
    bool goOn = true;        // false: a clock time already past; the program ends at once, with no window
    QString whyNot;          // with goOn false, one line for standard error that says why
    QString message;         // a complaint about the time, shown before anything is chosen; or empty
    QString note;            // a line for standard error when part of the time is left unchosen; or empty
    int hour = -1;           // 0 to 23, or -1 to leave the hour alone
    int minute = -1;         // 0 to 55 in steps of five, or -1
    int activity = 0;        // 1 to 8, or 0
    QString banner;          // the banner's message as typed, or empty for none
    bool pressStart = false; // press Start, if the choices made the alarm complete
};

// `arguments` are the program's arguments after its name: "HHMMx", the
// activity word and the message, each optional. Characters are counted as
// characters, whatever their size in UTF-16. A clock time has passed when
// the program was started after it (`startedAt`), however long the start
// took since; a time from now is added to `now`.
CommandLinePlan PlanCommandLine(const QStringList& arguments, QTime now, QTime startedAt);

// A line for standard error when a first run, which greets the user and
// opens the settings instead, leaves the arguments unused; empty when there
// are none.
QString FirstRunCommandLineNote(const QStringList& arguments);

// Reads "h:m" or "h:m:s": digits, blanks allowed before a number or a
// separator and at the end; hour 0 to 23, minute and second 0 to 59.
std::optional<QTime> TimeFromText(QStringView text);
