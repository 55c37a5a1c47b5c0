// TimeFromText reads the times typed into the interval dialog. Whatever it
// returns must be a real time, and a time it accepts must survive being
// written back out and read again.

#include "CommandLine.h"
#include "FuzzSupport.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QTime> time = TimeFromText(text);
    if (!time)
        return 0;
    FUZZ_CHECK(time->isValid(), "text " << text);

    // Unpadded and padded, the same time must come back.
    for (const QString& format : {QStringLiteral("h:m:s"), QStringLiteral("hh:mm:ss")}) {
        const QString again = time->toString(format);
        const std::optional<QTime> reread = TimeFromText(again);
        FUZZ_CHECK(reread && *reread == *time, "text " << text << " gave " << *time << ", written " << again
                                                       << " read " << (reread ? *reread : QTime()));
    }
    return 0;
}
