#pragma once

#include <QProxyStyle>

// Where the desktop style does not fit the main window's fixed layout:
// - a toggle button that is down is drawn barely darker than one that is up,
//   and a picker button that is down must be told apart at a glance (a style
//   sheet would do it too, but costs the window a third of its start-up);
// - the radio buttons "0", "30", "60" stand 36 pixels apart, too close for the
//   style's gap between circle and text;
// - the 57-pixel sound list is too narrow for "WAVE" beside the style's arrow.
class MainFormStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
};
