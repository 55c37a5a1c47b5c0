/*
 * Turns the program's arguments into a plan of choices and messages, carrying none of it out. The
 * first argument is cut into hour, minute and mode letter: a clock time is checked against the
 * program's start, an offset is replaced by its sum with now, and with other letters the texts
 * stay as typed. Both texts are then looked up in the fixed lists, which decide what can be
 * chosen. TimeFromText checks the time in both modes by moving one TimeReader along the text.
 */
#include "CommandLine.h"

#include "ActivityTable.h"

#include <algorithm>

namespace {

// pairIndexIn relies on this spacing: two digits and one blank for each entry, in rising order
// from 00.
const QString HourList = QStringLiteral("00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
const QString MinuteList = QStringLiteral("00 05 10 15 20 25 30 35 40 45 50 55");

// The activity labels run together; each takes two characters.
QString activityText()
{
    QString text;
    for (const Activity& activity : ActivityTable())
        text += activity.label;
    return text;
}

// Characters from..from+count of a text, counted in code points.
QString characters(const QList<uint>& codePoints, qsizetype from, qsizetype count)
{
    // mid stops at the end of the list, so a short argument gives shorter or empty texts.
    const QList<uint> part = codePoints.mid(from, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
}

// Pair k of a list of two-digit texts starts at character 3k: the first
// place the text occurs at gives the pair, as long as the text is not empty.
int pairIndexIn(const QString& list, const QString& text)
{
    // indexOf finds an empty text at 0, which would choose 00.
    if (text.isEmpty())
        return -1;
    const qsizetype at = list.indexOf(text);
    // Adding 1 lets a match on a pair's second digit count for that pair: "7" is found at 22 in
    // the hours, and 23 / 3 is 7.
    return at < 0 ? -1 : int((at + 1) / 3);
}

// Rounds down to the five-minute grid by the units digit alone.
QString roundedMinute(const QString& minute)
{
    // Needs two characters; the caller passes the minutes of an "hh:mm" text.
    const QChar units = minute.at(1);
    if (units >= QLatin1Char('1') && units <= QLatin1Char('4'))
        return minute.left(1) + QLatin1Char('0');
    if (units >= QLatin1Char('6') && units <= QLatin1Char('9'))
        return minute.left(1) + QLatin1Char('5');
    return minute;
}

// A cursor over a text that must outlive it, since only a view is kept. Each step skips blanks
// first and leaves m_at where the next one starts.
class TimeReader {
public:
    explicit TimeReader(QStringView text) : m_text(text) {}

    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text[m_at] == QLatin1Char(' '))
            ++m_at;
    }

    std::optional<int> number(int highest)
    {
        skipBlanks();
        const qsizetype start = m_at;
        int value = 0;
        while (m_at < m_text.size() && m_text[m_at] >= QLatin1Char('0') && m_text[m_at] <= QLatin1Char('9')) {
            value = qMin(value * 10 + (m_text[m_at].unicode() - '0'), highest + 1);  // no overflow on long runs
            ++m_at;
        }
        // Too large a number has stopped at highest + 1: with highest 23, "240" is read as 2, 24,
        // 24 and refused.
        if (m_at == start || value > highest)
            return std::nullopt;
        return value;
    }

    bool separator()
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == QLatin1Char(':')) {
            ++m_at;
            return true;
        }
        // Only blanks have been passed, so the caller can go on to test for the end.
        return false;
    }

    bool atEnd()
    {
        skipBlanks();
        return m_at == m_text.size();
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

}  // namespace

QString FirstRunCommandLineNote(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    return QStringLiteral("tapbell: no settings saved yet, so the command line sets no alarm on this first run; "
                          "save the settings, then run it again");
}

std::optional<QTime> TimeFromText(QStringView text)
{
    TimeReader reader(text);
    const std::optional<int> hour = reader.number(23);
    if (!hour || !reader.separator())
        return std::nullopt;
    const std::optional<int> minute = reader.number(59);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // Seconds are optional, but a second colon demands them: "7:30" is read, "7:30:" is refused.
    if (reader.separator()) {
        const std::optional<int> seconds = reader.number(59);
        if (!seconds)
            return std::nullopt;
        second = *seconds;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return QTime(*hour, *minute, second);
}

CommandLinePlan PlanCommandLine(const QStringList& arguments, QTime now, QTime startedAt)
{
    const QString first = arguments.value(0);
    const QList<uint> firstCharacters = first.toUcs4();
    QString hourText = characters(firstCharacters, 0, 2);
    QString minuteText = characters(firstCharacters, 2, 2);
    const QString mode = characters(firstCharacters, 4, 1);
    const QString quoted = characters(firstCharacters, 0, 4);

    CommandLinePlan plan;
    if (mode == QLatin1String("c") || mode == QLatin1String("C")) {
        // An invalid time only sets the message; the rest of the plan is still filled in below.
        const std::optional<QTime> alarm = TimeFromText(hourText + QLatin1Char(':') + minuteText + QLatin1String(":00"));
        if (!alarm) {
            plan.message = QStringLiteral("アラーム時刻を指定したパラメータ ") + quoted + QStringLiteral(" は不適当な値です");
        } else if (startedAt > *alarm) {
            // The comparison is with hh:mm:00, so a start at 07:30:05 is too late for 07:30.
            // Returning here leaves every choice at its default.
            plan.goOn = false;
            plan.whyNot = QStringLiteral("tapbell: %1:%2 has already passed today, so no alarm is set; "
                                         "the mode letter \"-\" rings tomorrow: tapbell %1%2-")
                              .arg(hourText, minuteText);
            return plan;
        }
    } else if (mode == QLatin1String("a") || mode == QLatin1String("A")) {
        const std::optional<QTime> offset = TimeFromText(hourText + QLatin1Char(':') + minuteText);
        if (!offset) {
            plan.message = QStringLiteral("加算時間を指定したパラメータ ") + quoted + QStringLiteral(" は不適当な値です");
        } else {
            // addMSecs wraps at midnight, and the format drops the seconds. At 07:33, "0010a"
            // gives 07:43, rounded down to 07:40.
            const QString sum = now.addMSecs(offset->msecsSinceStartOfDay()).toString(QStringLiteral("hh:mm"));
            hourText = sum.left(2);
            minuteText = roundedMinute(sum.mid(3, 2));
        }
    }

    // Hour and minute are looked up separately, so one can be chosen without the other: "2530"
    // leaves the hour alone and chooses minute 30.
    plan.hour = pairIndexIn(HourList, hourText);
    const int minuteIndex = pairIndexIn(MinuteList, minuteText);
    plan.minute = minuteIndex < 0 ? -1 : minuteIndex * 5;
    // A bad time is told in a box already; a minute off the grid is not.
    const bool twoDigits = std::all_of(minuteText.cbegin(), minuteText.cend(),
                                       [](QChar c) { return c >= u'0' && c <= u'9'; });
    // all_of holds for an empty text too, so the size is tested as well.
    if (plan.message.isEmpty() && plan.minute < 0 && minuteText.size() == 2 && twoDigits) {
        plan.note = QStringLiteral("tapbell: the minute %1 is not one the alarm offers (minutes go in steps of five, "
                                   "00 to 55), so it is left unchosen")
                        .arg(minuteText);
    }

    const QString word = arguments.value(1);
    if (!word.isEmpty()) {
        const qsizetype at = activityText().indexOf(word);
        // Two characters a label: a word found at index 3 lies in the second one, 3 / 2 + 1 = 2.
        if (at >= 0)
            plan.activity = int(at / 2) + 1;
    }

    const QString message = arguments.value(2);
    if (!message.isEmpty())
        plan.banner = message;

    // Capital C and A work out the time as the small letters do, but leave Start unpressed.
    plan.pressStart = mode == QLatin1String("-") || mode == QLatin1String("c") || mode == QLatin1String("a");
    return plan;
}
