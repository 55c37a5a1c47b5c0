#include "InputGuardState.h"

#include <QTest>

using Key = InputGuardState::Key;
using Effect = InputGuardState::Effect;

// Input reaching a window that has just appeared: which keys and mouse
// presses act. Each row is a run of events at their own times in ms: "a" the
// window appears, "f" it is given the focus, "p" a mouse press, "k" a key
// (a box's rule). For the alarm's rule: "T" Tab, "B" Space on a button, "M"
// Space on the message, "x" a letter on a button, "y" a letter on the
// message, "R" a held Space's repeat on a button. `acts` has one sign for
// each key and press, in order: + acts, - held back, ~ held back and the
// focus sent back to the message.
class TestInputGuardState : public QObject {
    Q_OBJECT

    static QString run(InputGuardState& guard, const QString& events)
    {
        QString answered;
        for (const QString& event : events.split(QLatin1Char(' '))) {
            const qint64 at = event.mid(1).toLongLong();
            auto onPurpose = [&](Key key, bool onButton, bool repeated) {
                switch (guard.takeKey(key, onButton, repeated, at)) {
                case Effect::Acts: answered += QLatin1Char('+'); break;
                case Effect::HeldBack: answered += QLatin1Char('-'); break;
                case Effect::Typing: answered += QLatin1Char('~'); break;
                }
            };
            switch (event.at(0).toLatin1()) {
            case 'a': guard.arm(at); break;
            case 'f': guard.focused(at); break;
            case 'p': answered += guard.pressActs(at) ? QLatin1Char('+') : QLatin1Char('-'); break;
            case 'k': {
                const bool asked = guard.keyActs(at);
                const bool acted = guard.takeKey(at);
                if (asked != acted)
                    return QStringLiteral("keyActs and takeKey differ at %1").arg(at);
                answered += acted ? QLatin1Char('+') : QLatin1Char('-');
                break;
            }
            case 'T': onPurpose(Key::Move, false, false); break;
            case 'B': onPurpose(Key::Press, true, false); break;
            case 'M': onPurpose(Key::Press, false, false); break;
            case 'x': onPurpose(Key::Other, true, false); break;
            case 'y': onPurpose(Key::Other, false, false); break;
            case 'R': onPurpose(Key::Press, true, true); break;
            }
        }
        return answered;
    }

private Q_SLOTS:
    // A box: keys act after a quiet moment.
    void afterQuiet_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("acts");
        QTest::newRow("never appeared: all acts") << "k0 p0" << "++";
        QTest::newRow("a key at once is held back") << "a0 k100" << "-";
        QTest::newRow("a key after the quiet time acts") << "a0 k1500" << "+";
        QTest::newRow("just before it does not") << "a0 k1499" << "-";
        QTest::newRow("typing on restarts the wait") << "a0 k300 k1000 k2400 k3899 k5399" << "----+";
        QTest::newRow("once a key acts, the keyboard stays open") << "a0 k1600 k1650 k1700" << "+++";
        QTest::newRow("a press at once is held back") << "a0 p200" << "-";
        QTest::newRow("a press just before the blind time") << "a0 p999" << "-";
        QTest::newRow("a press after it acts") << "a0 p1000" << "+";
        QTest::newRow("typing does not lengthen the blind time") << "a0 k500 k900 p1100" << "--+";
        QTest::newRow("a press does not open the keyboard") << "a0 p1200 k1300" << "+-";
        QTest::newRow("appearing again closes both again") << "a0 k1600 p1600 a5000 k5100 p5100 k6600 p6600"
                                                            << "++--++";
        QTest::newRow("focus given late: the press waits from then") << "a0 f600 p1500 p1600" << "-+";
        QTest::newRow("focus given after the blind time changes nothing") << "a0 f1000 p1000" << "+";
        QTest::newRow("only the first focus counts") << "a0 f300 f900 p1300" << "+";
    }

    void afterQuiet()
    {
        QFETCH(QString, events);
        QFETCH(QString, acts);
        InputGuardState guard(InputGuardState::Keys::AfterQuiet);
        QCOMPARE(run(guard, events), acts);
    }

    // The alarm: keys act only on a button moved to on purpose.
    void onPurpose_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("acts");
        QTest::newRow("not armed: all acts") << "T0 B10 x20" << "+++";
        // Continuous typing, Returns and blanks: nothing reaches a button.
        QTest::newRow("typing on the message") << "a0 y120 M240 y360 M480 y5000 M5120" << "------";
        QTest::newRow("a pause of 2 s, then 'ok then'") << "a0 y100 y2100 y2220 M2340 y2460 y2580 y2700 y2820"
                                                      << "--------";
        QTest::newRow("a pause of 5 s, 'ok then' and Return") << "a0 y5000 y5120 M5240 y5360 M5480" << "-----";
        // A code line: Tab moves, the letter after it sends the focus back.
        QTest::newRow("a code line with Tab after a pause") << "a0 T2100 x2220 y2340 M2460 y2580"
                                                            << "+~---";
        QTest::newRow("Tab and Return typed in a stride") << "a0 T2000 B2120 B2240 B2360" << "+~~~";
        QTest::newRow("a Tab of the blind time is no choice") << "a0 T300 B1500" << "-~";
        // Typed during a 2 s stall from 200 and delivered at once after it.
        QTest::newRow("a stall: keys timed when typed") << "a0 y300 T420 B540 y660" << "--~-";
        QTest::newRow("the documented way") << "a0 T1100 B1500" << "++";
        QTest::newRow("just the pause after Tab") << "a0 T1100 B1349 T1400 B1650" << "+~++";
        QTest::newRow("Return every second, then the way at once")
            << "a0 M1000 M2000 M3000 M4000 M5000 T5300 B5600" << "-----++";
        QTest::newRow("Return every 1.4 s, then the way") << "a0 M1400 M2800 M4200 T4500 B4800" << "---++";
        QTest::newRow("a letter on the button undoes the Tab") << "a0 T1100 x1500 B2000" << "+~~";
        QTest::newRow("a held Space's repeats never act") << "a0 T1100 R1400 R1430 R1460" << "+---";
        QTest::newRow("one press per move") << "a0 T1100 B1400 B1800" << "++~";
        QTest::newRow("Space on the message after Tab does nothing") << "a0 T1100 M1400" << "+-";
        QTest::newRow("appearing again forgets the move") << "a0 T1100 a5000 B5400" << "+~";
        // The mouse as for a box, and a late focus blinds it no more.
        QTest::newRow("a press in the first second is held back") << "a0 p999 p1000" << "-+";
        QTest::newRow("a late focus does not blind the mouse again") << "a0 f5000 p5050" << "+";
    }

    void onPurpose()
    {
        QFETCH(QString, events);
        QFETCH(QString, acts);
        InputGuardState guard(InputGuardState::Keys::OnPurpose);
        QCOMPARE(run(guard, events), acts);
    }
};

QTEST_GUILESS_MAIN(TestInputGuardState)
#include "tst_inputguardstate.moc"
