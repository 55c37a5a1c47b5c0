#pragma once

#include <QWidget>

// Tells a screen reader, wherever the focus is, what an action has just done
// (an alarm armed, the settings saved): a screen reader speaks a
// notification as it appears, while the change of a label's text goes
// unheard. Nothing of it is ever on the screen.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* window);

    void say(const QString& text);
};
