#include "PickerRowKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>

PickerRowKeys::PickerRowKeys(const QList<QAbstractButton*>& row, QObject* parent)
    : QObject(parent)
    , m_row(row)
{
    for (QAbstractButton* button : m_row) {
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        // Chosen by the mouse or by the command line, away from the keys:
        // Tab comes back to it. Chosen while the row has the focus, it
        // becomes the stop as the focus leaves the row.
        connect(button, &QAbstractButton::toggled, this, [this, button](bool down) {
            if (down && !hasFocus())
                makeTabStop(button);
        });
        // The window takes its buttons down before this.
        connect(button, &QObject::destroyed, this, [this, button] {
            m_row.removeOne(button);
            if (m_stop == button)
                m_stop = nullptr;
        });
    }
    makeTabStop(m_row.constFirst());
}

bool PickerRowKeys::hasFocus() const
{
    return std::any_of(m_row.cbegin(), m_row.cend(), [](const QAbstractButton* button) { return button->hasFocus(); });
}

QAbstractButton* PickerRowKeys::chosen() const
{
    const auto found = std::find_if(m_row.cbegin(), m_row.cend(), [](const QAbstractButton* b) { return b->isChecked(); });
    return found == m_row.cend() ? nullptr : *found;
}

// Only the stop takes the focus from Tab, so that Tab and Shift+Tab leave
// the row from wherever the focus is in it; the others are reached with the
// arrows.
void PickerRowKeys::makeTabStop(QAbstractButton* button)
{
    if (m_stop == button)
        return;
    if (m_stop)
        m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop = button;
    m_stop->setFocusPolicy(Qt::TabFocus);
}

QAbstractButton* PickerRowKeys::neighbour(QAbstractButton* from, int key) const
{
    qsizetype at = m_row.indexOf(from);
    const qsizetype step = (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_End) ? -1 : 1;
    if (key == Qt::Key_Home)
        at = -1;
    else if (key == Qt::Key_End)
        at = m_row.size();
    for (at += step; at >= 0 && at < m_row.size(); at += step) {
        QAbstractButton* button = m_row[at];
        if (button->isVisibleTo(button->window()) && button->isEnabled())
            return button;
    }
    return nullptr;
}

bool PickerRowKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A button taken down loses its focus once it is a button no longer.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        makeTabStop(button);
        break;
    case QEvent::FocusOut:
        if (!m_moving) {
            QAbstractButton* down = chosen();
            makeTabStop(down ? down : button);
        }
        break;
    case QEvent::KeyPress: {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->modifiers() & ~Qt::KeypadModifier)
            break;
        const int key = press->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down
            && key != Qt::Key_Home && key != Qt::Key_End)
            break;
        if (QAbstractButton* next = neighbour(button, key)) {
            m_moving = true;
            next->setFocus(Qt::TabFocusReason);
            m_moving = false;
        }
        return true;  // at an end of the row the key stops here, leading nowhere
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
