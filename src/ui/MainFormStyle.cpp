/*
 * Steps in for the desktop style in three places, the panel of a tool button that is down, the
 * radio button's label gap and the combo box's split, and hands other requests to the base style.
 */
#include "MainFormStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

constexpr int ListArrowWidth = 13;

}  // namespace

void MainFormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element != PE_PanelButtonTool || !(option->state & (State_On | State_Sunken))) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setPen(QColor(0x2a, 0x4f, 0x8f));
    painter->setBrush(QColor(0xc6, 0xd6, 0xee));
    // The pen's outline falls one pixel past the rectangle's right and bottom, so it is shrunk to
    // stay inside.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

int MainFormStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_RadioButtonLabelSpacing)
        return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect MainFormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                    const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_ComboBox)
        return rect;
    const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
    // With an arrow 20 wide, 7 are spare: the arrow's left and the field's right both move 7
    // right, keeping their gap.
    const int spare = arrow.width() - ListArrowWidth;
    if (spare <= 0)
        return rect;
    if (part == SC_ComboBoxArrow)
        rect.setLeft(rect.left() + spare);
    else if (part == SC_ComboBoxEditField)
        rect.setRight(rect.right() + spare);
    return rect;
}
