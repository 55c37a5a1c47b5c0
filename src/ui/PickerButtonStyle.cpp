/*
 * Paints the panel of a tool button that is down in fixed blues and leaves all else to the base
 * style.
 */
#include "PickerButtonStyle.h"

#include <QPainter>
#include <QStyleOption>

void PickerButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const
{
    // State_On marks a checked button, State_Sunken one being pressed.
    if (element != PE_PanelButtonTool || !(option->state & (State_On | State_Sunken))) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setPen(QColor(0x2a, 0x4f, 0x8f));
    painter->setBrush(QColor(0xc6, 0xd6, 0xee));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
