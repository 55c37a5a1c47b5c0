#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A picture file read for the alarm: the picture (a null one for an empty
// file), or, when it cannot be read, why.
struct PictureFile {
    QImage picture;
    QString problem;
};

// Reads a Windows bitmap, and no other format whatever the file holds: the
// decoders of other formats can be held for minutes by a crafted file. Only
// a regular file of sane size is read, so that a named pipe in its place
// cannot hold the reader up for good, nor a huge file for long. Of the
// picture only its top-left `shown` part is kept, which is what a label of
// that size, aligned top-left, shows of it.
PictureFile ReadPictureFile(const QString& fileName, QSize shown);
