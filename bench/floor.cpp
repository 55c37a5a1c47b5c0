// The floor for the start-up benchmark: the least a Qt Widgets program does
// to put a fixed 590 x 321 window titled "Tapbell" on the screen with one
// line of Japanese text laid out. The size comes from the label's size hint,
// so fontconfig and a Japanese face are loaded before the window is mapped,
// as any window with a layout must. Measured beside the real binary, it
// tells what Qt itself costs on this machine from what the program adds.
//
// For bench/minute.py it can also wake at each minute boundary of the clock:
// with --wake-each-minute it does nothing then (what one wake-up costs here);
// with --clock it sets two framed labels to the time, the least a Qt window
// that shows the time to the minute does.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QSize>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool clock = arguments.contains(QStringLiteral("--clock"));
    const bool wakeEachMinute = clock || arguments.contains(QStringLiteral("--wake-each-minute"));

    QLabel window(QStringLiteral("「時」の指定"));
    window.setWindowTitle(QStringLiteral("Tapbell"));
    window.setFixedSize(window.sizeHint().expandedTo(QSize(590, 321)));
    // Made only when asked for, so that the start-up floor stays the bare window.
    std::unique_ptr<QLabel> twelveHour;
    std::unique_ptr<QLabel> twentyFourHour;
    if (clock) {
        twelveHour = std::make_unique<QLabel>(&window);
        twentyFourHour = std::make_unique<QLabel>(&window);
        twelveHour->setGeometry(400, 92, 93, 21);
        twentyFourHour->setGeometry(496, 92, 77, 21);
        for (QLabel* panel : {twelveHour.get(), twentyFourHour.get()}) {
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panel->setAlignment(Qt::AlignCenter);
            QFont font = panel->font();
            font.setBold(true);
            font.setPixelSize(15);
            panel->setFont(font);
        }
    }
    const auto showTime = [&] {
        const QTime now = QTime::currentTime();
        twelveHour->setText(now.toString(QStringLiteral("AP hh:mm")));
        twentyFourHour->setText(now.toString(QStringLiteral("HH:mm")));
    };
    if (clock)
        showTime();

    QTimer minute;
    minute.setSingleShot(true);
    minute.setTimerType(Qt::PreciseTimer);
    const auto armForNextMinute = [&] {
        minute.start(int(60000 - QDateTime::currentMSecsSinceEpoch() % 60000) + 3);
    };
    QObject::connect(&minute, &QTimer::timeout, [&] {
        if (clock)
            showTime();
        armForNextMinute();
    });
    if (wakeEachMinute)
        armForNextMinute();

    window.show();
    return application.exec();
}
