#include "InputGuardState.h"

#include <QTest>

// Input reaching a window that has just appeared: which keys and mouse
// presses act. Each row is a run of events at times in ms: "a" the window
// appears, "f" it is given the focus, "k" a key, "p" a mouse press; `acts`
// has one + or - for each key and press, in order.
class TestInputGuardState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysAndPresses_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("acts");
        QTest::newRow("never appeared: all acts") << "k0 p0" << "++";
        QTest::newRow("a key at once is held back") << "a0 k100" << "-";
        QTest::newRow("a key after the quiet time acts") << "a0 k1500" << "+";
        QTest::newRow("just before it does not") << "a0 k1499" << "-";
        QTest::newRow("typing on restarts the wait") << "a0 k300 k1000 k2400 k3899 k5399" << "----+";
        QTest::newRow("after a pause, one key answers") << "a0 k300 k1800" << "-+";
        QTest::newRow("once a key acts, the keyboard stays open") << "a0 k1600 k1650 k1700" << "+++";
        QTest::newRow("a press at once is held back") << "a0 p200" << "-";
        QTest::newRow("a press just before the blind time") << "a0 p999" << "-";
        QTest::newRow("a press after it acts") << "a0 p1000" << "+";
        QTest::newRow("typing does not lengthen the blind time") << "a0 k500 k900 p1100" << "--+";
        QTest::newRow("a press does not open the keyboard") << "a0 p1200 k1300" << "+-";
        QTest::newRow("appearing again closes both again") << "a0 k1600 p1600 a5000 k5100 p5100 k6600 p6600"
                                                            << "++--++";
        QTest::newRow("keys before appearing do not count") << "k0 a100 k1600" << "++";
        QTest::newRow("focus given late: the press waits from then") << "a0 f600 p1500 p1600" << "-+";
        QTest::newRow("focus given late: the keys too") << "a0 f600 k2099 k3599" << "-+";
        QTest::newRow("focus given after the blind time changes nothing") << "a0 f1000 p1000" << "+";
        QTest::newRow("only the first focus counts") << "a0 f300 f900 p1300" << "+";
    }

    void keysAndPresses()
    {
        QFETCH(QString, events);
        QFETCH(QString, acts);
        InputGuardState guard;
        QString answered;
        for (const QString& event : events.split(QLatin1Char(' '))) {
            const qint64 at = event.mid(1).toLongLong();
            switch (event.at(0).toLatin1()) {
            case 'a':
                guard.arm(at);
                break;
            case 'f':
                guard.focused(at);
                break;
            case 'k': {
                const bool asked = guard.keyActs(at);
                const bool acted = guard.takeKey(at);
                QCOMPARE(asked, acted);
                answered += acted ? QLatin1Char('+') : QLatin1Char('-');
                break;
            }
            case 'p':
                answered += guard.pressActs(at) ? QLatin1Char('+') : QLatin1Char('-');
                break;
            }
        }
        QCOMPARE(answered, acts);
    }
};

QTEST_GUILESS_MAIN(TestInputGuardState)
#include "tst_inputguardstate.moc"
