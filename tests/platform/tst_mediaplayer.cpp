#include "../support/SoundFixtures.h"
#include "Beeper.h"
#include "MediaPlayer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Sound goes to the SDL "disk" driver, so what was played can be measured.
class TestMediaPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString capturePath() const { return path(QStringLiteral("capture.raw")); }
    std::vector<qint16> capture() const { return fixtures::readCapture(capturePath()); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capturePath()));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("tone.wav")), fixtures::waveTone(0.4)));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("long.wav")), fixtures::waveTone(4.0)));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("chord.mid")), fixtures::midiChord()));
    }

    void init() { QFile::remove(capturePath()); }

    void playsToTheEndAndNotifiesOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("WAVE") << QStringLiteral("tone.wav") << 3000;
        // The synthesiser's end comes about two seconds after the last note.
        QTest::newRow("MIDI through the soundfont") << QStringLiteral("chord.mid") << 8000;
    }

    void playsToTheEndAndNotifiesOnce()
    {
        QFETCH(QString, file);
        QFETCH(int, timeoutMs);
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(file);
        player.Open();
        QVERIFY(player.isOpen());
        player.Play();
        QVERIFY(ended.wait(timeoutMs));
        player.Close();
        QVERIFY(!player.isOpen());
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
        QVERIFY2(fixtures::rms(capture()) > 20 * fixtures::SilenceRms, "the file was heard");
    }

    void closeSilencesAtOnceAndTheLateEndChangesNothing()
    {
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(QStringLiteral("long.wav"));
        player.Open();
        player.Play();
        QTest::qWait(300);
        player.Close();
        QTest::qWait(300);
        QCOMPARE(ended.count(), 0);
        const std::vector<qint16> samples = capture();
        const double seconds = double(samples.size()) / (fixtures::CaptureRate * fixtures::CaptureChannels);
        QVERIFY2(seconds < 1.0, qPrintable(QStringLiteral("captured %1 s of a 4 s file").arg(seconds)));
        QVERIFY(fixtures::rms(samples) > 20 * fixtures::SilenceRms);
    }

    void anEarlierPlaybacksEndIsIgnored()
    {
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(QStringLiteral("long.wav"));
        player.Open();
        player.Play();
        player.FileName = path(QStringLiteral("tone.wav"));
        player.Open();  // closes the first playback, whose end is reported late
        player.Play();
        QTest::qWait(100);
        QCOMPARE(ended.count(), 0);
        QVERIFY(ended.wait(3000));
        QCOMPARE(ended.count(), 1);
    }

    void aSecondPlaybackStartsFromTheBeginning()
    {
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(QStringLiteral("tone.wav"));
        for (int round = 1; round <= 2; ++round) {
            QFile::remove(capturePath());
            player.Open();
            player.Play();
            QVERIFY(ended.wait(3000));
            player.Close();
            const std::vector<qint16> samples = capture();
            const std::vector<double> starts = fixtures::burstStarts(samples);
            QCOMPARE(starts.size(), size_t(1));
            QVERIFY2(starts.front() < 0.1, "the tone starts at once");
            QVERIFY(fixtures::rms(samples) > 20 * fixtures::SilenceRms);
        }
        QCOMPARE(ended.count(), 2);
    }

    // A name in Shift-JIS bytes ("チャイム.wav") as the settings hold it:
    // each byte that is not UTF-8 as the lone surrogate U+DC80 + (byte - 0x80).
    void playsAFileNamedInForeignBytes()
    {
        const QByteArray name = "\x83\x60\x83\x83\x83\x43\x83\x80.wav";
        const QByteArray bytePath = QFile::encodeName(m_dir.path()) + '/' + name;
        const QByteArray wave = fixtures::waveTone(0.4);
        const int fd = ::open(bytePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const bool written = ::write(fd, wave.constData(), size_t(wave.size())) == wave.size();
        ::close(fd);
        QVERIFY(written);

        QString fileName = m_dir.path() + QLatin1Char('/');
        for (char byte : name)
            fileName += uchar(byte) < 0x80 ? QChar(QLatin1Char(byte)) : QChar(char16_t(0xDC00 + uchar(byte)));

        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = fileName;
        try {
            player.Open();
            player.Play();
        } catch (const MediaError& error) {
            QFAIL(error.what());
        }
        QVERIFY(ended.wait(3000));
        player.Close();
        QVERIFY2(fixtures::rms(capture()) > 20 * fixtures::SilenceRms, "the file was heard");
    }

    void badFilesStaySilent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        const QByteArray wave = fixtures::waveTone(0.4);
        const QByteArray midi = fixtures::midiChord();
        QTest::newRow("empty WAVE") << QStringLiteral("empty.wav") << QByteArray("");
        QTest::newRow("text as WAVE") << QStringLiteral("text.wav") << QByteArray("just some words\n");
        QTest::newRow("truncated WAVE header") << QStringLiteral("cut.wav") << wave.first(30);
        QTest::newRow("WAVE cut in its data") << QStringLiteral("cut-data.wav") << wave.first(44 + 1001);
        QTest::newRow("truncated MIDI") << QStringLiteral("cut.mid") << midi.first(20);
        QTest::newRow("MIDI named .wav") << QStringLiteral("midi.wav") << midi;
        QTest::newRow("WAVE named .mid") << QStringLiteral("wave.mid") << wave;
        QTest::newRow("unknown kind") << QStringLiteral("tone.mp3") << wave;
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        QTest::newRow("directory") << QStringLiteral("folder.wav") << QByteArray();
        QTest::newRow("no name") << QString() << QByteArray();
    }

    void badFilesStaySilent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        const QString file = name.isEmpty() ? QString() : path(name);
        if (name == QLatin1String("folder.wav"))
            QDir().mkpath(file);
        else if (!contents.isNull())
            QVERIFY(fixtures::writeFile(file, contents));

        MediaPlayer player;
        player.FileName = file;
        try {
            player.Open();
            player.Play();
        } catch (const MediaError&) {
            QVERIFY(!player.isOpen());
        }
        QTest::qWait(400);
        player.Close();
        // A cut WAVE file may play what it holds: 1000 bytes, 23 ms of tone.
        const std::vector<qint16> samples = capture();
        QVERIFY(QTest::currentDataTag() == QByteArray("WAVE cut in its data")
                || fixtures::rms(samples) < fixtures::SilenceRms);
    }

    // Without a sound card the output cannot open: silence, and no hang.
    void noSoundOutputMeansSilence()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        MediaPlayer player;
        player.FileName = path(QStringLiteral("tone.wav"));
        QVERIFY_THROWS_EXCEPTION(MediaError, player.Open());
        QVERIFY(!player.isOpen());
        SystemBeeper beeper;
        beeper.beep();
        qputenv("SDL_AUDIODRIVER", "disk");
        QVERIFY(!QFile::exists(capturePath()));
    }

    void beepIsATone()
    {
        {
            SystemBeeper beeper;
            beeper.beep();
            QTest::qWait(400);
        }
        const std::vector<double> starts = fixtures::burstStarts(capture());
        QCOMPARE(starts.size(), size_t(1));
        QVERIFY(fixtures::rms(capture()) > 20 * fixtures::SilenceRms);
    }
};

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
