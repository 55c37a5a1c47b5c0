#pragma once

#include <QProxyStyle>

// The desktop style draws a toggle button that is down barely darker than
// one that is up; a picker button that is down must be told apart at a glance.
// (A style sheet would do it too, but costs the window a third of its start-up.)
class PickerButtonStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};
