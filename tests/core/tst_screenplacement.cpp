/*
 * Checks CentredTopLeft axis by axis: a frame that fits is centred in the available area, and one
 * too large on an axis starts at that axis's near edge.
 */
#include "ScreenPlacement.h"

#include <QTest>

class TestScreenPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placesInTheMiddleOrFromTheTopLeft_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("fits") << QSize(600, 350) << QRect(0, 0, 1024, 768) << QPoint(212, 209);
        // The area's own offset counts: y is 30 + (738 - 350) / 2 = 224.
        QTest::newRow("fits below a panel") << QSize(600, 350) << QRect(0, 30, 1024, 738) << QPoint(212, 224);
        // Twice the size on a small screen: 1180 x 642 plus the frame.
        QTest::newRow("too wide") << QSize(1190, 670) << QRect(0, 0, 1024, 768) << QPoint(0, 49);
        // Only the height overflows, 800 over 744, so y is the area's top, 24, while x is still
        // centred: (1024 - 900) / 2 = 62.
        QTest::newRow("too tall under a panel") << QSize(900, 800) << QRect(0, 24, 1024, 744) << QPoint(62, 24);
        QTest::newRow("too large on a second screen") << QSize(1300, 900) << QRect(1024, 0, 1024, 768)
                                                      << QPoint(1024, 0);
    }

    void placesInTheMiddleOrFromTheTopLeft()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CentredTopLeft(frame, available), topLeft);
    }
};

QTEST_APPLESS_MAIN(TestScreenPlacement)

#include "tst_screenplacement.moc"
