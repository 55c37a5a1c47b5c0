#pragma once

class QWidget;

// Gives a form its fonts. The Japanese faces the forms are drawn for are
// named first, each followed by the free face that stands in for it here.
// A control may carry the dynamic properties "fontPixelSize" (an int) and
// "fontFace" ("gothic", "fixed", "serif" or "sans", the Western face);
// whatever it leaves out it takes from its parent.
void ApplyFormFonts(QWidget* form, const char* defaultFace, int defaultPixelSize);
