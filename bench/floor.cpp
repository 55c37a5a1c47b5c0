// The floor for the start-up benchmark: the least a Qt Widgets program does
// to put a fixed 590 x 321 window titled "Tapbell" on the screen with one
// line of Japanese text laid out. The size comes from the label's size hint,
// so fontconfig and a Japanese face are loaded before the window is mapped,
// as any window with a layout must. Measured beside the real binary, it
// tells what Qt itself costs on this machine from what the program adds.
#include <QApplication>
#include <QLabel>
#include <QSize>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("「時」の指定"));
    window.setWindowTitle(QStringLiteral("Tapbell"));
    window.setFixedSize(window.sizeHint().expandedTo(QSize(590, 321)));
    window.show();
    return application.exec();
}
