#pragma once

#include <QObject>

class QWidget;

// Tells when any mouse button is pressed on a widget, and when that button
// is released again: wherever the pointer is by then, and even when the
// widget was hidden in between, which Qt's own delivery does not promise.
class PressNotifier : public QObject {
    Q_OBJECT
public:
    explicit PressNotifier(QWidget* watched);

Q_SIGNALS:
    void pressed();
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_watched;
    bool m_held = false;
};
