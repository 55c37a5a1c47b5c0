#include "ScreenPlacement.h"

#include <QList>
#include <QtGlobal>

QPoint CentredTopLeft(const QSize& frame, const QRect& available)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(available.center());
    return {qMax(placed.left(), available.left()), qMax(placed.top(), available.top())};
}

double TextScaleFactor(const QByteArray& resources)
{
    constexpr double DrawnForDpi = 96.0;
    constexpr double LargestFactor = 4.0;  // beyond it, no screen holds the window
    for (const QByteArray& line : resources.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool number = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&number);
        if (!number || !(dpi > DrawnForDpi))
            return 1.0;
        return qMin(dpi / DrawnForDpi, LargestFactor);
    }
    return 1.0;
}
