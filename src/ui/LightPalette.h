#pragma once

#include <QPalette>

// The light face the windows are drawn for, every colour role set, so that
// none comes from the desktop's theme: the windows' black, navy and blue
// texts would be lost on a dark one.
QPalette LightPalette();
