/*
 * Checks which folders ProgramFolders picks and where FileInFolders then looks for a name. The
 * folder choice is tried with a real temporary folder, two system paths and a path that does not
 * exist. The lookup runs in a fresh tree for each data row, so a file made for one row cannot be
 * found by the next.
 */
#include "ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the program keeps its own files: beside itself, or in the user's
// configuration folder when it is installed system-wide.
class TestProgramFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString folder(const char* name) const { return m_root.path() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/'); }

    // QVERIFY returns from the function it stands in, so a failed open is recorded and ends
    // touch(), while the calling test goes on.
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(folder("program")));
        QVERIFY(QDir().mkpath(folder("config")));
    }

    void folders()
    {
        const QString config = folder("config");
        QCOMPARE(ProgramFolders(folder("program"), config), QStringList{folder("program")});
        QCOMPARE(ProgramFolders(QStringLiteral("/usr/bin/"), config), (QStringList{config, QStringLiteral("/usr/bin/")}));
        QCOMPARE(ProgramFolders(QStringLiteral("/usr/local/bin/"), config),
                 (QStringList{config, QStringLiteral("/usr/local/bin/")}));
        // initTestCase() does not make this folder, and the result is that of the system paths:
        // the configuration folder first, the program's own second.
        QCOMPARE(ProgramFolders(folder("no-such-folder"), config), (QStringList{config, folder("no-such-folder")}));
    }

    void fileInFolders_data()
    {
        QTest::addColumn<QStringList>("present");  // "config/Name" or "program/Name"
        QTest::addColumn<QString>("found");        // likewise
        QTest::newRow("in the user's folder") << QStringList{"config/Voice3.WAV"} << "config/Voice3.WAV";
        QTest::newRow("beside the program") << QStringList{"program/Voice3.WAV"} << "program/Voice3.WAV";
        QTest::newRow("the user's first") << QStringList{"program/Voice3.WAV", "config/Voice3.WAV"} << "config/Voice3.WAV";
        QTest::newRow("case ignored") << QStringList{"program/voice3.wav"} << "program/voice3.wav";
        QTest::newRow("nowhere: the first folder") << QStringList{} << "config/Voice3.WAV";
    }

    void fileInFolders()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir root;
        const QString base = root.path() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(base + QLatin1String("config")));
        QVERIFY(QDir().mkpath(base + QLatin1String("program")));
        for (const QString& file : present)
            touch(base + file);
        const QStringList folders{base + QLatin1String("config/"), base + QLatin1String("program/")};
        // The folders end in a slash because the expected path is the folder's text with the name
        // straight after it.
        QCOMPARE(FileInFolders(folders, QStringLiteral("Voice3.WAV")), base + found);
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
