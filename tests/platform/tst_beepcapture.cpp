#include "../support/SoundFixtures.h"
#include "AlarmSound.h"
#include "Beeper.h"
#include "Ringer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The beep sequence as it is heard: captured by SDL's "disk" driver from the
// real beeper and counted in the samples.
class TestBeepCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void beepsAreCaptured_data()
    {
        QTest::addColumn<int>("beepCount");
        QTest::newRow("10") << 10;
        QTest::newRow("5") << 5;
    }

    void beepsAreCaptured()
    {
        QFETCH(int, beepCount);
        QTemporaryDir programDir;
        const QString capturePath = programDir.filePath(QStringLiteral("capture.raw"));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capturePath));

        {
            SystemBeeper beeper;
            Ringer ringer(beeper);
            ringer.StartAlarmSound(ChooseAlarmSound(1, {}, {}, {}), beepCount);
            auto* beepTimer = ringer.findChild<QTimer*>(QStringLiteral("BeepTimer"));
            QTRY_VERIFY_WITH_TIMEOUT(!beepTimer->isActive(), (beepCount + 4) * 1000);
        }

        const std::vector<double> starts = fixtures::burstStarts(fixtures::readCapture(capturePath));
        QCOMPARE(int(starts.size()), beepCount + 1);
        // One second apart on average; a busy machine may delay one beep
        // against the captured stream, but not by a quarter second.
        const double meanGap = (starts.back() - starts.front()) / beepCount;
        QVERIFY2(meanGap > 0.95 && meanGap < 1.05, qPrintable(QStringLiteral("beeps came %1 s apart").arg(meanGap)));
        for (size_t i = 1; i < starts.size(); ++i) {
            const double gap = starts[i] - starts[i - 1];
            QVERIFY2(gap > 0.75 && gap < 1.25, qPrintable(QStringLiteral("beep %1 came %2 s after the one before").arg(i + 1).arg(gap)));
        }
    }
};

QTEST_GUILESS_MAIN(TestBeepCapture)

#include "tst_beepcapture.moc"
