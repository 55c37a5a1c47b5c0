/*
 * Centres a window frame, then pushes it right or down where it overhangs.
 */
#include "ScreenPlacement.h"

#include <QtGlobal>

QPoint CentredTopLeft(const QSize& frame, const QRect& available)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(available.center());
    // A frame 1200 wide on 1000 from 0 centres at -100 and moves to 0.
    return {qMax(placed.left(), available.left()), qMax(placed.top(), available.top())};
}
