#include "PictureLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <sys/stat.h>

namespace {

const QSize Frame(140, 185);

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Green, with a red square in its top-left corner.
QImage marked(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// An 8-bit run-length bitmap of the given size with no pixels in it: a few
// dozen bytes that would decode to width x height bytes.
QByteArray runLengthBitmap(quint32 width, quint32 height)
{
    QByteArray bytes;
    auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    const quint32 offset = 14 + 40 + 256 * 4;
    bytes.append("BM");
    put(offset + 2, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(8, 2);
    put(1, 4);  // BI_RLE8
    put(2, 4);
    put(0, 4);
    put(0, 4);
    put(256, 4);
    put(0, 4);
    bytes.append(QByteArray(256 * 4, '\0'));
    bytes.append("\x00\x01", 2);  // end of the bitmap
    return bytes;
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG of the given size in 8-bit RGBA whose data holds one row: some
// hundred bytes that would decode to width x height x 4 bytes.
QByteArray hugePng(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& body) {
        const auto put = [&png](quint32 value) {
            for (int i = 3; i >= 0; --i)
                png.append(char((value >> (8 * i)) & 0xFF));
        };
        put(quint32(body.size()));
        const QByteArray typed = QByteArray(type) + body;
        png += typed;
        put(crc32(typed));
    };
    QByteArray header;
    for (const quint32 value : {width, height})
        for (int i = 3; i >= 0; --i)
            header.append(char((value >> (8 * i)) & 0xFF));
    header += QByteArray("\x08\x06\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("IDAT", qCompress(QByteArray(1 + 4 * width, '\0')).sliced(4));  // a zlib stream after Qt's length
    chunk("IEND", {});
    return png;
}

}  // namespace

// A read of the picture that waits until the test lets it go on: every
// read, or with `firstOnly` the first alone.
struct StuckRead {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<std::promise<void>> finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    auto reader(bool firstOnly = false)
    {
        return [released = released, finished = finished, calls = calls, firstOnly](const QString& fileName,
                                                                                      QSize shown) {
            const bool stuck = calls->fetch_add(1) == 0 || !firstOnly;
            if (stuck)
                released.wait();
            PictureFile file = ReadPictureFile(fileName, shown);
            if (stuck)
                finished->set_value();
            return file;
        };
    }
    void releaseAndWait()
    {
        release.set_value();
        done.wait();
    }
};

class TestPictureLoader : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    QStringList folders() const { return {m_dir.path() + QLatin1Char('/')}; }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // The file is read for what it holds, whatever its name says, in the
    // formats of Qt's own readers. Of a large picture the loader keeps the
    // part the frame shows.
    void readsQtsOwnFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");  // invalid: refused
        const QImage large = marked(QSize(300, 400));
        QTest::newRow("bitmap larger than the frame") << encoded(large, "BMP") << Frame;
        QTest::newRow("bitmap smaller than the frame") << encoded(marked(QSize(20, 30)), "BMP") << QSize(20, 30);
        QTest::newRow("empty file") << QByteArray() << QSize(0, 0);
        QTest::newRow("PNG") << encoded(large, "PNG") << Frame;
        QTest::newRow("JPEG") << encoded(large, "JPEG") << Frame;
        // Qt writes no GIF: one red pixel, by hand.
        QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35)
                             << QSize(1, 1);
        QTest::newRow("text") << QByteArray("not a picture\n") << QSize();
        // 144 MB once decoded: more than any picture the frame needs.
        QTest::newRow("tiny run-length bitmap of 12000 x 12000") << runLengthBitmap(12000, 12000) << QSize();
        QTest::newRow("tiny PNG of 20000 x 20000") << hugePng(20000, 20000) << QSize();
    }

    void readsQtsOwnFormats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QVERIFY(!bytes.isNull() || QByteArray(QTest::currentDataTag()) == "empty file");
        const QString path = write(QStringLiteral("Tapbell.BMP"), bytes);
        PictureLoader loader;
        QSignalSpy loaded(&loader, &PictureLoader::loaded);
        QSignalSpy failed(&loader, &PictureLoader::failed);
        loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QTRY_COMPARE(loaded.size() + failed.size(), 1);
        if (!size.isValid()) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed[0][0].toString(), path);
            QVERIFY(!failed[0][1].toString().isEmpty());
            return;
        }
        QCOMPARE(loaded.size(), 1);
        const QImage picture = loaded[0][0].value<QImage>();
        QCOMPARE(picture.size(), size);
        if (!size.isEmpty()) {
            // JPEG is near, not exact.
            const auto near = [](QRgb seen, QRgb meant) {
                return qAbs(qRed(seen) - qRed(meant)) < 24 && qAbs(qGreen(seen) - qGreen(meant)) < 24
                    && qAbs(qBlue(seen) - qBlue(meant)) < 24;
            };
            QVERIFY(near(picture.pixel(0, 0), qRgb(255, 0, 0)));
            if (size.width() > 10)
                QVERIFY(near(picture.pixel(size.width() - 1, size.height() - 1), qRgb(0, 255, 0)));
        }
    }

    void namedPipeIsRefusedAtOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("Tapbell.BMP"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        PictureLoader loader;
        QSignalSpy failed(&loader, &PictureLoader::failed);
        loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed[0][0].toString(), path);
    }

    void noFileNoAnswer()
    {
        PictureLoader loader(std::chrono::milliseconds(300));
        QSignalSpy loaded(&loader, &PictureLoader::loaded);
        QSignalSpy failed(&loader, &PictureLoader::failed);
        loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QTest::qWait(600);
        QCOMPARE(loaded.size() + failed.size(), 0);
    }

    // A read that does not finish by the deadline is reported then, and what
    // it reads later is dropped; the loader may go while the read is stuck.
    void stuckReadIsGivenUpAtTheDeadline()
    {
        const QString path = write(QStringLiteral("Tapbell.BMP"), encoded(marked(QSize(20, 30)), "BMP"));
        StuckRead stuck;
        auto loader = std::make_unique<PictureLoader>(std::chrono::milliseconds(200), stuck.reader());
        QSignalSpy loaded(loader.get(), &PictureLoader::loaded);
        QSignalSpy failed(loader.get(), &PictureLoader::failed);
        loader->load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed[0][0].toString(), path);

        stuck.releaseAndWait();
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(failed.size(), 1);
    }

    void loaderGoesWhileTheReadIsStuck()
    {
        write(QStringLiteral("Tapbell.BMP"), encoded(marked(QSize(20, 30)), "BMP"));
        StuckRead stuck;
        {
            PictureLoader loader(std::chrono::seconds(5), stuck.reader());
            loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        }
        stuck.releaseAndWait();
        QTest::qWait(100);  // a result handed to the loader gone would be delivered here
    }

    // Loaded again while an earlier read is stuck: the later read answers, once.
    void laterLoadTakesThePlaceOfAStuckOne()
    {
        write(QStringLiteral("Tapbell.BMP"), encoded(marked(QSize(20, 30)), "BMP"));
        StuckRead stuck;
        PictureLoader loader(std::chrono::seconds(5), stuck.reader(true));
        QSignalSpy loaded(&loader, &PictureLoader::loaded);
        QSignalSpy failed(&loader, &PictureLoader::failed);
        loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QTRY_COMPARE(stuck.calls->load(), 1);
        loader.load(folders(), QStringLiteral("Tapbell.BMP"), Frame);
        QVERIFY(loaded.wait(2000));
        stuck.releaseAndWait();
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(failed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
