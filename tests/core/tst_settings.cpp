/*
 * Exercises loading, saving and comparing the settings file, down to saves that are killed, run
 * side by side or meet a full disk. Tests work on m_state, whose SettingsFileName points into
 * m_dir; writeFile() and fileBytes() reach that same file without going through the settings code.
 * init() empties the folder and resets the state, so nothing carries over between tests or data
 * rows. The kill, race and full-disk tests run the separate SAVE_LOOP_PATH program, and
 * savedKeyOrder() must list keys and values exactly as that program writes them.
 */
#include "PathText.h"
#include "ProgramFiles.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The file helpers take their path from here, so a test that changes SettingsFileName
    // redirects writeFile() and fileBytes() as well.
    AlarmState m_state;

    // Truncates, so the end of a longer earlier file cannot trail the new bytes. A failed open is
    // recorded but ends only this helper, not the test that called it.
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(m_state.SettingsFileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile file(m_state.SettingsFileName);
        // The marker keeps a file that cannot be opened apart from an empty one, which gives no
        // bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // What the save loop (settings_save_loop.cpp) writes under the user's
    // own lines, key by key in this order, each with one of two values.
    static inline const QByteArray NotesBeforeTheSettings = "; keep\n[Other]\nx=1\n";
    struct SavedKey {
        QByteArray name;
        QByteArray first, second;
    };
    // The two values of each key differ, so a line tells which save wrote it. The second WPATH is
    // over 300 bytes long, where a cut would show as an inexact line, and the empty second MPATH
    // covers a key written without a value.
    static std::vector<SavedKey> savedKeyOrder()
    {
        return {{"ALARM", "1", "2"},
                {"ALING", "0", "1"},
                {"BEEPS", "11", "22"},
                {"TWAIT", "2", "4"},
                {"TONLY", "1", "0"},
                {"WPATH", "/sounds/first.wav", "/sounds/second-" + QByteArray(300, 'x') + ".wav"},
                {"MPATH", "/music/first.mid", ""}};
    }

    // The number of keys the file holds when it is the user's lines and then
    // the first keys of the order, whole, each with one of its values and
    // nothing else; -1 for any other file.
    static int savedKeys(const QByteArray& bytes)
    {
        if (bytes == NotesBeforeTheSettings)
            return 0;
        const QByteArray head = NotesBeforeTheSettings + "[TAPBELL]\n";
        // The last line must be ended too, so a file cut inside a line is turned down before its
        // keys are looked at.
        if (!bytes.startsWith(head) || !bytes.endsWith('\n'))
            return -1;
        // The final newline is dropped before the split, or it would yield an empty extra line.
        // With ALARM=1 and ALING=0 after the head there are two lines, and the result is 2.
        const QList<QByteArray> lines = bytes.sliced(head.size()).chopped(1).split('\n');
        const std::vector<SavedKey> order = savedKeyOrder();
        if (lines.size() > qsizetype(order.size()))
            return -1;
        // Line i is compared with key i only, so a swapped, skipped or repeated key gives -1 even
        // when each line is well formed.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const SavedKey& key = order[size_t(i)];
            if (lines[i] != key.name + '=' + key.first && lines[i] != key.name + '=' + key.second)
                return -1;
        }
        return int(lines.size());
    }

    // The file loads with each of its `keys` saved keys at one of its two
    // values and the others at their defaults.
    static bool loadsAsSaved(const QString& fileName, int keys)
    {
        if (keys < 0)
            return false;
        AlarmState loaded;
        loaded.SettingsFileName = fileName;
        // -99 is neither a saved value nor a default, so a number that LoadSettings leaves alone
        // fails the comparison below.
        loaded.SoundMode = loaded.IntervalMode = loaded.BeepCount = loaded.WaitMinutes = -99;
        LoadSettings(loaded);
        // Keys are added in a fixed order, so their number also tells which ones are there. With
        // keys = 3, indexes 0 to 2 must hold a saved value, and index 3, WaitMinutes, must hold
        // its default 3.
        const auto either = [keys](int index, auto value, auto first, auto second, auto unsaved) {
            return keys > index ? (value == first || value == second) : value == unsaved;
        };
        // The default for beeps is 5, which is what a missing key reads as, not the 10 that a new
        // AlarmState holds.
        return either(0, loaded.SoundMode, 1, 2, 0) && either(1, loaded.IntervalMode, 0, 1, 0)
            && either(2, loaded.BeepCount, 11, 22, 5) && either(3, loaded.WaitMinutes, 2, 4, 3)
            && either(4, loaded.TaskbarOnly, true, false, true)
            && either(5, loaded.WavePath, QStringLiteral("/sounds/first.wav"),
                      QStringLiteral("/sounds/second-") + QString(300, QLatin1Char('x')) + QStringLiteral(".wav"), QString())
            && either(6, loaded.MidiPath, QStringLiteral("/music/first.mid"), QString(), QString());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The folder is removed whole,
    // since tests leave directories, pipes and lock files in it, and then made again at the same
    // path.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_state = AlarmState();
        m_state.SettingsFileName = m_dir.filePath(SettingsFileBaseName);
    }

    // The rows mark out the grammar: decimal may have leading spaces and one sign, 0x or $ starts
    // hex without a sign, and leftover characters make the whole text unreadable instead of giving
    // the digits read so far.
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
        // Hex covers the full 32-bit pattern, read as a signed number, so FFFFFFFF is -1, whereas
        // decimal stops at 2147483647.
        QTest::newRow("eight F digits") << QByteArray("$FFFFFFFF") << true << -1;
        // The limit is on the value, not on the number of digits: leading zeros pass, while
        // $100000000, one past 32 bits, is refused.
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
        // Unreadable text gives no value at all rather than 0, so it can be told from a real 0.
        // The value column is not looked at for those rows.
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
        // Each key falls back on its own, just as if its line were missing: BEEPS gives 5 and
        // TWAIT 3. An empty value counts as unreadable, not as 0.
        QTest::newRow("unreadable values give defaults")
            << QByteArray("[TAPBELL]\nALARM=12a\nALING=0x\nBEEPS=99999999999\nTWAIT=\nTONLY=no\n") << 0 << 0 << 5 << 3 << true << QString();
        // Loading does not clamp: ALARM=7 and TWAIT=0 reach the state unchanged, so code that uses
        // these fields has to expect such numbers.
        QTest::newRow("no range check")
            << QByteArray("[TAPBELL]\nALARM=7\nALING=2\nBEEPS=100\nTWAIT=0\n") << 7 << 2 << 100 << 0 << true << QString();
        QTest::newRow("negative beeps") << QByteArray("[TAPBELL]\nBEEPS=-3\n") << 0 << 0 << -3 << 3 << true << QString();
        QTest::newRow("TONLY 2 is true") << QByteArray("[TAPBELL]\nTONLY=2\n") << 0 << 0 << 5 << 3 << true << QString();
        QTest::newRow("TONLY 0x0 is false") << QByteArray("[TAPBELL]\nTONLY=0x0\n") << 0 << 0 << 5 << 3 << false << QString();
        // A path over the limit is shortened, not refused: the first 4095 of the 5000 bytes stay.
        QTest::newRow("long path is cut")
            << ("[TAPBELL]\nWPATH=" + QByteArray(5000, 'p') + "\n") << 0 << 0 << 5 << 3 << true << QString(4095, QLatin1Char('p'));
        // The mark's three bytes must not hide the section header, and the carriage return must
        // not end up in the path.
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
        // The header and all seven keys are written, MPATH too although it is empty. ALING takes
        // the second argument, 1, and not the 2 in IntervalMode.
        QCOMPARE(fileBytes(), QByteArray("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
                                         "WPATH=/home/u/Sounds/Chime.wav\nMPATH=\n"));
        // The comparison gets its interval from the argument as well, so it needs the same 1 as
        // the save.
        QVERIFY(SettingsMatchFile(m_state, 1));
    }

    void saveKeepsWhatItDoesNotKnow()
    {
        const QByteArray mine = "; my notes\r\n\r\n[Other]\r\nx = 1\r\n\r\n";
        writeFile(mine + "[TAPBELL]\r\nBEEPS=9\r\nEXTRA=keep me\r\n\r\n[Last]\r\ny=2");
        m_state.SoundMode = 1;
        QVERIFY(SaveSettings(m_state, -1));
        // BEEPS is rewritten where it stands, with the 10 of a fresh state. The six missing keys
        // go after EXTRA but before the blank line, which keeps them inside their section, and
        // they take on the file's CRLF endings. The last line had no line end and gets none.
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
        // A missing folder makes the save fail; the save must not create it.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));

        m_state.SettingsFileName = m_dir.filePath(SettingsFileBaseName);
        QVERIFY(QDir().mkdir(m_state.SettingsFileName));
        QVERIFY(!SaveSettings(m_state, 0));
        QVERIFY(QFileInfo(m_state.SettingsFileName).isDir());
        // The directory is the only entry, so the failed save left neither a temporary file nor a
        // lock beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{SettingsFileBaseName});
    }

    // Something at the settings file's place that cannot be read is said to
    // be so, with the path and the reason, and changes no field; nothing
    // there is a first run and no complaint. A pipe is never opened, so
    // nothing waits for a writer.
    void unreadableFileSaysWhyAndChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        // True where a regular file is there, even one that cannot be read. A directory, a pipe
        // and a link to itself give false, yet still come with a reason.
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing there") << QStringLiteral("missing") << false << QString();
        QTest::newRow("empty file") << QStringLiteral("empty") << true << QString();
        // The text comes from strerror() at run time, so the row holds in whatever language the
        // system words its errors.
        QTest::newRow("directory") << QStringLiteral("directory") << false << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("named pipe") << QStringLiteral("fifo") << false << QStringLiteral("名前付きパイプ");
        QTest::newRow("link to itself") << QStringLiteral("loop") << false << QString::fromLocal8Bit(std::strerror(ELOOP));
        QTest::newRow("file without read permission") << QStringLiteral("no permission") << true
                                                      << QString::fromLocal8Bit(std::strerror(EACCES));
        // The message has to give the size in bytes: 100 * 2^30 = 107374182400.
        QTest::newRow("sparse file of 100 GB") << QStringLiteral("huge") << true
                                               << QStringLiteral("大きすぎます（107374182400 バイト");
    }

    void unreadableFileSaysWhyAndChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, found);
        QFETCH(QString, reason);
        const QByteArray name = QFile::encodeName(m_state.SettingsFileName);
        if (kind == QLatin1String("empty"))
            writeFile("");
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(m_state.SettingsFileName));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        else if (kind == QLatin1String("loop"))
            QCOMPARE(::symlink(name.constData(), name.constData()), 0);
        else if (kind == QLatin1String("no permission"))
            writeFile("[TAPBELL]\nBEEPS=20\n");
        else if (kind == QLatin1String("huge"))
            writeFile("[TAPBELL]\nBEEPS=20\n");
        // Only the length grows, so the valid settings at the start are still there: the refusal
        // must come from the size, not from the contents.
        if (kind == QLatin1String("huge"))
            QVERIFY(QFile::resize(m_state.SettingsFileName, 100LL << 30));  // sparse: no disk used
        // QTemporaryDir makes its folder for the owner alone. With 0755 the unprivileged user
        // below can reach the file, so a failed load is due to the file itself and not to the
        // folder around it.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        if (kind == QLatin1String("no permission"))
            QVERIFY(QFile::setPermissions(m_state.SettingsFileName, {}));
        // Root reads any file, so the load runs as nobody for a while.
        const bool asNobody = ::geteuid() == 0;
        // Only the effective user changes, so root can be taken back afterwards. Nothing between
        // the two seteuid() calls may return early, or the tests that follow would run as nobody.
        if (asNobody)
            QCOMPARE(::seteuid(65534), 0);
        AlarmState state = m_state;
        const StartupSettings startup = LoadStartupSettings(state);
        if (asNobody)
            QCOMPARE(::seteuid(0), 0);

        QCOMPARE(startup.found, found);
        if (reason.isEmpty()) {
            QCOMPARE(startup.complaint, QString());
        } else {
            QVERIFY2(startup.complaint.contains(m_state.SettingsFileName), qPrintable(startup.complaint));
            QVERIFY2(startup.complaint.contains(reason), qPrintable(startup.complaint));
            // 10 is the fresh state's value: 20 would mean that the file was read, and 5 that the
            // defaults were filled in.
            QCOMPARE(state.BeepCount, 10);
            QVERIFY2(!SettingsMatchFile(AlarmState(state), 0) || kind == QLatin1String("missing"),
                     "a file that cannot be read never matches");
        }
        // An empty file is readable and brings the defaults, so the count goes from 10 to 5.
        if (kind == QLatin1String("empty"))
            QCOMPARE(state.BeepCount, 5);
        if (kind == QLatin1String("fifo")) {
            // Renaming a new file over the pipe would work without ever opening it, so the save
            // has to refuse by the kind of file, and the pipe must still be there afterwards.
            QVERIFY2(!SaveSettings(state, 0), "a pipe is never written");
            QFileInfo fifo(m_state.SettingsFileName);
            QVERIFY(!fifo.isFile() && fifo.exists());
        }
        if (kind == QLatin1String("huge")) {
            // A save keeps the user's own lines, which it can do only if it has read them; writing
            // a new file here would lose them.
            QVERIFY2(!SaveSettings(state, 0), "a file that cannot be read is never replaced");
            QCOMPARE(QFileInfo(m_state.SettingsFileName).size(), 100LL << 30);
        }
    }

    // A first run rings: saved as it starts, the file asks for beeps. A file
    // that asks for silence keeps it, and starting does not write it.
    void firstRunRingsAndASilentFileStaysSilent_data()
    {
        QTest::addColumn<QByteArray>("file");  // null: none
        QTest::addColumn<int>("soundMode");
        // A missing file gives 1 here, whereas LoadSettings alone gives 0 for it, as
        // leftoverSaveIsNeverRead shows. A file that merely lacks ALARM stays at 0.
        QTest::newRow("no file") << QByteArray() << 1;
        QTest::newRow("ALARM=0") << QByteArray("[TAPBELL]\nALARM=0\nBEEPS=5\n") << 0;
        QTest::newRow("a file without ALARM") << QByteArray("[TAPBELL]\nBEEPS=5\n") << 0;
    }

    void firstRunRingsAndASilentFileStaysSilent()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, soundMode);
        if (!file.isNull())
            writeFile(file);
        AlarmState state = m_state;
        const StartupSettings startup = LoadStartupSettings(state);
        QCOMPARE(startup.found, !file.isNull());
        QCOMPARE(state.SoundMode, soundMode);
        // Checked before the save below, so this shows that loading at start-up neither creates
        // the file nor changes it.
        QCOMPARE(fileBytes(), file.isNull() ? QByteArray("<missing>") : file);
        QVERIFY(SaveSettings(state, 0));
        // The line breaks on both sides make the whole line match, so ALARM=1 would not be found
        // inside ALARM=10.
        QVERIFY2(fileBytes().contains("\nALARM=" + QByteArray::number(soundMode) + "\n"), fileBytes().constData());
    }

    void matchFile()
    {
        QVERIFY2(!SettingsMatchFile(m_state, 0), "without a file BEEPS reads 5, not 10");
        // A missing file compares as if it held the defaults, so once the count is 5 the rest of a
        // fresh state already agrees.
        m_state.BeepCount = 5;
        QVERIFY(SettingsMatchFile(m_state, 0));

        m_state.WavePath = QStringLiteral("/a/Chime.wav");
        QVERIFY(SaveSettings(m_state, 2));
        QVERIFY(SettingsMatchFile(m_state, 2));
        m_state.IntervalMode = 0;
        QVERIFY2(SettingsMatchFile(m_state, 2), "the radio buttons' interval is not compared");
        // The file holds 2 from the save above, and the argument alone is held against it, so 1
        // differs.
        QVERIFY(!SettingsMatchFile(m_state, 1));

        m_state.WavePath = QStringLiteral("/a/chime.wav");
        QVERIFY2(!SettingsMatchFile(m_state, 2), "paths compare case-sensitively");

        m_state.WavePath = QString(4096, QLatin1Char('p'));
        // The save itself succeeds. 4096 is one byte over what is read back, so the comparison
        // sees 4095 and reports a difference.
        QVERIFY(SaveSettings(m_state, 2));
        QVERIFY2(!SettingsMatchFile(m_state, 2), "a path past 4095 bytes reads back cut");

        writeFile("[TAPBELL]\nALARM=0\nALING=2\nBEEPS=5\nTWAIT=3\nTONLY=7\n");
        // WPATH and MPATH are not in the file just written, so the long path of the step before
        // has to go for the two to match.
        m_state.WavePath.clear();
        QVERIFY2(SettingsMatchFile(m_state, 2), "flags compare as flags, empty paths match missing keys");
    }

    // Whatever path is saved is what the next start loads, and the panel's
    // close finds nothing to ask about right after a save.
    void pathsReadBackAsSaved_data()
    {
        QTest::addColumn<QString>("wavePath");
        QTest::addColumn<QString>("midiPath");
        // Blanks and quotes at the ends belong to the name. A reader that trims or unquotes values
        // would load a different path, so the file has to preserve them.
        QTest::newRow("blanks around") << QStringLiteral(" /s/a.wav ") << QStringLiteral("\t/m/b.mid");
        QTest::newRow("wrapped in quotes") << QStringLiteral("\"/s/a.wav\"") << QStringLiteral("'/m/b.mid'");
        QTest::newRow("blank alone") << QStringLiteral(" ") << QStringLiteral("\"\"");
        // Both come to exactly 4095 bytes: 1 + 4090 + 4 for the first, and 4 + 1362 * 3 + 5 for
        // the second, where U+30C1 takes three bytes in UTF-8. The limit counts bytes, not
        // characters.
        QTest::newRow("4095 bytes") << QStringLiteral("/") + QString(4090, QLatin1Char('w')) + QStringLiteral(".wav")
                                    << QStringLiteral("/mm/") + QString(1362, QChar(0x30C1)) + QStringLiteral("x.mid");
        // The blank is the last byte that fits, so neither the cut nor trimming may take it.
        QTest::newRow("4095 bytes, blank at the end") << QString(4094, QLatin1Char('w')) + QLatin1Char(' ') << QString();
        // These bytes are not valid UTF-8. PathFromBytes has to carry them in a QString in a form
        // that the save can turn back into the same bytes.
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
        // All seven keys are present, so the save has nothing to append, and the whole file can be
        // compared afterwards, CRLF endings included.
        const QByteArray contents = "[TAPBELL]\r\nALARM=2\r\nALING=0\r\nBEEPS=5\r\nTWAIT=3\r\nTONLY=1\r\n"
                                    "WPATH=" + wave + "\r\nMPATH=" + midi + "\r\n";
        writeFile(contents);
        LoadSettings(m_state);
        // A replacement character would mean that bytes were lost in decoding, and the next save
        // would write another name.
        QVERIFY(!m_state.WavePath.contains(QChar::ReplacementCharacter));
        QCOMPARE(PathToBytes(m_state.WavePath), wave);
        QCOMPARE(PathToBytes(m_state.MidiPath), midi);
        QVERIFY2(SettingsMatchFile(m_state, 0), "nothing changed, so the panel's close must not ask");
        QVERIFY(SaveSettings(m_state, 0));
        QCOMPARE(fileBytes(), contents);
    }

    // A save killed at any moment leaves each key with its old or its new
    // value and nothing cut short. QSaveFile writes an unnamed file and, once
    // it is complete, links it as "Tapbell.Ini.XXXXXX" and renames that over
    // the file: a kill between the two leaves that name behind, which the
    // program never reads (leftoverSaveIsNeverRead) and never removes either.
    void saveSurvivesBeingKilled()
    {
        constexpr int Rounds = 200;
        // Written once, outside the loop: the file carries over from round to round, so later
        // rounds kill saves of a file that already has more keys.
        writeFile(NotesBeforeTheSettings);
        const QDir dir(m_dir.path());
        const QRegularExpression leftoverName(QStringLiteral("^Tapbell\\.Ini\\.[A-Za-z0-9]{6}$"));
        int intact = 0;
        int keysSaved = 0;
        QByteArray firstBroken;
        QStringList leftovers;

        for (int round = 0; round < Rounds; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(SAVE_LOOP_PATH), {m_state.SettingsFileName});
            QVERIFY(saver.waitForStarted());
            // The saver's first output is the sign that it is at work. A kill before that would
            // test little more than the start of a process.
            QVERIFY2(saver.waitForReadyRead(10000), "the saver never started saving");
            // Into the saves, at any microsecond of about two rounds of
            // fourteen: a save and its fdatasync take a few milliseconds.
            QThread::usleep(QRandomGenerator::global()->bounded(60000));
            // On Unix this is SIGKILL, which the saver cannot catch, so it has no chance to finish
            // or tidy up. CrashExit below confirms that it had not ended by itself.
            saver.kill();
            QVERIFY(saver.waitForFinished());
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

            const QByteArray bytes = fileBytes();
            // The file is judged twice: by its exact bytes here, then by what the program's own
            // loader makes of it.
            const int keys = savedKeys(bytes);
            // Keys are added one save at a time and never taken away.
            if (keys >= keysSaved && loadsAsSaved(m_state.SettingsFileName, keys)) {
                ++intact;
                keysSaved = keys;
            } else if (firstBroken.isEmpty()) {
                // Only the first broken file is kept for the message, since later rounds start
                // from what it left behind. The loop goes on, so the summary counts the intact
                // rounds.
                firstBroken = "round " + QByteArray::number(round) + ":\n" + bytes;
            }
            // The start-up looks for the file by its name alone.
            QCOMPARE(FileInFolders({m_dir.path() + QLatin1Char('/')}, SettingsFileBaseName), m_state.SettingsFileName);
            // The folder is not emptied between rounds, so names pile up, and the list from the
            // last round is the one the summary prints.
            leftovers = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // The settings file must be there after each kill, under its own name: replacing it
            // may not leave a moment without it.
            QVERIFY(leftovers.removeAll(SettingsFileBaseName) == 1);
            // The lock that saves take turns by, made by the first of them.
            leftovers.removeAll(SettingsFileBaseName + QStringLiteral(".lock"));
            for (const QString& name : std::as_const(leftovers))
                QVERIFY2(leftoverName.match(name).hasMatch(), qPrintable(name));
        }
        qInfo("%d of %d killed saves left an intact settings file; %lld leftover file(s) in the directory: %s",
              intact, Rounds, qlonglong(leftovers.size()), qPrintable(leftovers.join(QLatin1Char(' '))));
        // Intact files say little if the kills all came early. Reaching seven shows that the
        // checked files went through each stage from the bare notes to the full set.
        QVERIFY2(keysSaved == 7, "the saves never got through all seven keys: the kills prove little");
        QVERIFY2(intact == Rounds, firstBroken.constData());
    }

    // Two copies saving at the same moment leave one copy's settings or the
    // other's, every key of it: never a mix, never a key lost.
    void simultaneousSavesNeverMix()
    {
        constexpr int Rounds = 200;
        // The complete file as each copy would leave it: whole[0] has the first value of each key,
        // whole[1] the second.
        QByteArray whole[2];
        for (int set = 0; set < 2; ++set) {
            whole[set] = NotesBeforeTheSettings + "[TAPBELL]\n";
            for (const SavedKey& key : savedKeyOrder())
                whole[set] += key.name + '=' + (set == 0 ? key.first : key.second) + '\n';
        }
        int won[2] = {0, 0};
        QByteArray firstMixed;
        for (int round = 0; round < Rounds; ++round) {
            // Each round starts from the notes alone, or a result from the round before could pass
            // for a new save.
            writeFile(NotesBeforeTheSettings);
            QProcess savers[2];
            for (int i = 0; i < 2; ++i) {
                savers[i].start(QStringLiteral(SAVE_LOOP_PATH),
                                {QStringLiteral("--when-told"), QLatin1String(i == 0 ? "first" : "second"),
                                 m_state.SettingsFileName});
            }
            // Both must be up and waiting before either is told, or the quicker one could be done
            // before the other has started.
            for (QProcess& saver : savers)
                QVERIFY2(saver.waitForReadyRead(10000), "a saver never got ready");
            // Both are told within a few microseconds; a save takes milliseconds.
            for (QProcess& saver : savers) {
                // write() only fills a buffer, and no event loop is running here to send it, so
                // waitForBytesWritten() has to push it out.
                saver.write("g");
                QVERIFY(saver.waitForBytesWritten(1000));
            }
            for (QProcess& saver : savers) {
                QVERIFY(saver.waitForFinished(10000));
                QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
                // Both copies must report success: the one that comes second waits for its turn
                // and does not give up.
                QCOMPARE(saver.exitCode(), 0);
            }
            const QByteArray bytes = fileBytes();
            // Either copy may win, as their order is not fixed. A file equal to neither is a mix
            // or lacks a key.
            if (bytes == whole[0])
                ++won[0];
            else if (bytes == whole[1])
                ++won[1];
            else if (firstMixed.isEmpty())
                firstMixed = "round " + QByteArray::number(round) + ":\n" + bytes;
        }
        qInfo("of %d rounds of two simultaneous saves: %d ended with the first copy's settings, %d with the second's",
              Rounds, won[0], won[1]);
        QVERIFY2(won[0] + won[1] == Rounds, firstMixed.constData());
        QStringList names = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(SettingsFileBaseName + QStringLiteral(".lock"));
        // Both savers ended normally, so unlike after a kill no temporary file may remain.
        QCOMPARE(names, QStringList{SettingsFileBaseName});
    }

    void leftoverSaveIsNeverRead()
    {
        // What a kill between QSaveFile's link and rename leaves, beside no settings file.
        QFile leftover(m_dir.filePath(SettingsFileBaseName + QStringLiteral(".a1B2c3")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        // Both values differ from the defaults 0 and 5, so reading this file by mistake would show
        // in the checks below.
        leftover.write("[TAPBELL]\nALARM=2\nBEEPS=22\n");
        leftover.close();
        // The name has to match whole, not just as a beginning. Without a match the answer is the
        // plain name in the first folder, though no such file exists.
        QCOMPARE(FileInFolders({m_dir.path() + QLatin1Char('/')}, SettingsFileBaseName), m_state.SettingsFileName);
        LoadSettings(m_state);
        QCOMPARE(m_state.SoundMode, 0);
        QCOMPARE(m_state.BeepCount, 5);
    }

    // On a file system with no room left the save must fail and leave the
    // old file alone. A tmpfs of 64 KiB in a mount namespace of its own,
    // filled up, holds the file; that takes root.
    void saveOnAFullDiskFailsAndKeepsTheOldFile()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("mounting a tmpfs takes root and unshare");
        const QByteArray old = NotesBeforeTheSettings
            + "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=11\nTWAIT=2\nTONLY=1\nWPATH=/sounds/first.wav\nMPATH=/music/first.mid\n";
        writeFile(old);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("disk")));
        const QString disk = m_dir.filePath(QStringLiteral("disk"));
        const QString report = m_dir.filePath(QStringLiteral("report"));
        // The file system's contents are copied out before it goes with the namespace.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
            "cp \"$2\" \"$1/Tapbell.Ini\"\n"
            "dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null\n"
            "stat -f -c %a \"$1\" > \"$4.free\"\n"
            "\"$3\" --once \"$1/Tapbell.Ini\"\n"
            "saved=$?\n"
            "cp \"$1/Tapbell.Ini\" \"$4.file\"\n"
            "ls -A \"$1\" > \"$4.listing\"\n"
            "exit $saved\n");
        QProcess run;
        // The words after the script are its arguments: sh becomes $0, then come $1 the mount
        // point, $2 the old file, $3 the saver and $4 the start of the report names. Private
        // propagation keeps the mount from showing outside the namespace, which goes away with its
        // tmpfs when the script ends.
        run.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                              QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                              disk, m_state.SettingsFileName, QStringLiteral(SAVE_LOOP_PATH), report});
        QVERIFY(run.waitForFinished(20000));
        // 77 is the script's own code for a failed mount. The missing .free report covers unshare
        // failing before the script could run. Both skip the test instead of failing it.
        if (run.exitCode() == 77 || !QFileInfo::exists(report + QStringLiteral(".free")))
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here: ") + QString::fromLocal8Bit(run.readAllStandardError())));
        const auto contents = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        // Confirms the setup: with blocks still free the save might succeed, and its result would
        // say nothing about a full disk.
        QCOMPARE(contents(report + QStringLiteral(".free")), QByteArray("0\n"));
        // The lock may stay, but the failed save must not leave its temporary file behind.
        QCOMPARE(contents(report + QStringLiteral(".listing")), QByteArray("Tapbell.Ini\nTapbell.Ini.lock\nfiller\n"));
        // QSaveFile keeps the bytes in its buffer until commit(), whose failing
        // flush Qt 6.4 overlooks: the save must flush, and fail, before that.
        QCOMPARE(run.exitCode(), 1);
        // Copied out after the failed save, so equal bytes show that the old settings were neither
        // cut short nor replaced.
        QCOMPARE(contents(report + QStringLiteral(".file")), old);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
