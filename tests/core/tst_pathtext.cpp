/*
 * Checks the conversion between file names as bytes and as QString. Each row is decoded and then
 * encoded again, so its two columns must match in both directions. A separate test encodes text
 * that decoding never yields.
 */
#include "PathText.h"

#include <QTest>

class TestPathText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names are bytes: valid UTF-8 reads as text, any other byte as a lone
    // surrogate of its own, so every name survives a QString unchanged.
    void pathTextKeepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto escaped = [](std::initializer_list<int> bytes) {
            QString text;
            for (int b : bytes)
                text.append(QChar(char16_t(0xDC00 + b)));
            return text;
        };

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ASCII") << QByteArray("/s/a b.wav") << QStringLiteral("/s/a b.wav");
        QTest::newRow("Japanese UTF-8") << QByteArray("/s/チャイム.wav") << QStringLiteral("/s/チャイム.wav");
        QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x94\x94") << QString::fromUcs4(U"\U0001F514");
        // In UTF-16 this is D800 DC80. The pair must be taken whole, or DC80 would be written as
        // the byte 0x80.
        QTest::newRow("U+10080, a pair whose low half looks like an escape")
            << QByteArray("\xF0\x90\x82\x80") << QString::fromUcs4(U"\U00010080");
        // 0x60 and 0x43 are second bytes in Shift-JIS but ASCII by themselves, so they read as `
        // and C.
        QTest::newRow("Shift-JIS チャイム")
            << QByteArray("/s/\x83\x60\x83\x83\x83\x43\x83\x80.wav")
            << QStringLiteral("/s/") + escaped({0x83}) + QStringLiteral("`") + escaped({0x83, 0x83, 0x83})
                   + QStringLiteral("C") + escaped({0x83, 0x80}) + QStringLiteral(".wav");
        QTest::newRow("Latin-1 é between UTF-8") << QByteArray("é\xE9é") << QStringLiteral("é") + escaped({0xE9}) + QStringLiteral("é");
        QTest::newRow("truncated at the end") << QByteArray("a\xE3\x83") << QStringLiteral("a") + escaped({0xE3, 0x83});
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << escaped({0xC0, 0xAF});
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << escaped({0xE0, 0x80, 0xAF});
        // Decoded loosely, these bytes give U+DC80, the escape of the single byte 0x80, and two
        // names would share one text.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << escaped({0xED, 0xB2, 0x80});
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << escaped({0xF4, 0x90, 0x80, 0x80});
        QTest::newRow("bytes never in UTF-8") << QByteArray("\xF8\xFE\xFF") << escaped({0xF8, 0xFE, 0xFF});
    }

    void pathTextKeepsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(PathFromBytes(bytes), text);
        QCOMPARE(PathToBytes(text), bytes);
    }

    void pathTextWritesStrayHalvesAsReplacement()
    {
        // 0xDC10 would stand for byte 0x10, which is ASCII and never escaped, so it counts as
        // stray too.
        const QString stray = QChar(char16_t(0xD800)) + QStringLiteral("a") + QChar(char16_t(0xDC10));
        // The literal is split because \xBD would take the following a as another hex digit.
        QCOMPARE(PathToBytes(stray), QByteArray("\xEF\xBF\xBD" "a" "\xEF\xBF\xBD"));
    }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "tst_pathtext.moc"
