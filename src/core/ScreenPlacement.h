#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose frame measures `frame` goes in the `available` part
// of its screen: in the middle, or, when it is larger than the screen, with
// its top left corner on the screen, so that its title bar and its top left
// controls can be reached.
QPoint CentredTopLeft(const QSize& frame, const QRect& available);

// How much larger than drawn the desktop wants text, from its X resources
// (`resources`, as RESOURCE_MANAGER holds them): "Xft.dpi" over the 96 dots
// an inch the window was drawn for. Desktops set it for large text or a
// dense screen. 1 when it is not set, not larger, or makes no sense.
double TextScaleFactor(const QByteArray& resources);
