#pragma once

#include <QDateTime>
#include <QString>

// What a screen reader is given to say where the screen shows a change that
// it would not read out by itself.

// The alarm panel as one text, read before the focused button: the headline
// ("時間ですよ～", or "もう待たない！" at the last firing), the planned time as
// the panel shows it, the activity and the command line's message, if any.
// While snoozed, `nextRing` ("次は 07:33") ends it.
QString AlarmPanelSpeech(const QString& headline, const QString& plannedTime, const QString& activityLabel,
                         const QString& message, const QString& nextRing = {});

// The main window's name while the alarm panel is up, read as the window
// comes to the front: the program's name, as the panel read next tells the
// activity and its time, which the window's title also holds.
QString AlarmWindowName();

// After a pick: the planned time as the plan panel shows it, "予定 AM 07:30";
// of a time half chosen ("AM 07:??") what is still to choose is said, not
// the signs that stand for it.
QString PlanSpeech(const QString& plannedTime);

// The time left, "hh:mm:ss", as a span of hours and minutes ("30分",
// "1時間30分"): read as "00:30" it would sound like a time of day.
QString RemainingSpeech(const QString& remaining);
// The same of a span in milliseconds, which may pass a day.
QString SpanSpeech(qint64 msecs);

// Back at the window from another program while the alarm waits for `due`:
// "電話 07:30 まで あと1時間30分", then the command line's message, if any.
// Empty when nothing waits (`due` invalid).
QString ComingBackSpeech(const QString& alarmText, const QDateTime& now, const QDateTime& due,
                         const QString& message);

// The warning box as one text, its first line with the time left as a span.
QString WarningSpeech(const QString& activityLabel, const QString& remaining, const QString& secondLine);

// After Start: the alarm that counts down now, "電話 07:30 にセットしました".
QString ArmedSpeech(const QString& alarmText);

// After the snooze: when the alarm rings again, "07:33 にもう一度鳴ります".
QString SnoozedSpeech(const QString& hour, const QString& minute);

// After 設定を保存, when the file was written.
QString SavedSpeech();

// How the alarm's buttons are reached by keys, read with its message, where
// the keyboard starts: "Tab で選んで Space で押します".
QString AnswerKeysSpeech();

// The alarm's buttons take clicks and keys from now on, and how.
QString AnswersTakenSpeech();

// After クリア: the window's title may still name the alarm, which is gone.
QString ClearedSpeech();
