#include "PictureFile.h"

#include "PathText.h"
#include "RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

#include <unistd.h>

namespace {

// Larger than any picture that fits the photograph's frame many times over.
constexpr qint64 PictureSizeLimit = 64 * 1024 * 1024;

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
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return {{}, reader.errorString()};
    if (!bundledFormat(format))
        return {{}, QStringLiteral("pictures of the format %1 are not read").arg(QString::fromLatin1(format))};
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString()};
    return {picture.copy(QRect(QPoint(0, 0), shown).intersected(picture.rect())), {}};
}
