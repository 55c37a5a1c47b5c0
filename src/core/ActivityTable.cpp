#include "ActivityTable.h"

const std::array<Activity, ActivityCount>& ActivityTable()
{
    static const std::array<Activity, ActivityCount> table = {{
        {1, QStringLiteral("番組"), QStringLiteral(":/pictures/activity1.bmp"), QStringLiteral("Voice1.WAV")},
        {2, QStringLiteral("約束"), QStringLiteral(":/pictures/activity2.bmp"), QStringLiteral("Voice2.WAV")},
        {3, QStringLiteral("電話"), QStringLiteral(":/pictures/activity3.bmp"), QStringLiteral("Voice3.WAV")},
        {4, QStringLiteral("食事"), QStringLiteral(":/pictures/activity4.bmp"), QStringLiteral("Voice4.WAV")},
        {5, QStringLiteral("外出"), QStringLiteral(":/pictures/activity5.bmp"), QStringLiteral("Voice5.WAV")},
        {6, QStringLiteral("会議"), QStringLiteral(":/pictures/activity6.bmp"), QStringLiteral("Voice6.WAV")},
        {7, QStringLiteral("秘密"), QStringLiteral(":/pictures/activity7.bmp"), QStringLiteral("Voice7.WAV")},
        {8, QStringLiteral("寝る"), QStringLiteral(":/pictures/activity8.bmp"), QStringLiteral("Voice8.WAV")},
    }};
    return table;
}

const Activity* FindActivity(int number)
{
    if (number < 1 || number > ActivityCount)
        return nullptr;
    return &ActivityTable()[number - 1];
}
