#include "OwnPictures.h"

#include <QImageReader>

// They are all BMP files: read by that reader alone, with the format given
// and detection off, so that starting the program looks for and loads no
// image-format plugin. (A user's own picture file still goes through Qt's
// detection.)
QPixmap OwnPicture(const QString& name)
{
    QImageReader reader(QStringLiteral(":/pictures/%1.bmp").arg(name), "bmp");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon OwnIcon(const QString& name)
{
    return QIcon(OwnPicture(name));
}
