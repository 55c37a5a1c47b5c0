/*
 * Builds the Japanese sentences a screen reader speaks, as pure functions that keep no state
 * between calls. Optional parts are added with a leading space only when not empty. Times left
 * pass through one route: text of the form "hh:mm:ss" is parsed by RemainingSpeech, and SpanSpeech
 * words the milliseconds, so warnings and the return to the window phrase a span alike.
 */
#include "SpokenTexts.h"

#include "AlarmState.h"

#include <QTime>

QString AlarmPanelSpeech(const QString& headline, const QString& plannedTime, const QString& activityLabel,
                         const QString& message, const QString& nextRing)
{
    QString text = headline + QLatin1Char(' ') + plannedTime + QLatin1Char(' ') + activityLabel;
    if (!message.isEmpty())
        text += QLatin1Char(' ') + message;
    if (!nextRing.isEmpty())
        text += QLatin1Char(' ') + nextRing;
    return text;
}

QString AlarmWindowName()
{
    return QStringLiteral("Tapbell");
}

QString PlanSpeech(const QString& plannedTime)
{
    // Without a colon this is -1, and left() and mid() below both yield the whole text; the `colon
    // >= 0` tests then make both halves count as unchosen. "AM 07:30" splits into "AM 07" and
    // "30".
    const qsizetype colon = plannedTime.lastIndexOf(QLatin1Char(':'));
    const QString hour = plannedTime.left(colon);
    const QString minute = plannedTime.mid(colon + 1);
    const bool hourChosen = colon >= 0 && hour != UnsetMarker;
    const bool minuteChosen = colon >= 0 && minute != UnsetMarker;
    if (hourChosen && minuteChosen)
        return QStringLiteral("予定 ") + plannedTime;
    if (hourChosen)
        return QStringLiteral("予定 ") + hour + QStringLiteral("時 分を選んでください");
    if (minuteChosen)
        return QStringLiteral("予定 ") + minute + QStringLiteral("分 時を選んでください");
    return QStringLiteral("予定なし 時と分を選んでください");
}

QString RemainingSpeech(const QString& remaining)
{
    // QTime holds less than a day, so "24:00:00" fails to parse and is spoken as it came.
    const QTime left = QTime::fromString(remaining, QStringLiteral("hh:mm:ss"));
    if (!left.isValid())
        return remaining;
    return SpanSpeech(left.msecsSinceStartOfDay());
}

// Minutes are cut, not rounded, as the warnings' texts cut their seconds:
// "1時間29分" is never more than is left.
QString SpanSpeech(qint64 msecs)
{
    // A moment already past counts as 0. 5,399,000 ms (1:29:59) gives 89 minutes, so "1時間29分";
    // exactly 60 gives "1時間" alone.
    const qint64 minutes = qMax<qint64>(msecs, 0) / 60000;
    if (minutes == 0)
        return QStringLiteral("1分足らず");
    QString text;
    if (minutes >= 60)
        text += QString::number(minutes / 60) + QStringLiteral("時間");
    if (minutes % 60 > 0)
        text += QString::number(minutes % 60) + QStringLiteral("分");
    return text;
}

QString ComingBackSpeech(const QString& alarmText, const QDateTime& now, const QDateTime& due,
                         const QString& message)
{
    // Without this, an invalid `due` would be 0 ms away and be announced as under a minute.
    if (!due.isValid())
        return {};
    QString text = alarmText + QStringLiteral(" まで あと") + SpanSpeech(now.msecsTo(due));
    if (!message.isEmpty())
        text += QLatin1Char(' ') + message;
    return text;
}

QString WarningSpeech(const QString& activityLabel, const QString& remaining, const QString& secondLine)
{
    QString text = QStringLiteral("「") + activityLabel + QStringLiteral("」まで、あと") + RemainingSpeech(remaining)
        + QStringLiteral("ですよ．");
    if (!secondLine.isEmpty())
        text += QLatin1Char(' ') + secondLine;
    return text;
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

QString ClearedSpeech()
{
    return QStringLiteral("アラームを取り消しました");
}
