/*
 * Checks reading and writing single values of an INI file by section and key, down to the exact
 * bytes left on disk. The tests share one temporary directory, emptied before each run, and put a
 * file there for ProfileFile to work on. A written value is also read back, so the quoting done by
 * the writer has to match what the reader strips. Where a write must fail, both the old contents
 * and the directory listing are compared, so neither a changed file nor a leftover one goes
 * unnoticed.
 */
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestProfileFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name = QStringLiteral("Tapbell.Ini")) const { return m_dir.filePath(name); }

    // The file is closed when the helper returns, so the bytes are on hand for ProfileFile.
    // QVERIFY leaves just this helper: a failed open is recorded as a failure while the caller
    // runs on.
    void writeFile(const QByteArray& bytes, const QString& name = QStringLiteral("Tapbell.Ini")) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The marker keeps a file that cannot be opened apart from an empty one.
    QByteArray fileBytes(const QString& name = QStringLiteral("Tapbell.Ini")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    // QTest calls this before every test function and every data row. Removing the directory also
    // clears a subdirectory that a test made in the file's place; mkpath is needed because
    // QTemporaryDir creates its directory only once.
    void init() { QDir(m_dir.path()).removeRecursively(); QDir().mkpath(m_dir.path()); }

    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("plain") << QByteArray("[TAPBELL]\nBEEPS=20\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        QTest::newRow("names ignore case") << QByteArray("[tapbell]\nbeeps=20\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        QTest::newRow("CRLF") << QByteArray("[TAPBELL]\r\nALARM=2\r\nBEEPS=20\r\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        // A lone CR ends a line, and the last line needs no break at all.
        QTest::newRow("CR only") << QByteArray("[TAPBELL]\rALARM=2\rBEEPS=20") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        // Blanks around the names and outside the quotes are dropped, but those inside stay: the
        // value is 20 and one blank.
        QTest::newRow("blanks and quotes") << QByteArray("  [ TAPBELL ]\n  BEEPS =  \"20 \"  \n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20 ");
        QTest::newRow("comment is no key") << QByteArray("[TAPBELL]\n;BEEPS=1\nBEEPS=20\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        QTest::newRow("other section") << QByteArray("[OTHER]\nBEEPS=1\n[TAPBELL]\nBEEPS=20\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        // The search stops at the next header, so the BEEPS of OTHER is not taken.
        QTest::newRow("key of next section") << QByteArray("[TAPBELL]\n[OTHER]\nBEEPS=1\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("dflt");
        QTest::newRow("first of repeated keys") << QByteArray("[TAPBELL]\nBEEPS=20\nBEEPS=30\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        // A key without a value counts as found: the result is empty, not the default.
        QTest::newRow("empty value") << QByteArray("[TAPBELL]\nWPATH=\n") << QByteArray("TAPBELL") << QByteArray("WPATH") << QByteArray("");
        QTest::newRow("missing key") << QByteArray("[TAPBELL]\nALARM=1\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("dflt");
        // A key above the first header belongs to no section.
        QTest::newRow("missing section") << QByteArray("ALARM=1\n") << QByteArray("TAPBELL") << QByteArray("ALARM") << QByteArray("dflt");
        // NUL is a byte like any other here. QByteArrayLiteral and the explicit length 2 keep it,
        // where a plain QByteArray from the literal would end at the first NUL.
        QTest::newRow("NUL bytes") << QByteArrayLiteral("[TAPBELL]\nA\0B=1\nBEEPS=2\0\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("2\0", 2);
        // 4095 bytes: the longest path Linux takes.
        QTest::newRow("4095-byte value whole") << ("[TAPBELL]\nWPATH=" + QByteArray(4095, 'p') + "\n") << QByteArray("TAPBELL") << QByteArray("WPATH") << QByteArray(4095, 'p');
        // The last 905 of the 5000 bytes are dropped; the value is neither refused nor replaced by
        // the default.
        QTest::newRow("value cut at 4095 bytes") << ("[TAPBELL]\nWPATH=" + QByteArray(5000, 'p') + "\n") << QByteArray("TAPBELL") << QByteArray("WPATH") << QByteArray(4095, 'p');
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[TAPBELL]\r\nBEEPS=20\r\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("20");
        // Further down the mark is ordinary content, so this line opens no section and BEEPS still
        // belongs to A.
        QTest::newRow("byte-order mark only at the start") << QByteArray("[A]\n\xEF\xBB\xBF[TAPBELL]\nBEEPS=20\n") << QByteArray("TAPBELL") << QByteArray("BEEPS") << QByteArray("dflt");
    }

    void readsValues()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        writeFile(contents);
        QCOMPARE(ProfileFile(path()).readString(section, key, "dflt"), expected);
    }

    void readsDefaultWithoutAFile()
    {
        QCOMPARE(ProfileFile(path()).readString("TAPBELL", "BEEPS", "dflt"), QByteArray("dflt"));
        // Now the path exists but is a directory, which must read like a missing file.
        QVERIFY(QDir().mkdir(path()));
        QCOMPARE(ProfileFile(path()).readString("TAPBELL", "BEEPS", "dflt"), QByteArray("dflt"));
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");

        // A null "before" means that no file exists yet; see writes().
        QTest::newRow("new file") << QByteArray() << QByteArray("ALARM") << QByteArray("2")
                                  << QByteArray("[TAPBELL]\nALARM=2\n");
        // The whole key line is rewritten in the caller's spelling, so alarm=1 becomes ALARM=3.
        // The header keeps its own spelling, and the new line takes the CRLF of the file.
        QTest::newRow("replaces in place, keeps the rest")
            << QByteArray("; mine\r\n[Other]\r\nx = 1\r\n\r\n[tapbell]\r\nalarm=1\r\nWPATH=a\r\n")
            << QByteArray("ALARM") << QByteArray("3")
            << QByteArray("; mine\r\n[Other]\r\nx = 1\r\n\r\n[tapbell]\r\nALARM=3\r\nWPATH=a\r\n");
        // The new line goes before the blank line that separates the sections, not after it.
        QTest::newRow("appends at the end of its section")
            << QByteArray("[TAPBELL]\nALARM=1\n\n[Other]\nx=1\n") << QByteArray("BEEPS") << QByteArray("15")
            << QByteArray("[TAPBELL]\nALARM=1\nBEEPS=15\n\n[Other]\nx=1\n");
        // The last line has no break, so one is added first; otherwise the header would run on as
        // x=1[TAPBELL].
        QTest::newRow("adds the section at the end")
            << QByteArray("[Other]\nx=1") << QByteArray("ALARM") << QByteArray("0")
            << QByteArray("[Other]\nx=1\n[TAPBELL]\nALARM=0\n");
        QTest::newRow("CR-only file keeps its line breaks")
            << QByteArray("[TAPBELL]\rALARM=1\r") << QByteArray("TWAIT") << QByteArray("5")
            << QByteArray("[TAPBELL]\rALARM=1\rTWAIT=5\r");
        QTest::newRow("empty value")
            << QByteArray("[TAPBELL]\nWPATH=/x.wav\n") << QByteArray("WPATH") << QByteArray()
            << QByteArray("[TAPBELL]\nWPATH=\n");
        QTest::newRow("byte-order mark kept, section found")
            << QByteArray("\xEF\xBB\xBF[TAPBELL]\r\nALARM=1\r\n") << QByteArray("BEEPS") << QByteArray("15")
            << QByteArray("\xEF\xBB\xBF[TAPBELL]\r\nALARM=1\r\nBEEPS=15\r\n");
        // There is no line break in the file to copy, so LF is used, and the section follows
        // straight after the mark.
        QTest::newRow("byte-order mark alone")
            << QByteArray("\xEF\xBB\xBF") << QByteArray("ALARM") << QByteArray("2")
            << QByteArray("\xEF\xBB\xBF[TAPBELL]\nALARM=2\n");
        // The reader strips blanks and one pair of quotes around a value, so
        // such a value is written quoted; any other is written as it is.
        QTest::newRow("leading blank quoted")
            << QByteArray("[TAPBELL]\n") << QByteArray("WPATH") << QByteArray(" /a.wav")
            << QByteArray("[TAPBELL]\nWPATH=\" /a.wav\"\n");
        QTest::newRow("trailing tab quoted")
            << QByteArray() << QByteArray("WPATH") << QByteArray("/a.wav\t")
            << QByteArray("[TAPBELL]\nWPATH=\"/a.wav\t\"\n");
        QTest::newRow("blank alone quoted")
            << QByteArray() << QByteArray("WPATH") << QByteArray(" ")
            << QByteArray("[TAPBELL]\nWPATH=\" \"\n");
        // The value's own quotes need an outer pair, since the reader strips one pair: written
        // bare, it would come back as /a.wav.
        QTest::newRow("double quotes around quoted")
            << QByteArray() << QByteArray("WPATH") << QByteArray("\"/a.wav\"")
            << QByteArray("[TAPBELL]\nWPATH=\"\"/a.wav\"\"\n");
        QTest::newRow("single quotes around quoted")
            << QByteArray() << QByteArray("WPATH") << QByteArray("'/a.wav'")
            << QByteArray("[TAPBELL]\nWPATH=\"'/a.wav'\"\n");
        QTest::newRow("two quotes quoted")
            << QByteArray() << QByteArray("WPATH") << QByteArray("\"\"")
            << QByteArray("[TAPBELL]\nWPATH=\"\"\"\"\n");
        // It starts with a double and ends with a single quote, so the reader sees no pair to
        // strip.
        QTest::newRow("unpaired quotes as they are")
            << QByteArray() << QByteArray("WPATH") << QByteArray("\"/it's.wav'")
            << QByteArray("[TAPBELL]\nWPATH=\"/it's.wav'\n");
        // One character cannot be both the opening and the closing quote.
        QTest::newRow("lone quote as it is")
            << QByteArray() << QByteArray("WPATH") << QByteArray("\"")
            << QByteArray("[TAPBELL]\nWPATH=\"\n");
        QTest::newRow("inner blanks as they are")
            << QByteArray() << QByteArray("WPATH") << QByteArray("/My Sounds/a b.wav")
            << QByteArray("[TAPBELL]\nWPATH=/My Sounds/a b.wav\n");
        QTest::newRow("binary bytes elsewhere survive")
            << QByteArrayLiteral("\xff\xfe\0junk\n[TAPBELL]\nALARM=1\n") << QByteArray("ALARM") << QByteArray("2")
            << QByteArrayLiteral("\xff\xfe\0junk\n[TAPBELL]\nALARM=2\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        // Tests for null, not empty, so that a row can ask for a start without a file.
        if (!before.isNull())
            writeFile(before);
        QVERIFY(ProfileFile(path()).writeString("TAPBELL", key, value));
        QCOMPARE(fileBytes(), after);
        // Read through a new object, not the one that wrote. A null value in a row compares equal
        // to the empty one read back.
        QCOMPARE(ProfileFile(path()).readString("TAPBELL", key, "dflt"), value);
    }

    void failedWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("missing directory") << QStringLiteral("no-such-dir/Tapbell.Ini") << QByteArray("1");
        QTest::newRow("directory in the file's place") << QStringLiteral("Tapbell.Ini") << QByteArray("1");
        // Put into the file as it is, this value would add a section header and a key of its own,
        // so the write has to be refused.
        QTest::newRow("line break in the value") << QStringLiteral("Tapbell.Ini") << QByteArray("1\n[EVIL]\nx=1");
    }

    void failedWriteChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, value);
        // Two rows share the same file name, so the row's tag has to tell them apart. The
        // QByteArray makes this a comparison of text, not of pointers.
        const bool directoryInPlace = QTest::currentDataTag() == QByteArray("directory in the file's place");
        if (directoryInPlace)
            QVERIFY(QDir().mkdir(path(name)));
        else if (!name.contains(QLatin1Char('/')))
            writeFile("[TAPBELL]\nALARM=1\n", name);
        // Taken after the set-up and compared after the write, the listing shows a leftover
        // temporary file or a directory created on the way.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QVERIFY(!ProfileFile(path(name)).writeString("TAPBELL", "ALARM", value));

        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        if (directoryInPlace)
            QVERIFY(QFileInfo(path(name)).isDir());
        else if (!name.contains(QLatin1Char('/')))
            QCOMPARE(fileBytes(name), QByteArray("[TAPBELL]\nALARM=1\n"));
    }

    // A file longer than the limit is not read into memory (a sparse one of
    // 100 GB once ended the program for want of it): it reads as an error
    // with its size, and is not replaced.
    void fileTooLargeIsNeitherReadNorReplaced_data()
    {
        QTest::addColumn<qint64>("size");
        // The smallest size that is refused.
        QTest::newRow("a byte over the limit") << ProfileFile::MaxFileSize + 1;
        // The first factor is made 64-bit because the product, 107374182400, does not fit a 32-bit
        // int.
        QTest::newRow("100 GB") << qint64(100) * 1024 * 1024 * 1024;
    }

    void fileTooLargeIsNeitherReadNorReplaced()
    {
        QFETCH(qint64, size);
        // The start is a valid section with the key, so reading even the first bytes would give 1.
        // Getting the default shows that no part of the file was used.
        const QByteArray start = "[TAPBELL]\nALARM=1\n";
        writeFile(start);
        QVERIFY(QFile::resize(path(), size));  // sparse: no disk used

        const ProfileFile file(path());
        const ProfileFile::Values values = file.readStrings("TAPBELL", {"ALARM"});
        QVERIFY(values.error.has_value());
        // The error holds an errno code, and the size is the real one on disk, not the limit.
        QCOMPARE(values.error->error, EFBIG);
        QCOMPARE(values.error->size, size);
        QVERIFY(!values.values.front().has_value());
        QCOMPARE(file.readString("TAPBELL", "ALARM", "dflt"), QByteArray("dflt"));
        QVERIFY(!file.writeString("TAPBELL", "ALARM", "2"));

        QCOMPARE(QFileInfo(path()).size(), size);
        QFile written(path());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the start is compared, as the whole file may be 100 GB; its size is checked above.
        QCOMPARE(written.read(start.size()), start);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Tapbell.Ini")});
    }

    // Whatever the file holds, reading and writing finish and find the key.
    void survivesHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QByteArray binary(4096, '\0');
        // 7919 is odd, so each run of 256 bytes holds every byte value once, among them NUL, CR,
        // LF, brackets, quotes and the equals sign.
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 7919) & 0xff);
        QTest::newRow("binary") << binary;
        QTest::newRow("NULs") << QByteArray(1000, '\0');
        QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, 'x');
        // 1348576 copies of 8 bytes, about 10.8 MB, with the same section and key repeated
        // throughout.
        QTest::newRow("10 MB of lines") << QByteArray("[a]\nk=v\n").repeated(1024 * 1024 + 300000);
        // Far longer than the longest value a read returns. A write that carried over a cut line
        // would fail the size check at the end of the test.
        QTest::newRow("100000-character line") << ("[TAPBELL]\nWPATH=" + QByteArray(100000, 'w'));
        QTest::newRow("no final newline") << QByteArray("[TAPBELL]\nALARM=1");
        // Neither bracket is closed, and the file ends right after the second one.
        QTest::newRow("unclosed section") << QByteArray("[TAPBELL\nALARM=1\n[");
    }

    void survivesHostileFiles()
    {
        QFETCH(QByteArray, contents);
        writeFile(contents);
        const ProfileFile file(path());
        // Some rows hold the key and others do not, so the result may be a value or the default;
        // just its length is checked.
        QVERIFY(file.readString("TAPBELL", "ALARM", "dflt").size() <= ProfileFile::MaxValueLength);
        QVERIFY(file.writeString("TAPBELL", "BEEPS", "15"));
        QCOMPARE(file.readString("TAPBELL", "BEEPS"), QByteArray("15"));
        // None of the rows has BEEPS yet, so the write adds a line and the file must grow. A size
        // that stays or shrinks means that old contents were lost.
        QVERIFY(fileBytes().size() > contents.size());
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
