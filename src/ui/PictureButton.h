#pragma once

#include <QObject>

class QWidget;

// A picture that answers a click (the mark, the activity picture, the
// photograph) made a stop of the Tab chain that Space or Return presses, and
// that an assistive tool presses with its "press" action. A mouse user sees
// no change: a click takes no focus, and the focus mark is drawn only while
// the picture has the focus, which only the keyboard gives it.
//
// The picture must carry the dynamic property "pressedByKeys" from its form,
// so that it is read as a button from the first time a tool asks.
class PictureButton : public QObject {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* picture);

    // What Space does.
    void press();

    // The PictureButton of `picture`, if it has one.
    static PictureButton* of(const QObject* picture);

Q_SIGNALS:
    void pressed();
    // The focus has left the picture.
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_picture;
};
