/*
 * Both lines come from one "hh:mm:ss" text: the first cuts it as text, the second parses it to
 * choose a remark.
 */
#include "IntervalWarning.h"

#include <QTime>

QString WarningFirstLine(const QString& activityLabel, const QString& remaining)
{
    // left(5) drops the seconds: "01:00:00" shows as "01:00".
    return QStringLiteral("「") + activityLabel + QStringLiteral("」まで、あと") + remaining.left(5)
        + QStringLiteral("ですよ．");
}

QString WarningSecondLine(const QString& remaining)
{
    // Compared as spans of time, not as texts.
    const QTime left = QTime::fromString(remaining, QStringLiteral("hh:mm:ss"));
    if (left == QTime(0, 30))
        return QStringLiteral("そろそろ時間だね．大丈夫？");
    if (left == QTime(1, 0))
        return QStringLiteral("時間が近づいてきたよ．準備ＯＫ？");
    if (left == QTime(2, 0))
        return QStringLiteral("まだゆとりがあると思うな．");
    // Unparsable text gives an invalid QTime, which equals none of the three.
    return {};
}
