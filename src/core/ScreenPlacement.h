#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose frame measures `frame` goes in the `available` part
// of its screen: in the middle, or, when it is larger than the screen, with
// its top left corner on the screen, so that its title bar and its top left
// controls can be reached.
QPoint CentredTopLeft(const QSize& frame, const QRect& available);
