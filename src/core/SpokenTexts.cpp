#include "SpokenTexts.h"

QString AlarmPanelSpeech(const QString& headline, const QString& plannedTime, const QString& activityLabel)
{
    return headline + QLatin1Char(' ') + plannedTime + QLatin1Char(' ') + activityLabel;
}

QString PlanSpeech(const QString& plannedTime)
{
    return QStringLiteral("予定 ") + plannedTime;
}

QString ArmedSpeech(const QString& alarmText)
{
    return alarmText + QStringLiteral(" にセットしました");
}

QString SnoozedSpeech(const QString& hour, const QString& minute)
{
    return hour + QLatin1Char(':') + minute + QStringLiteral(" にもう一度鳴ります");
}

QString SavedSpeech()
{
    return QStringLiteral("設定を保存しました");
}

QString AnswerKeysSpeech()
{
    return QStringLiteral("Tab で選んで Space で押します");
}

QString AnswersTakenSpeech()
{
    return QStringLiteral("ボタンが押せます。") + AnswerKeysSpeech();
}
