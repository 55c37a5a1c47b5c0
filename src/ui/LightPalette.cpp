#include "LightPalette.h"

QPalette LightPalette()
{
    // Derived from the face colour: window, text, base, button and their shades.
    QPalette palette(QColor(0xF0, 0xF0, 0xF0));
    // Not derived, so set here: otherwise they would stay the desktop's.
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
    palette.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0x78, 0x78, 0x78));
    palette.setColor(QPalette::BrightText, Qt::white);
    return palette;
}

void SetTextColor(QWidget* control, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    control->setPalette(palette);
}
