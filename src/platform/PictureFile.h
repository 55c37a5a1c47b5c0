#pragma once

#include <QImage>
#include <QString>

// A picture file read for the alarm: the picture (a null one for an empty
// file), or, when it cannot be read, why.
struct PictureFile {
    QImage picture;
    QString problem;
};

// Read only as a regular file of sane size, so that a named pipe in its
// place cannot hold the alarm up for good, nor a huge file for seconds; any
// format Qt reads.
PictureFile ReadPictureFile(const QString& fileName);
