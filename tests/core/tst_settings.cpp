#include "PathText.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    AlarmState m_state;

    void writeFile(const QByteArray& bytes) const
    {
        QFile file(m_state.SettingsFileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile file(m_state.SettingsFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_state = AlarmState();
        m_state.SettingsFileName = m_dir.filePath(SettingsFileBaseName);
    }

    void parsesIntegers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("value");

        QTest::newRow("decimal") << QByteArray("20") << true << 20;
        QTest::newRow("leading spaces") << QByteArray("  20") << true << 20;
        QTest::newRow("plus") << QByteArray("+7") << true << 7;
        QTest::newRow("minus") << QByteArray("-3") << true << -3;
        QTest::newRow("0x1E") << QByteArray("0x1E") << true << 30;
        QTest::newRow("0X1e") << QByteArray("0X1e") << true << 30;
        QTest::newRow("$1E") << QByteArray("$1E") << true << 30;
        QTest::newRow("eight F digits") << QByteArray("$FFFFFFFF") << true << -1;
        QTest::newRow("leading zeros in hex") << QByteArray("$000000001E") << true << 30;
        QTest::newRow("smallest") << QByteArray("-2147483648") << true << INT_MIN;
        QTest::newRow("largest") << QByteArray("2147483647") << true << INT_MAX;
        QTest::newRow("past 32 bits") << QByteArray("2147483648") << false << 0;
        QTest::newRow("past 32 bits, hex") << QByteArray("$100000000") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
        QTest::newRow("$ alone") << QByteArray("$") << false << 0;
        QTest::newRow("1E") << QByteArray("1E") << false << 0;
        QTest::newRow("12a") << QByteArray("12a") << false << 0;
        QTest::newRow("trailing space") << QByteArray("12 ") << false << 0;
        QTest::newRow("sign before hex") << QByteArray("-$1E") << false << 0;
        QTest::newRow("sign after $") << QByteArray("$-1") << false << 0;
        QTest::newRow("two signs") << QByteArray("+-1") << false << 0;
        QTest::newRow("word") << QByteArray("no") << false << 0;
    }

    void parsesIntegers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QFETCH(int, value);
        const std::optional<qint32> parsed = ParseSettingsInteger(text);
        QCOMPARE(parsed.has_value(), readable);
        if (readable)
            QCOMPARE(*parsed, value);
    }

    void loads_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("soundMode");
        QTest::addColumn<int>("intervalMode");
        QTest::addColumn<int>("beepCount");
        QTest::addColumn<int>("waitMinutes");
        QTest::addColumn<bool>("taskbarOnly");
        QTest::addColumn<QString>("wavePath");

        QTest::newRow("empty file gives the defaults") << QByteArray() << 0 << 0 << 5 << 3 << true << QString();
        QTest::newRow("no TAPBELL section") << QByteArray("[OTHER]\nBEEPS=20\n") << 0 << 0 << 5 << 3 << true << QString();
        QTest::newRow("every key")
            << QByteArray("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=0\nWPATH=/s/チャイム.wav\nMPATH=/m.mid\n")
            << 2 << 1 << 15 << 5 << false << QStringLiteral("/s/チャイム.wav");
        QTest::newRow("lower-case names") << QByteArray("[tapbell]\nbeeps=20\n") << 0 << 0 << 20 << 3 << true << QString();
        QTest::newRow("hex values") << QByteArray("[TAPBELL]\nBEEPS=0x1E\nTWAIT=$1E\n") << 0 << 0 << 30 << 30 << true << QString();
        QTest::newRow("unreadable values give defaults")
            << QByteArray("[TAPBELL]\nALARM=12a\nALING=0x\nBEEPS=99999999999\nTWAIT=\nTONLY=no\n") << 0 << 0 << 5 << 3 << true << QString();
        QTest::newRow("no range check")
            << QByteArray("[TAPBELL]\nALARM=7\nALING=2\nBEEPS=100\nTWAIT=0\n") << 7 << 2 << 100 << 0 << true << QString();
        QTest::newRow("negative beeps") << QByteArray("[TAPBELL]\nBEEPS=-3\n") << 0 << 0 << -3 << 3 << true << QString();
        QTest::newRow("TONLY 2 is true") << QByteArray("[TAPBELL]\nTONLY=2\n") << 0 << 0 << 5 << 3 << true << QString();
        QTest::newRow("TONLY 0x0 is false") << QByteArray("[TAPBELL]\nTONLY=0x0\n") << 0 << 0 << 5 << 3 << false << QString();
        QTest::newRow("long path is cut")
            << ("[TAPBELL]\nWPATH=" + QByteArray(5000, 'p') + "\n") << 0 << 0 << 5 << 3 << true << QString(4095, QLatin1Char('p'));
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF[TAPBELL]\r\nBEEPS=20\r\nWPATH=/a.wav\r\n") << 0 << 0 << 20 << 3 << true << QStringLiteral("/a.wav");
    }

    void loads()
    {
        QFETCH(QByteArray, contents);
        writeFile(contents);
        LoadSettings(m_state);
        QTEST(m_state.SoundMode, "soundMode");
        QTEST(m_state.IntervalMode, "intervalMode");
        QTEST(m_state.BeepCount, "beepCount");
        QTEST(m_state.WaitMinutes, "waitMinutes");
        QTEST(m_state.TaskbarOnly, "taskbarOnly");
        QTEST(m_state.WavePath, "wavePath");
        QCOMPARE(m_state.AlarmHour, UnsetMarker);
    }

    void firstSaveWritesEightLines()
    {
        m_state.SoundMode = 2;
        m_state.BeepCount = 15;
        m_state.WaitMinutes = 5;
        m_state.IntervalMode = 2;  // the radio buttons' choice is not what is saved
        m_state.WavePath = QStringLiteral("/home/u/Sounds/Chime.wav");
        QVERIFY(SaveSettings(m_state, 1));
        QCOMPARE(fileBytes(), QByteArray("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
                                         "WPATH=/home/u/Sounds/Chime.wav\nMPATH=\n"));
        QVERIFY(SettingsMatchFile(m_state, 1));
    }

    void saveKeepsWhatItDoesNotKnow()
    {
        const QByteArray mine = "; my notes\r\n\r\n[Other]\r\nx = 1\r\n\r\n";
        writeFile(mine + "[TAPBELL]\r\nBEEPS=9\r\nEXTRA=keep me\r\n\r\n[Last]\r\ny=2");
        m_state.SoundMode = 1;
        QVERIFY(SaveSettings(m_state, -1));
        QCOMPARE(fileBytes(), mine + "[TAPBELL]\r\nBEEPS=10\r\nEXTRA=keep me\r\nALARM=1\r\nALING=-1\r\nTWAIT=3\r\n"
                                     "TONLY=1\r\nWPATH=\r\nMPATH=\r\n\r\n[Last]\r\ny=2");
        AlarmState loaded;
        loaded.SettingsFileName = m_state.SettingsFileName;
        LoadSettings(loaded);
        QCOMPARE(loaded.SoundMode, 1);
        QCOMPARE(loaded.IntervalMode, -1);
        QCOMPARE(loaded.BeepCount, 10);
    }

    void failedSaveReturnsFalseAndChangesNothing()
    {
        m_state.SettingsFileName = m_dir.filePath(QStringLiteral("missing/") + SettingsFileBaseName);
        QVERIFY(!SaveSettings(m_state, 0));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));

        m_state.SettingsFileName = m_dir.filePath(SettingsFileBaseName);
        QVERIFY(QDir().mkdir(m_state.SettingsFileName));
        QVERIFY(!SaveSettings(m_state, 0));
        QVERIFY(QFileInfo(m_state.SettingsFileName).isDir());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{SettingsFileBaseName});
    }

    void matchFile()
    {
        QVERIFY2(!SettingsMatchFile(m_state, 0), "without a file BEEPS reads 5, not 10");
        m_state.BeepCount = 5;
        QVERIFY(SettingsMatchFile(m_state, 0));

        m_state.WavePath = QStringLiteral("/a/Chime.wav");
        QVERIFY(SaveSettings(m_state, 2));
        QVERIFY(SettingsMatchFile(m_state, 2));
        m_state.IntervalMode = 0;
        QVERIFY2(SettingsMatchFile(m_state, 2), "the radio buttons' interval is not compared");
        QVERIFY(!SettingsMatchFile(m_state, 1));

        m_state.WavePath = QStringLiteral("/a/chime.wav");
        QVERIFY2(!SettingsMatchFile(m_state, 2), "paths compare case-sensitively");

        m_state.WavePath = QString(4096, QLatin1Char('p'));
        QVERIFY(SaveSettings(m_state, 2));
        QVERIFY2(!SettingsMatchFile(m_state, 2), "a path past 4095 bytes reads back cut");

        writeFile("[TAPBELL]\nALARM=0\nALING=2\nBEEPS=5\nTWAIT=3\nTONLY=7\n");
        m_state.WavePath.clear();
        QVERIFY2(SettingsMatchFile(m_state, 2), "flags compare as flags, empty paths match missing keys");
    }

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
        QTest::newRow("U+10080, a pair whose low half looks like an escape")
            << QByteArray("\xF0\x90\x82\x80") << QString::fromUcs4(U"\U00010080");
        QTest::newRow("Shift-JIS チャイム")
            << QByteArray("/s/\x83\x60\x83\x83\x83\x43\x83\x80.wav")
            << QStringLiteral("/s/") + escaped({0x83}) + QStringLiteral("`") + escaped({0x83, 0x83, 0x83})
                   + QStringLiteral("C") + escaped({0x83, 0x80}) + QStringLiteral(".wav");
        QTest::newRow("Latin-1 é between UTF-8") << QByteArray("é\xE9é") << QStringLiteral("é") + escaped({0xE9}) + QStringLiteral("é");
        QTest::newRow("truncated at the end") << QByteArray("a\xE3\x83") << QStringLiteral("a") + escaped({0xE3, 0x83});
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << escaped({0xC0, 0xAF});
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << escaped({0xE0, 0x80, 0xAF});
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
        const QString stray = QChar(char16_t(0xD800)) + QStringLiteral("a") + QChar(char16_t(0xDC10));
        QCOMPARE(PathToBytes(stray), QByteArray("\xEF\xBF\xBD" "a" "\xEF\xBF\xBD"));
    }

    // Whatever path is saved is what the next start loads, and the panel's
    // close finds nothing to ask about right after a save.
    void pathsReadBackAsSaved_data()
    {
        QTest::addColumn<QString>("wavePath");
        QTest::addColumn<QString>("midiPath");
        QTest::newRow("blanks around") << QStringLiteral(" /s/a.wav ") << QStringLiteral("\t/m/b.mid");
        QTest::newRow("wrapped in quotes") << QStringLiteral("\"/s/a.wav\"") << QStringLiteral("'/m/b.mid'");
        QTest::newRow("blank alone") << QStringLiteral(" ") << QStringLiteral("\"\"");
        QTest::newRow("4095 bytes") << QStringLiteral("/") + QString(4090, QLatin1Char('w')) + QStringLiteral(".wav")
                                    << QStringLiteral("/mm/") + QString(1362, QChar(0x30C1)) + QStringLiteral("x.mid");
        QTest::newRow("4095 bytes, blank at the end") << QString(4094, QLatin1Char('w')) + QLatin1Char(' ') << QString();
        QTest::newRow("Shift-JIS bytes") << PathFromBytes("/s/\x83\x60\x83\x80.wav") << PathFromBytes(" \x83\x43.mid");
    }

    void pathsReadBackAsSaved()
    {
        QFETCH(QString, wavePath);
        QFETCH(QString, midiPath);
        m_state.WavePath = wavePath;
        m_state.MidiPath = midiPath;
        QVERIFY(SaveSettings(m_state, 0));
        QVERIFY(SettingsMatchFile(m_state, 0));
        AlarmState loaded;
        loaded.SettingsFileName = m_state.SettingsFileName;
        LoadSettings(loaded);
        QCOMPARE(loaded.WavePath, wavePath);
        QCOMPARE(loaded.MidiPath, midiPath);
    }

    // A file written on a Shift-JIS system: its names load, compare equal and
    // save back byte for byte.
    void foreignPathBytesSurviveASave()
    {
        const QByteArray wave = "/home/u/\x83\x60\x83\x83\x83\x43\x83\x80.wav";
        const QByteArray midi = "/home/u/\x89\xB9\x8A\x79.mid";
        const QByteArray contents = "[TAPBELL]\r\nALARM=2\r\nALING=0\r\nBEEPS=5\r\nTWAIT=3\r\nTONLY=1\r\n"
                                    "WPATH=" + wave + "\r\nMPATH=" + midi + "\r\n";
        writeFile(contents);
        LoadSettings(m_state);
        QVERIFY(!m_state.WavePath.contains(QChar::ReplacementCharacter));
        QCOMPARE(PathToBytes(m_state.WavePath), wave);
        QCOMPARE(PathToBytes(m_state.MidiPath), midi);
        QVERIFY2(SettingsMatchFile(m_state, 0), "nothing changed, so the panel's close must not ask");
        QVERIFY(SaveSettings(m_state, 0));
        QCOMPARE(fileBytes(), contents);
    }

    // A save killed at any moment leaves the old or the new file, never a mix
    // or a truncated one.
    void saveSurvivesBeingKilled()
    {
        const QByteArray mine = "; keep\n[Other]\nx=1\n";
        writeFile(mine);
        const QString firstWave = QStringLiteral("/sounds/first.wav");
        const QString secondWave = QStringLiteral("/sounds/second-") + QString(300, QLatin1Char('x')) + QStringLiteral(".wav");

        for (int round = 0; round < 30; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(SAVE_LOOP_PATH), {m_state.SettingsFileName});
            QVERIFY(saver.waitForStarted());
            QTest::qSleep(QRandomGenerator::global()->bounded(5, 60));
            saver.kill();
            QVERIFY(saver.waitForFinished());
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

            const QByteArray bytes = fileBytes();
            QVERIFY(bytes.startsWith(mine));
            AlarmState loaded;
            loaded.SettingsFileName = m_state.SettingsFileName;
            loaded.SoundMode = loaded.IntervalMode = loaded.BeepCount = loaded.WaitMinutes = -99;
            LoadSettings(loaded);
            // A key reads its default only while no save has reached it: on
            // a busy machine the saver may be killed before its first save.
            const auto unsaved = [&bytes](const char* key) { return !bytes.contains(QByteArray("\n") + key + '='); };
            QVERIFY2(loaded.SoundMode == 1 || loaded.SoundMode == 2 || (unsaved("ALARM") && loaded.SoundMode == 0), bytes.constData());
            QVERIFY(loaded.IntervalMode == 0 || loaded.IntervalMode == 1);
            QVERIFY(loaded.BeepCount == 11 || loaded.BeepCount == 22 || (unsaved("BEEPS") && loaded.BeepCount == 5));
            QVERIFY(loaded.WaitMinutes == 2 || loaded.WaitMinutes == 4 || (unsaved("TWAIT") && loaded.WaitMinutes == 3));
            QVERIFY(loaded.WavePath == firstWave || loaded.WavePath == secondWave || (unsaved("WPATH") && loaded.WavePath.isEmpty()));
            QVERIFY(loaded.MidiPath == QStringLiteral("/music/first.mid") || loaded.MidiPath.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
