#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;

// A row of picker buttons (the hours, the minutes or the activities) worked
// from the keyboard the way a row of radio buttons is: the row is one stop of
// the Tab chain, entered on its chosen button (or, with none chosen, on the
// one last visited, the first at start); the arrow keys, Home and End move
// along it without choosing, and Space chooses as a click does (on the
// chosen button, that puts it up again). The arrows stop at the row's ends,
// doing nothing there. A click takes no focus, so a mouse user sees no
// change.
class PickerRowKeys : public QObject {
    Q_OBJECT
public:
    explicit PickerRowKeys(const QList<QAbstractButton*>& row, QObject* parent = nullptr);

    // The button of the row that Tab stops at.
    QAbstractButton* tabStop() const { return m_stop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasFocus() const;
    QAbstractButton* chosen() const;
    void makeTabStop(QAbstractButton* button);
    QAbstractButton* neighbour(QAbstractButton* from, int key) const;

    QList<QAbstractButton*> m_row;
    QAbstractButton* m_stop = nullptr;
    bool m_moving = false;  // the arrows move the focus along the row
};
