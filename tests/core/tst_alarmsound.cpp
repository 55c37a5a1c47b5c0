/*
 * Checks which files ChooseAlarmSound lists for a sound mode, in the order to try them, and
 * whether beeps follow when none of them plays.
 */
#include "AlarmSound.h"

#include <QTest>

// What the alarm tries to play for each sound mode, and what it falls back on.
class TestAlarmSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void soundChoice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("wave");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("beeps");
        // True in the rows where beeps stand in for a file, and false where beeps are the chosen
        // sound.
        QTest::addColumn<bool>("firstBeepAtOnce");
        QTest::newRow("silent") << 0 << "/v.wav" << "/w.wav" << QStringList{} << false << false;
        QTest::newRow("beeps") << 1 << "/v.wav" << "/w.wav" << QStringList{} << true << false;
        QTest::newRow("voice, then WavePath, then beeps") << 2 << "/v.wav" << "/w.wav" << QStringList{"/v.wav", "/w.wav"}
                                                          << true << true;
        // An empty path is left out of the list, so the next one moves up; with both empty, the
        // beeps alone remain.
        QTest::newRow("no voice file") << 2 << "" << "/w.wav" << QStringList{"/w.wav"} << true << true;
        QTest::newRow("nothing named: beeps") << 2 << "" << "" << QStringList{} << true << true;
        // The MIDI mode passes over the voice and wave files even when both are named.
        QTest::newRow("MIDI, then beeps") << 3 << "/v.wav" << "/w.wav" << QStringList{"/m.mid"} << true << true;
        QTest::newRow("unknown mode") << 7 << "/v.wav" << "/w.wav" << QStringList{} << false << false;
    }

    void soundChoice()
    {
        QFETCH(int, mode);
        QFETCH(QString, voice);
        QFETCH(QString, wave);
        // The MIDI path is the same in every row, so it may show up in mode 3 only.
        const AlarmSound sound = ChooseAlarmSound(mode, voice, wave, QStringLiteral("/m.mid"));
        QTEST(sound.files, "files");
        QTEST(sound.beeps, "beeps");
        QTEST(sound.firstBeepAtOnce, "firstBeepAtOnce");
    }
};

QTEST_GUILESS_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
