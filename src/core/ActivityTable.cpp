/*
 * Gives the eight activities in one shared list, built on the first call and handed out by const
 * reference. The entries stand in order of number, because Alarm.cpp finds activity n at index n -
 * 1.
 */
#include "ActivityTable.h"

const std::array<Activity, ActivityCount>& ActivityTable()
{
    static const std::array<Activity, ActivityCount> table = {{
        {1, QStringLiteral("番組"), QStringLiteral("Voice1.WAV")},
        {2, QStringLiteral("約束"), QStringLiteral("Voice2.WAV")},
        {3, QStringLiteral("電話"), QStringLiteral("Voice3.WAV")},
        {4, QStringLiteral("食事"), QStringLiteral("Voice4.WAV")},
        {5, QStringLiteral("外出"), QStringLiteral("Voice5.WAV")},
        {6, QStringLiteral("会議"), QStringLiteral("Voice6.WAV")},
        {7, QStringLiteral("秘密"), QStringLiteral("Voice7.WAV")},
        {8, QStringLiteral("寝る"), QStringLiteral("Voice8.WAV")},
    }};
    return table;
}
