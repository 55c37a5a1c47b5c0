/*
 * Filters the picture's events: a plain Space, Return or Enter ends in press(), which only emits
 * pressed() and leaves the action to whoever is connected. A change of focus asks for a repaint,
 * and the paint branch then adds the focus mark or leaves the picture to draw itself.
 */
#include "PictureButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

PictureButton::PictureButton(QWidget* picture)
    : QObject(picture)
    , m_picture(picture)
{
    // of() looks for this name among the picture's direct children, so the two must agree.
    setObjectName(QStringLiteral("PictureButton"));
    picture->setFocusPolicy(Qt::TabFocus);
    picture->installEventFilter(this);
}

PictureButton* PictureButton::of(const QObject* picture)
{
    return picture ? picture->findChild<PictureButton*>(QStringLiteral("PictureButton"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

void PictureButton::press()
{
    Q_EMIT pressed();
}

bool PictureButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_picture)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pressKey = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!pressKey || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // A key held down presses once; its repeats are still swallowed and do not reach the
        // picture.
        if (!key->isAutoRepeat())
            press();
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        m_picture->update();
        if (event->type() == QEvent::FocusOut)
            Q_EMIT left();
        return false;
    case QEvent::Paint: {
        // With the focus, the picture is painted by a direct call to event(), which passes no
        // event filter and so does not come back here.
        if (!m_picture->hasFocus())
            return false;
        // The picture first, the mark over its edge after.
        static_cast<QObject*>(m_picture)->event(event);
        QPainter painter(m_picture);
        QStyleOptionFocusRect mark;
        mark.initFrom(m_picture);
        mark.rect = m_picture->rect().adjusted(1, 1, -1, -1);
        mark.backgroundColor = m_picture->palette().color(QPalette::Window);
        m_picture->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, m_picture);
        return true;
    }
    default:
        return false;
    }
}
