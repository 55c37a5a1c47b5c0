// Makes the desktop icons from the program's 32 x 32 picture:
//
//     tapbell_make_icons resources/icon.bmp OUTPUT_DIR APP_ID
//
// writes OUTPUT_DIR/hicolor/NxN/apps/APP_ID.png for the usual theme sizes and
// OUTPUT_DIR/hicolor/scalable/apps/APP_ID.svg. The picture is pixel art, so it
// is never smoothed:
//
//   32            as it is;
//   64, 128, 256  every pixel becomes a 2, 4 or 8 pixel square;
//   16            every other pixel of every other row: each 2 x 2 block keeps
//                 its lower right pixel, the one of the four that keeps the
//                 hands and the round face (averaging the blocks instead turns
//                 the face into a grey blur);
//   22, 24        the 16 pixel picture, centred on a transparent square;
//   48            the 32 pixel picture, centred: 1.5 times would make some
//                 pixels one wide and others two;
//   scalable      one square per pixel, drawn with crisp edges.
//
// The picture's plain background (the colour of its corner, as far as it
// reaches from the border) becomes transparent, so the clock stands on any
// panel. Built with Qt, like the program, so installing needs nothing more.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

constexpr int Side = 32;
constexpr int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage clearBackground(const QImage& picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = out.pixel(0, 0);
    QList<QPoint> todo;
    for (int i = 0; i < Side; ++i)
        todo << QPoint(i, 0) << QPoint(i, Side - 1) << QPoint(0, i) << QPoint(Side - 1, i);
    while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        if (!out.rect().contains(p) || out.pixel(p) != background)
            continue;
        out.setPixel(p, qRgba(0, 0, 0, 0));
        todo << p + QPoint(1, 0) << p - QPoint(1, 0) << p + QPoint(0, 1) << p - QPoint(0, 1);
    }
    return out;
}

QImage halved(const QImage& picture)
{
    QImage out(picture.width() / 2, picture.height() / 2, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, picture.pixel(2 * x + 1, 2 * y + 1));
    return out;
}

QImage enlarged(const QImage& picture, int factor)
{
    QImage out(picture.width() * factor, picture.height() * factor, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, picture.pixel(x / factor, y / factor));
    return out;
}

QImage centred(const QImage& picture, int size)
{
    QImage out(size, size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const int left = (size - picture.width()) / 2;
    const int top = (size - picture.height()) / 2;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            out.setPixel(left + x, top + y, picture.pixel(x, y));
    return out;
}

QImage scaled(const QImage& picture, int size)
{
    switch (size) {
    case 16: return halved(picture);
    case 22:
    case 24: return centred(halved(picture), size);
    case 48: return centred(picture, size);
    default: return enlarged(picture, size / Side);
    }
}

// One rectangle per stretch of equal pixels in a row; the same stretch on
// the rows below joins it, so a plain area is a single rectangle.
QString svg(const QImage& picture)
{
    using Stretch = std::tuple<int, int, QRgb>;  // first x, end x, colour
    QMap<Stretch, int> growing;                  // -> the row it started on
    QList<std::tuple<int, int, Stretch>> rectangles;  // top, bottom, stretch
    for (int y = 0; y <= Side; ++y) {
        QList<Stretch> here;
        for (int x = 0; y < Side && x < Side;) {
            int end = x;
            while (end < Side && picture.pixel(end, y) == picture.pixel(x, y))
                ++end;
            if (qAlpha(picture.pixel(x, y)) != 0)
                here << Stretch(x, end, picture.pixel(x, y));
            x = end;
        }
        for (auto it = growing.begin(); it != growing.end();) {
            if (here.contains(it.key())) {
                ++it;
                continue;
            }
            rectangles << std::tuple(it.value(), y, it.key());
            it = growing.erase(it);
        }
        for (const Stretch& stretch : here)
            growing.insert(stretch, growing.value(stretch, y));
    }
    std::sort(rectangles.begin(), rectangles.end());

    QString text;
    QTextStream out(&text);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Side << "\" height=\"" << Side
        << "\" viewBox=\"0 0 " << Side << ' ' << Side << "\" shape-rendering=\"crispEdges\">\n"
        << "  <title>Tapbell</title>\n";
    for (const auto& [top, bottom, stretch] : rectangles) {
        const auto& [x0, x1, colour] = stretch;
        out << "  <rect x=\"" << x0 << "\" y=\"" << top << "\" width=\"" << x1 - x0 << "\" height=\""
            << bottom - top << "\" fill=\"" << QColor(colour).name(QColor::HexRgb) << '"';
        if (qAlpha(colour) != 255)
            out << " fill-opacity=\"" << QString::number(qAlpha(colour) / 255.0, 'f', 3) << '"';
        out << "/>\n";
    }
    out << "</svg>\n";
    return text;
}

bool write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PICTURE.bmp OUTPUT_DIR APP_ID\n", argv[0]);
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.width() != Side || picture.height() != Side) {
        std::fprintf(stderr, "%s: not a readable %d x %d picture\n", argv[1], Side, Side);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/hicolor/");
    const QString name = QStringLiteral("/apps/") + QString::fromLocal8Bit(argv[3]);
    const QImage icon = clearBackground(picture);
    for (int size : Sizes) {
        const QString path = output + QStringLiteral("%1x%1").arg(size) + name + QStringLiteral(".png");
        QDir().mkpath(QFileInfo(path).path());
        if (!scaled(icon, size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svgPath = output + QStringLiteral("scalable") + name + QStringLiteral(".svg");
    if (!write(svgPath, svg(icon).toUtf8())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
