// PlanCommandLine reads whatever a launcher or a user typed after the
// program's name. Whatever that is, the plan must stay within what the
// windows can show: an hour and a minute from the pickers or none, one of
// the eight activities or none, a banner only as the third argument itself,
// and a complaint only in one of its two fixed forms.
//
// Input: three bytes for the current time (hour, minute, second, each taken
// modulo its range), then up to four arguments separated by NUL, as UTF-8.

#include "CommandLine.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QTime now(data[0] % 24, data[1] % 60, data[2] % 60);
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 3, qsizetype(size) - 3);
    QStringList arguments;
    if (!rest.isEmpty()) {
        for (const QByteArray& piece : rest.toByteArray().split('\0').mid(0, 4))
            arguments.append(QString::fromUtf8(piece));
    }

    const CommandLinePlan plan = PlanCommandLine(arguments, now, now);
    const auto shown = [&] {
        return QDebug(QtCriticalMsg) << "arguments" << arguments << "at" << now << "gave goOn" << plan.goOn
                                     << "message" << plan.message << "hour" << plan.hour << "minute" << plan.minute
                                     << "activity" << plan.activity << "banner" << plan.banner << "pressStart"
                                     << plan.pressStart;
    };
    const auto check = [&](bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "check failed: %s\n", what);
            shown();
            std::abort();
        }
    };

    if (!plan.goOn) {
        check(plan.message.isEmpty() && plan.hour == -1 && plan.minute == -1 && plan.activity == 0
                  && plan.banner.isEmpty() && !plan.pressStart,
              "a run that ends at once chose nothing");
        return 0;
    }
    check(plan.hour == -1 || (plan.hour >= 0 && plan.hour <= 23), "hour -1 or 0..23");
    check(plan.minute == -1 || (plan.minute >= 0 && plan.minute <= 55 && plan.minute % 5 == 0),
          "minute -1 or 0..55 in steps of 5");
    check(plan.activity >= 0 && plan.activity <= 8, "activity 0..8");
    const QString third = arguments.value(2);
    check(plan.banner == third, "banner is the third argument");
    check(plan.message.isEmpty() || plan.message.startsWith(QStringLiteral("アラーム時刻を指定したパラメータ "))
              || plan.message.startsWith(QStringLiteral("加算時間を指定したパラメータ ")),
          "message empty or one of the two complaints");
    return 0;
}
