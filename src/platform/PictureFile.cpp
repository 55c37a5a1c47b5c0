#include "PictureFile.h"

#include "PathText.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Larger than any picture that fits the photograph's frame many times over.
constexpr qint64 PictureSizeLimit = 64 * 1024 * 1024;

}  // namespace

PictureFile ReadPictureFile(const QString& fileName)
{
    RegularFileContents file = ReadRegularFile(PathToBytes(fileName), PictureSizeLimit);
    if (!file.read)
        return {{}, file.problem};
    if (file.bytes.isEmpty())
        return {};
    QBuffer buffer(&file.bytes);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString()};
    return {picture, {}};
}
