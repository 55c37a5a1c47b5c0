#pragma once

class QWidget;

// Puts a top-level box in the middle of its screen now and again each time it
// is shown. A dialog without a parent is otherwise placed over whichever
// window has the focus, or wherever the window manager likes.
void KeepCentredOnScreen(QWidget* box);
