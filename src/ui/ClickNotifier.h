#pragma once

#include <QObject>

class QWidget;

// Tells when a widget that has no click signal of its own (a picture, an
// edit box) has been clicked: pressed and released with the mouse.
class ClickNotifier : public QObject {
    Q_OBJECT
public:
    explicit ClickNotifier(QWidget* watched);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
