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

// Reads a picture in a format of the readers that come with Qt (BMP, PNG,
// JPEG, GIF and a few more), told by its content whatever its name, and in
// no other: a decoder installed beside Qt may take any time or memory over a
// crafted file. Only a regular file of sane size is read, so that a named
// pipe in its place cannot hold the reader up for good, nor a huge file for
// long; a picture that would take more memory than the allocation limit
// (PictureLoader) is refused before it is decoded. Of the picture only its
// top-left `shown` part is kept, which is what a label of that size,
// aligned top-left, shows of it.
PictureFile ReadPictureFile(const QString& fileName, QSize shown);
