#pragma once

#include <QPalette>
#include <QWidget>

// The light face the windows are drawn for, every colour role set, so that
// none comes from the desktop's theme: the windows' black, navy and blue
// texts would be lost on a dark one.
QPalette LightPalette();

// A text colour of the control's own, the same whether its window is active or not.
void SetTextColor(QWidget* control, QPalette::ColorRole role, const QColor& color);
