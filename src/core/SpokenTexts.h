#pragma once

#include <QString>

// What a screen reader is given to say where the screen shows a change that
// it would not read out by itself.

// The alarm panel as one text, read before the focused button: the headline
// ("時間ですよ～", or "もう待たない！" at the last firing), the planned time as
// the panel shows it and the activity.
QString AlarmPanelSpeech(const QString& headline, const QString& plannedTime, const QString& activityLabel);

// After a pick: the planned time as the plan panel shows it, "予定 AM 07:30".
QString PlanSpeech(const QString& plannedTime);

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
