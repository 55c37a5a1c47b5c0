#include "../support/SoundFixtures.h"
#include "Beeper.h"
#include "MediaPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sound goes to the SDL "disk" driver, so what was played can be measured.
class TestMediaPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString capturePath() const { return path(QStringLiteral("capture.raw")); }
    std::vector<qint16> capture() const { return fixtures::readCapture(capturePath()); }

    // Whether a sound captured at `seen` s is the one a file has at `due`. The
    // capture starts as the output opens; the synthesiser starts a MIDI file
    // only once its soundfont is loaded, up to a second and a half later on
    // a loaded machine, but never early.
    static bool soundsAbout(double seen, double due, const QString& name)
    {
        const double lag = name.endsWith(QLatin1String(".mid")) ? 1.5 : 0.4;
        return seen > due - 0.3 && seen < due + lag;
    }

    struct Played {
        int ended = 0;
        int failed = 0;
        std::vector<qint16> samples;  // captured as the player closed
    };

    // Plays `file` until it ends, fails or `timeoutMs` has passed, then closes
    // the player: neither count set means it did neither in time.
    Played playThrough(const QString& file, int timeoutMs) const
    {
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        QSignalSpy failed(&player, &MediaPlayer::Failed);
        player.FileName = file;
        player.Open();
        player.Play();
        if (!QTest::qWaitFor([&] { return !ended.isEmpty() || !failed.isEmpty(); }, timeoutMs))
            qWarning("%s neither ended nor failed in %d ms", qPrintable(file), timeoutMs);
        player.Close();
        return {int(ended.count()), int(failed.count()), capture()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capturePath()));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("tone.wav")), fixtures::waveTone(0.4)));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("long.wav")), fixtures::waveTone(4.0)));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("chord.mid")), fixtures::midiChord()));
        QByteArray rmid = "RIFF" + QByteArray(4, '\0') + "RMIDdata";
        fixtures::append<quint32>(rmid, quint32(fixtures::midiChord().size()));
        QVERIFY(fixtures::writeFile(path(QStringLiteral("chord.rmi")), rmid + fixtures::midiChord()));
    }

    void init() { QFile::remove(capturePath()); }

    void playsToTheEndAndNotifiesOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("WAVE") << QStringLiteral("tone.wav") << 3000;
        // The synthesiser's end comes about two seconds after the last note.
        QTest::newRow("MIDI through the soundfont") << QStringLiteral("chord.mid") << 8000;
        // The synthesiser reads only the standard file inside.
        QTest::newRow("MIDI in a RIFF file") << QStringLiteral("chord.rmi") << 8000;
    }

    void playsToTheEndAndNotifiesOnce()
    {
        QFETCH(QString, file);
        QFETCH(int, timeoutMs);
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(file);
        player.Open();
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
        QTRY_VERIFY(player.isOpen());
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

        const Played played = playThrough(fileName, 3000);
        QCOMPARE(played.ended, 1);
        QCOMPARE(played.failed, 0);
        QVERIFY2(fixtures::rms(played.samples) > 20 * fixtures::SilenceRms, "the file was heard");
    }

    // Refused at once when it shows in the name, else once the file has
    // been read (in the background: it may be a pipe, a device or huge) and
    // checked, or the mixer has looked at it.
    void badFilesStaySilent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("refused");  // "at once", "later" or "never"
        const QByteArray wave = fixtures::waveTone(0.4);
        const QByteArray midi = fixtures::midiChord();
        QTest::newRow("empty WAVE") << QStringLiteral("empty.wav") << QByteArray("") << "later";
        QTest::newRow("text as WAVE") << QStringLiteral("text.wav") << QByteArray("just some words\n") << "later";
        QTest::newRow("truncated WAVE header") << QStringLiteral("cut.wav") << wave.first(30) << "later";
        QTest::newRow("WAVE cut in its data") << QStringLiteral("cut-data.wav") << wave.first(44 + 1001) << "never";
        QTest::newRow("truncated MIDI") << QStringLiteral("cut.mid") << midi.first(20) << "later";
        // Each of these once crashed the program (a division by zero in the
        // mixer), took 833 MB to resample, or played as silence.
        QTest::newRow("WAVE of 0 channels") << QStringLiteral("none.wav")
                                            << fixtures::waveFile({1, 0, 22050, 16, 2}, fixtures::toneSamples(0.4)) << "later";
        QTest::newRow("WAVE of 0 Hz") << QStringLiteral("0hz.wav")
                                      << fixtures::waveFile({1, 1, 0, 16}, fixtures::toneSamples(0.4)) << "later";
        QTest::newRow("WAVE of 1 Hz") << QStringLiteral("1hz.wav")
                                      << fixtures::waveFile({1, 1, 1, 16}, fixtures::toneSamples(0.1)) << "later";
        QTest::newRow("MIDI cut short") << QStringLiteral("short.mid") << midi.first(midi.size() - 5) << "later";
        QByteArray noise(2000, '\0');
        QRandomGenerator(24).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("MIDI of random bytes") << QStringLiteral("noise.mid") << fixtures::midiFile({noise}) << "later";
        QByteArray hugeTrack = midi;
        qToBigEndian<quint32>(0xFFFFFFF0, hugeTrack.data() + 18);
        QTest::newRow("MIDI track of 0xFFFFFFF0 bytes") << QStringLiteral("huge-track.mid") << hugeTrack << "later";
        QTest::newRow("MIDI in SMPTE time") << QStringLiteral("smpte.mid")
                                            << fixtures::midiFile({fixtures::chordTrack()}, 0, 0xE728) << "later";
        QTest::newRow("MIDI of 65535 tracks") << QStringLiteral("tracks.mid")
                                              << fixtures::midiFile({fixtures::chordTrack()}, 1, 480, 65535) << "later";
        QTest::newRow("MIDI named .wav") << QStringLiteral("midi.wav") << midi << "later";
        QTest::newRow("WAVE named .mid") << QStringLiteral("wave.mid") << wave << "later";
        QTest::newRow("unknown kind") << QStringLiteral("tone.mp3") << wave << "at once";
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray() << "later";
        QTest::newRow("directory") << QStringLiteral("folder.wav") << QByteArray() << "later";
        QTest::newRow("no name") << QString() << QByteArray() << "at once";
        // Each of these once held the GUI thread: open() of a pipe waits for
        // a writer, /dev/zero never ends, a huge file is read whole.
        QTest::newRow("named pipe") << QStringLiteral("pipe.wav") << QByteArray() << "later";
        QTest::newRow("endless device") << QStringLiteral("zero.mid") << QByteArray() << "later";
        QTest::newRow("2 GB MIDI") << QStringLiteral("huge.mid") << midi << "later";
    }

    void badFilesStaySilent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, refused);
        const QString file = name.isEmpty() ? QString() : path(name);
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "directory") {
            QDir().mkpath(file);
        } else if (tag == "named pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else if (tag == "endless device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else if (!contents.isNull()) {
            QVERIFY(fixtures::writeFile(file, contents));
            if (tag == "2 GB MIDI")
                QVERIFY(QFile::resize(file, 2LL * 1024 * 1024 * 1024));  // sparse: no disk used
        }

        MediaPlayer player;
        QSignalSpy failed(&player, &MediaPlayer::Failed);
        player.FileName = file;
        QString outcome = QStringLiteral("never");
        QElapsedTimer call;
        call.start();
        player.Open();
        player.Play();
        QVERIFY2(call.elapsed() < 100, "Open and Play waited for the file");
        // Refused at once or later, it comes back the one way, from the event loop.
        if (!player.isOpening() && !player.isOpen())
            outcome = QStringLiteral("at once");
        QVERIFY(failed.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!player.isOpening(), MediaPlayer::ReadDeadlineMs + 1000);
        if (outcome != QLatin1String("at once") && !failed.isEmpty())
            outcome = QStringLiteral("later");
        QCOMPARE(outcome, refused);
        QTRY_COMPARE(failed.count(), refused == QLatin1String("never") ? 0 : 1);
        QCOMPARE(player.isOpen(), refused == QLatin1String("never"));
        QTest::qWait(400);
        player.Close();
        // A cut WAVE file may play what it holds: 1000 bytes, 23 ms of tone.
        const std::vector<qint16> samples = capture();
        QVERIFY(tag == "WAVE cut in its data" || fixtures::rms(samples) < fixtures::SilenceRms);
        if (tag == "2 GB MIDI" || tag == "named pipe")
            QFile::remove(file);
    }

    // A file that plays but is never heard did not play: it fails once its
    // last sound was due, or when it ends first. One heard only after a
    // silent start, or only for a moment, has played.
    void aFileNeverHeardFails_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("heard");
        const QByteArray end = fixtures::bytesOf({0x00, 0xFF, 0x2F, 0x00});
        // Key 100 of the drum kit has no sound in the soundfont.
        const QByteArray unmappedDrum = fixtures::bytesOf({0x00, 0x99, 100, 100, 0x83, 0x60, 0x89, 100, 0});
        QTest::newRow("MIDI at volume 0") << fixtures::midiFile({fixtures::bytesOf({0x00, 0xB0, 7, 0}) + fixtures::chordTrack()})
                                          << QStringLiteral("mute.mid") << false;
        QTest::newRow("MIDI of a drum key without a sound") << fixtures::midiFile({unmappedDrum + end})
                                                            << QStringLiteral("unmapped.mid") << false;
        QTest::newRow("MIDI whose note comes after 2 s")
            << fixtures::midiFile({fixtures::bytesOf({0x8F, 0x00, 0x90, 60, 110, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00})})
            << QStringLiteral("late.mid") << true;
        QTest::newRow("MIDI whose first note makes no sound, the tune at 2 s")
            << fixtures::midiFile({unmappedDrum + end, fixtures::bytesOf({0x8F, 0x00, 0x90, 60, 110, 0x83, 0x60, 0x80, 60, 0}) + end})
            << QStringLiteral("silent-first.mid") << true;
        QTest::newRow("WAVE of a 20 ms click") << fixtures::waveTone(0.02) << QStringLiteral("click.wav") << true;
    }

    void aFileNeverHeardFails()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, name);
        QFETCH(bool, heard);
        QVERIFY(fixtures::writeFile(path(name), contents));
        const Played played = playThrough(path(name), 10000);
        QCOMPARE(played.ended, heard ? 1 : 0);
        QCOMPARE(played.failed, heard ? 0 : 1);
        const std::vector<qint16>& samples = played.samples;
        QCOMPARE(fixtures::rms(samples) > 2 * fixtures::SilenceRms, heard);
        if (heard && name.endsWith(QLatin1String(".mid")))
            QVERIFY2(soundsAbout(fixtures::burstStarts(samples).front(), 2.0, name), "the note sounds at 2 s");
    }

    // Files as tools write them, which the sound library plays: each plays
    // to its end as itself, its sound where the file has it, however late
    // or soft its start.
    void chosenFilesPlayAsThemselves_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("soundAt");  // the first burst of sound, in s
        const QByteArray end = fixtures::bytesOf({0x00, 0xFF, 0x2F, 0x00});
        const QByteArray tone = fixtures::toneSamples(0.5);
        QTest::newRow("WAVE silent for 6 s") << fixtures::waveFile({}, QByteArray(6 * 22050 * 2, '\0') + tone)
                                             << QStringLiteral("lead-in.wav") << 6.0;
        // A tone rising evenly in dB to -8.7 dBFS at 10 s: audible (-54 dBFS)
        // from 4.5 s, above the capture's silence from 4.6 s.
        QByteArray fade;
        const double perSecond = std::log10(12000.0 / 64) / 5.5;
        for (int i = 0; i < 10 * 22050; ++i) {
            const double level = 64 * std::pow(10.0, (i / 22050.0 - 4.5) * perSecond);
            fixtures::append<qint16>(fade, qint16(level * std::sin(2 * std::numbers::pi * 440 * i / 22050)));
        }
        QTest::newRow("WAVE with a 10 s fade-in") << fixtures::waveFile({}, fade) << QStringLiteral("fade.wav") << 4.6;
        QTest::newRow("WAVE with an odd chunk and no pad byte")
            << fixtures::waveFile({}, tone, QByteArray("LIST") + fixtures::bytesOf({3, 0, 0, 0}) + "odd")
            << QStringLiteral("unpadded.wav") << 0.0;
        // Sixteen beats at 120 bpm.
        QTest::newRow("MIDI whose first note comes at 8 s")
            << fixtures::midiFile({fixtures::bytesOf({0xBC, 0x00, 0x90, 60, 110, 0x83, 0x60, 0x80, 60, 0}) + end})
            << QStringLiteral("late.mid") << 8.0;
        QByteArray overlong = fixtures::midiChord(1);
        qToBigEndian<quint32>(quint32(overlong.size() - 22 + 10), overlong.data() + 18);
        QTest::newRow("MIDI whose last track declares 10 bytes more than the file")
            << overlong << QStringLiteral("overlong.mid") << 0.0;
        QTest::newRow("MIDI with a muted guide track")
            << fixtures::midiFile({fixtures::bytesOf({0x00, 0xB1, 7, 0, 0x00, 0x91, 72, 100, 0x8F, 0x00, 0x81, 72, 0}) + end,
                                   fixtures::bytesOf({0x8F, 0x00, 0x90, 60, 110, 0x83, 0x60, 0x80, 60, 0}) + end})
            << QStringLiteral("guide.mid") << 2.0;
    }

    void chosenFilesPlayAsThemselves()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, name);
        QFETCH(double, soundAt);
        QVERIFY(fixtures::writeFile(path(name), contents));
        const Played played = playThrough(path(name), int(soundAt * 1000) + 8000);
        QCOMPARE(played.failed, 0);
        QCOMPARE(played.ended, 1);
        const std::vector<double> bursts = fixtures::burstStarts(played.samples);
        QVERIFY2(!bursts.empty() && soundsAbout(bursts.front(), soundAt, name),
                 qPrintable(QStringLiteral("first sound at %1 s").arg(bursts.empty() ? -1 : bursts.front())));
    }

    // Without a sound card the output cannot open: the player says so, the
    // beep is lost, and nothing hangs.
    void noSoundOutputMeansSilence()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        MediaPlayer player;
        QSignalSpy failed(&player, &MediaPlayer::Failed);
        player.FileName = path(QStringLiteral("tone.wav"));
        player.Open();
        player.Play();
        SystemBeeper beeper;
        beeper.beep();  // answered by the same opening
        QVERIFY(failed.wait(3000));
        qputenv("SDL_AUDIODRIVER", "disk");
        QCOMPARE(failed.count(), 1);
        QVERIFY(!player.isOpen() && !player.isOpening());
        QVERIFY(!QFile::exists(capturePath()));
    }

    // The output's open() waits until someone listens; meanwhile the calls
    // return and the event loop runs. Then the file plays from its start.
    void aSlowOutputOpensInTheBackgroundThenPlays()
    {
        fixtures::SlowOutput output(path(QStringLiteral("slow-output")));
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::Notify);
        player.FileName = path(QStringLiteral("tone.wav"));
        QElapsedTimer call;
        call.start();
        player.Open();
        player.Play();
        QVERIFY2(call.elapsed() < 500, "the player waited for the output");
        QTest::qWait(300);
        QVERIFY(player.isOpening() && !player.isOpen());

        output.listen();
        QVERIFY(ended.wait(3000));
        player.Close();
        QTRY_VERIFY(output.ended());
        const std::vector<double> starts = fixtures::burstStarts(output.samples());
        QCOMPARE(starts.size(), size_t(1));
        QVERIFY2(starts.front() < 0.1, "the tone starts as the output opens");
        QVERIFY(fixtures::rms(output.samples()) > 20 * fixtures::SilenceRms);
    }

    void beepsAskedForWhileTheOutputOpensAreOne()
    {
        fixtures::SlowOutput output(path(QStringLiteral("slow-output")));
        {
            SystemBeeper beeper;
            for (int i = 0; i < 3; ++i) {
                beeper.beep();
                QTest::qWait(100);
            }
            output.listen();
            QTest::qWait(500);
        }
        QTRY_VERIFY(output.ended());
        QCOMPARE(fixtures::burstStarts(output.samples()).size(), size_t(1));
    }

    void givenUpWhileTheOutputOpensSoundsNothing_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("closed and cancelled") << false;
        QTest::newRow("destroyed") << true;
    }

    void givenUpWhileTheOutputOpensSoundsNothing()
    {
        QFETCH(bool, destroyed);
        fixtures::SlowOutput output(path(QStringLiteral("slow-output")));
        auto player = std::make_unique<MediaPlayer>();
        auto beeper = std::make_unique<SystemBeeper>();
        QSignalSpy ended(player.get(), &MediaPlayer::Notify);
        QSignalSpy failed(player.get(), &MediaPlayer::Failed);
        player->FileName = path(QStringLiteral("tone.wav"));
        player->Open();
        player->Play();
        beeper->beep();
        QTest::qWait(200);
        if (destroyed) {
            player.reset();
            beeper.reset();
        } else {
            player->Close();
            beeper->cancelWaitingBeep();
            QVERIFY(!player->isOpening());
        }

        output.listen();
        // Open for nobody, it is closed again at once.
        QTRY_VERIFY(output.ended());
        QTest::qWait(100);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(fixtures::rms(output.samples()) < fixtures::SilenceRms);
        if (player)
            QVERIFY(!player->isOpen());
    }

    // A sound server that stops taking sound: SDL's close would wait for
    // its audio thread, stuck in write(), for good. The close is given up
    // after a second and said once; the event loop never stalls; the next
    // sound opens a new output beside the stuck one and is heard.
    void aStalledOutputIsLeftBehindAndTheNextSoundOpensAnother()
    {
        QSignalSpy givenUp(&AudioOutputReports::instance(), &AudioOutputReports::givenUp);
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = qMax(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticker.start();
        {
            // A quarter of a second of sound is taken, then none.
            fixtures::StallingOutput output(path(QStringLiteral("stalling-output")),
                                            fixtures::CaptureRate * fixtures::CaptureChannels * 2 / 4);
            MediaPlayer player;
            player.FileName = path(QStringLiteral("long.wav"));
            player.Open();
            player.Play();
            QTRY_VERIFY(player.isOpen());
            QTRY_VERIFY(output.stalled());
            QTest::qWait(1000);  // the FIFO fills up (64 kB, 0.4 s of sound)
            player.Close();
            SystemBeeper beeper;  // another user of the stuck output's successor
            QVERIFY(givenUp.wait(2500));

            qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capturePath()));
            MediaPlayer next;
            QSignalSpy ended(&next, &MediaPlayer::Notify);
            next.FileName = path(QStringLiteral("tone.wav"));
            next.Open();
            next.Play();
            QVERIFY(ended.wait(3000));
            next.Close();
            QVERIFY2(fixtures::rms(capture()) > 20 * fixtures::SilenceRms, "the next sound was heard");
            QVERIFY2(longestGap < 250, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
        }
        QCOMPARE(givenUp.count(), 1);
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
