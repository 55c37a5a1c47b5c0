#include "PictureFile.h"

#include "PathText.h"
#include "RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <unistd.h>

namespace {

// Larger than any picture that fits the photograph's frame many times over.
constexpr qint64 PictureSizeLimit = 64 * 1024 * 1024;

}  // namespace

PictureFile ReadPictureFile(const QString& fileName, QSize shown)
{
    QString problem;
    const int fd = OpenRegularFile(PathToBytes(fileName), PictureSizeLimit, &problem);
    if (fd < 0)
        return {{}, problem};
    // Decoded as it is read, so the file's bytes are never held beside the picture.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, file.errorString()};
    }
    if (file.size() == 0)
        return {};
    QImageReader reader(&file, "bmp");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString()};
    return {picture.copy(QRect(QPoint(0, 0), shown).intersected(picture.rect())), {}};
}
