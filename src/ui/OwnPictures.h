#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures compiled into the program, by their base name ("icon",
// "photo", "activity1" to "activity8").
QPixmap OwnPicture(const QString& name);
QIcon OwnIcon(const QString& name);
