#include "../support/CountingBeeper.h"
#include "../support/SoundFixtures.h"
#include "ActivityTable.h"
#include "Alarm.h"
#include "MediaPlayer.h"
#include "ProgramFiles.h"
#include "Ringer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The alarm's sound with no window: the files tried in turn, the beeps.
class TestRinger : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_programDir;
    Alarm m_alarm;
    fixtures::CountingBeeper m_beeper;
    std::unique_ptr<Ringer> m_ringer;

    QString programDirectory() const { return m_programDir->path() + QLatin1Char('/'); }
    // The voice file of an activity, found beside the program as the window finds it.
    QString voiceOf(int activity) const
    {
        return FileInFolders({programDirectory()}, ActivityTable()[size_t(activity - 1)].voiceFile);
    }
    template <typename T>
    T* control(const char* name) const
    {
        T* found = m_ringer->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }

private Q_SLOTS:
    void init()
    {
        m_programDir = std::make_unique<QTemporaryDir>();
        m_alarm = Alarm();
        m_beeper = {};
        m_ringer = std::make_unique<Ringer>(m_beeper);
    }
    void cleanup() { m_ringer.reset(); }

    // The sequence gives BeepCount + 1 beeps; the tick after the last stops the timer.
    void beepSequence_data()
    {
        QTest::addColumn<int>("beepCount");
        QTest::newRow("10") << 10;
        QTest::newRow("5") << 5;
        QTest::newRow("55") << 55;
    }

    void beepSequence()
    {
        QFETCH(int, beepCount);
        auto* beepTimer = control<QTimer>("BeepTimer");
        QVERIFY(!beepTimer->isActive());
        m_ringer->startWarningBeeps(beepCount);
        m_ringer->BeepTimerTimer();
        m_ringer->BeepTimerTimer();  // a sequence under way, which the start counts afresh
        m_beeper.beeps = 0;
        m_ringer->StartAlarmSound(ChooseAlarmSound(1, {}, {}, {}), beepCount);
        QVERIFY(beepTimer->isActive());
        QCOMPARE(m_beeper.beeps, 0);

        for (int tick = 1; tick <= beepCount + 1; ++tick)
            m_ringer->BeepTimerTimer();
        QCOMPARE(m_beeper.beeps, beepCount + 1);
        QVERIFY(beepTimer->isActive());
        m_ringer->BeepTimerTimer();
        QCOMPARE(m_beeper.beeps, beepCount + 1);
        QVERIFY(!beepTimer->isActive());
    }

    void startingTheRunningBeepTimerKeepsItsRhythm()
    {
        m_ringer->StartAlarmSound(ChooseAlarmSound(1, {}, {}, {}), 10);
        QTest::qWait(400);
        m_ringer->StartAlarmSound(ChooseAlarmSound(1, {}, {}, {}), 10);
        QVERIFY(control<QTimer>("BeepTimer")->remainingTime() < 700);
    }

    // A file that cannot play gives way to the next choice, and at last to the beeps.
    void soundChoice_data()
    {
        QTest::addColumn<int>("soundMode");
        // In the program directory, or none; after "!" not a sound file, after "?" one the mixer refuses.
        QTest::addColumn<QString>("voiceFile");
        QTest::addColumn<int>("pressedActivity"); // 0: no activity button down
        QTest::addColumn<QString>("wavePath");
        QTest::addColumn<QString>("midiPath");
        QTest::addColumn<QString>("played");      // file name of the open device, or none
        QTest::addColumn<bool>("beeps");

        const QString none;
        QTest::newRow("voice file before WavePath") << 2 << "Voice3.WAV" << 3 << "other.wav" << none << "Voice3.WAV" << false;
        QTest::newRow("voice file in other case") << 2 << "voice3.wav" << 3 << "other.wav" << none << "voice3.wav" << false;
        QTest::newRow("no voice file: WavePath") << 2 << "Voice5.WAV" << 3 << "other.wav" << none << "other.wav" << false;
        QTest::newRow("no activity pressed: WavePath") << 2 << "Voice3.WAV" << 0 << "other.wav" << none << "other.wav" << false;
        QTest::newRow("broken voice file: WavePath") << 2 << "!Voice3.WAV" << 3 << "other.wav" << none << "other.wav" << false;
        // Found only once the output has opened, in the background.
        QTest::newRow("voice file the mixer refuses: WavePath") << 2 << "?Voice3.WAV" << 3 << "other.wav" << none << "other.wav" << false;
        QTest::newRow("neither: beeps") << 2 << none << 3 << "missing.wav" << none << none << true;
        QTest::newRow("empty WavePath: beeps") << 2 << none << 3 << none << none << none << true;
        QTest::newRow("broken WavePath: beeps") << 2 << none << 3 << "broken.wav" << none << none << true;
        QTest::newRow("WavePath the mixer refuses: beeps") << 2 << none << 3 << "refused.wav" << none << none << true;
        QTest::newRow("MIDI") << 3 << "Voice3.WAV" << 3 << "other.wav" << "song.mid" << "song.mid" << false;
        QTest::newRow("MIDI missing: beeps") << 3 << "Voice3.WAV" << 3 << "other.wav" << "gone.mid" << none << true;
        QTest::newRow("MIDI not a MIDI file: beeps") << 3 << none << 3 << none << "broken.mid" << none << true;
        QTest::newRow("silent mode") << 0 << "Voice3.WAV" << 3 << "other.wav" << "song.mid" << none << false;
        QTest::newRow("unknown mode") << 7 << "Voice3.WAV" << 3 << "other.wav" << "song.mid" << none << false;
    }

    void soundChoice()
    {
        QFETCH(int, soundMode);
        QFETCH(QString, voiceFile);
        QFETCH(int, pressedActivity);
        QFETCH(QString, wavePath);
        QFETCH(QString, midiPath);
        QFETCH(QString, played);
        QFETCH(bool, beeps);
        const QString dir = programDirectory();
        QVERIFY(fixtures::writeFile(dir + QStringLiteral("other.wav"), fixtures::waveTone(3.0)));
        QVERIFY(fixtures::writeFile(dir + QStringLiteral("song.mid"), fixtures::midiChord()));
        QVERIFY(fixtures::writeFile(dir + QStringLiteral("broken.wav"), "RIFF, but nothing else"));
        QVERIFY(fixtures::writeFile(dir + QStringLiteral("broken.mid"), "MThd, but nothing else"));
        const QByteArray refused = fixtures::waveTone(3.0).first(30);  // cut in its format
        QVERIFY(fixtures::writeFile(dir + QStringLiteral("refused.wav"), refused));
        if (voiceFile.startsWith(QLatin1Char('!')))
            QVERIFY(fixtures::writeFile(dir + voiceFile.mid(1), "not a sound"));
        else if (voiceFile.startsWith(QLatin1Char('?')))
            QVERIFY(fixtures::writeFile(dir + voiceFile.mid(1), refused));
        else if (!voiceFile.isEmpty())
            QVERIFY(fixtures::writeFile(dir + voiceFile, fixtures::waveTone(3.0)));
        m_alarm.setSoundMode(soundMode);
        m_alarm.setWavePath(wavePath.isEmpty() ? QString() : dir + wavePath);
        m_alarm.setMidiPath(midiPath.isEmpty() ? QString() : dir + midiPath);
        m_alarm.chooseActivity(3);

        // The voice of the activity whose button is down, as the alarm's run finds it beside the program.
        const QString pressedVoice = pressedActivity > 0 ? voiceOf(pressedActivity) : QString();
        m_ringer->StartAlarmSound(m_alarm.sound(QFileInfo(pressedVoice).isFile() ? pressedVoice : QString()), 10);

        auto* player = control<MediaPlayer>("MediaPlayer1");
        QTRY_VERIFY(!player->isOpening());
        QCOMPARE(player->isOpen(), !played.isEmpty());
        if (!played.isEmpty())
            QCOMPARE(player->FileName, dir + played);
        QCOMPARE(control<QTimer>("BeepTimer")->isActive(), beeps);
        // Standing in for the file, the first beep comes at once, the next a second later.
        QCOMPARE(m_beeper.beeps, beeps ? 1 : 0);

        m_ringer->close();  // as the window's close does
        QVERIFY(!player->isOpen());
    }

    void playbackEndClosesTheDevice()
    {
        QVERIFY(fixtures::writeFile(programDirectory() + QStringLiteral("Voice1.WAV"), fixtures::waveTone(0.3)));
        m_alarm.setSoundMode(2);
        m_ringer->StartAlarmSound(m_alarm.sound(voiceOf(1)), 10);
        auto* player = control<MediaPlayer>("MediaPlayer1");
        QTRY_VERIFY(player->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!player->isOpen(), 5000);
    }
};

QTEST_MAIN(TestRinger)
#include "tst_ringer.moc"
