#pragma once

#include <QString>

// How the picker buttons' numbers become the texts kept in AlarmState.

// A whole number with at least two digits: 7 -> "07".
QString TwoDigits(int value);

// Hour button n (1 to 24) stands for the hour n - 1.
QString HourOfButton(int n);
// The same hour on the 12-hour clock: "AM 00" to "AM 11", "PM 12", "PM 01" to "PM 11".
QString HourLabelOfButton(int n);
// Minute button n (1 to 12) stands for the minute (n - 1) * 5.
QString MinuteOfButton(int n);

// "電話 07:30": what the taskbar entry or the caption reads while an alarm counts down.
QString AlarmText(const QString& activityLabel, const QString& hour, const QString& minute);

// Beside the snoozed alarm's panel, when it rings again: "次は 07:33".
QString NextRingText(const QString& hour, const QString& minute);

// Why the computer is kept awake, as the desktop shows it: "電話 07:30 のアラーム".
QString StayAwakeReason(const QString& alarmText);

// What the banner shows of a command-line message: the message after a blank.
QString BannerText(const QString& message);

// The body of the desktop's notice of a firing alarm: the alarm text, and
// under it the banner message of a command-line start, if there is one.
QString AlarmNoticeText(const QString& alarmText, const QString& bannerMessage);

// Text for a notification server that reads markup in a notice's body, so
// that it shows as typed: "<b>" and "&amp;" are read as text, not as markup.
QString MarkupEscaped(const QString& text);
