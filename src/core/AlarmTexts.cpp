/*
 * Builds the texts kept and shown for an alarm from button numbers and other texts. The hour and
 * minute conversions all go through TwoDigits; no state is shared, and button numbers count from 1
 * without a range check.
 */
#include "AlarmTexts.h"

QString TwoDigits(int value)
{
    // The width is a minimum: a longer number is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString HourOfButton(int n)
{
    return TwoDigits(n - 1);
}

QString HourLabelOfButton(int n)
{
    if (n <= 12)
        return QStringLiteral("AM ") + TwoDigits(n - 1);
    // Noon reads 12, not 00, so it stands apart from the subtraction below, where button 14 gives
    // "PM 01".
    if (n == 13)
        return QStringLiteral("PM 12");
    return QStringLiteral("PM ") + TwoDigits(n - 13);
}

QString MinuteOfButton(int n)
{
    return TwoDigits((n - 1) * 5);
}

QString AlarmText(const QString& activityLabel, const QString& hour, const QString& minute)
{
    return activityLabel + QLatin1Char(' ') + hour + QLatin1Char(':') + minute;
}

QString BannerText(const QString& message)
{
    return QLatin1Char(' ') + message;
}

QString AlarmNoticeText(const QString& alarmText, const QString& bannerMessage)
{
    return bannerMessage.isEmpty() ? alarmText : alarmText + QLatin1Char('\n') + bannerMessage;
}

QString MarkupEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source text, so the & of an entity just written is not escaped again.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QString StayAwakeReason(const QString& alarmText)
{
    return alarmText + QStringLiteral(" のアラーム");
}

QString NextRingText(const QString& hour, const QString& minute)
{
    return QStringLiteral("次は ") + hour + QLatin1Char(':') + minute;
}
