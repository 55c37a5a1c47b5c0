#pragma once

#include <QString>

// The two lines of the interval-warning box for a remaining time "hh:mm:ss".

// 「電話」まで、あと01:00ですよ．
QString WarningFirstLine(const QString& activityLabel, const QString& remaining);

// A comment at exactly 30 minutes, one hour and two hours left; empty otherwise.
QString WarningSecondLine(const QString& remaining);
