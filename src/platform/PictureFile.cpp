#include "PictureFile.h"

#include "PathText.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

#include <unistd.h>

namespace {

// Larger than any picture that fits the photograph's frame many times over.
constexpr qint64 PictureSizeLimit = 64 * 1024 * 1024;

// Enough of a file's start for every bundled reader to know its format.
constexpr qint64 HeaderBytes = 4096;

// The readers built into Qt or shipped with it, as QImageReader names them.
bool bundledFormat(const QByteArray& format)
{
    static const QByteArray Formats[] = {"bmp", "png", "jpeg", "gif", "ico", "cur", "pbm", "pgm", "ppm", "xbm", "xpm"};
    return std::find(std::begin(Formats), std::end(Formats), format) != std::end(Formats);
}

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
    // The format is told from the file's start, read here first: Qt asks its
    // readers under a lock that every image load of the program takes, and a
    // read that never returns (a hung file system) must not hold that lock.
    QByteArray start = file.peek(HeaderBytes);
    QBuffer header(&start);
    header.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&header);
    if (format.isEmpty())
        return {{}, QStringLiteral("not a picture that can be read")};
    if (!bundledFormat(format))
        return {{}, QStringLiteral("pictures of the format %1 are not read").arg(QString::fromLatin1(format))};
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString()};
    return {picture.copy(QRect(QPoint(0, 0), shown).intersected(picture.rect())), {}};
}
