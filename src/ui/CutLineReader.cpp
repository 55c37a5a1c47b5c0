#include "CutLineReader.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QtMath>

namespace {

// Lines broken between words where the text has them, anywhere else (a
// path, a long word), so that no part of it runs off the right edge.
QTextOption wrappedAnywhere()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

// The whole text in the line's frame and colours, with the focus mark inside
// the frame: it only ever shows while the keyboard has put the focus on the line.
class CutLineReader::WholeText : public QFrame {
public:
    explicit WholeText(const QLabel* line, QWidget* parent)
        : QFrame(parent)
        , m_text(line->text())
    {
        setObjectName(line->objectName() + QLatin1String("WholeText"));
        setFont(line->font());
        setPalette(line->palette());
        setAutoFillBackground(line->autoFillBackground());
        setFrameStyle(line->frameStyle());
        setForegroundRole(line->foregroundRole());
    }

    const QString& text() const { return m_text; }

    int heightForWidth(int width) const override
    {
        const QMargins frame = contentsMargins();
        QTextLayout layout(m_text, font());
        layout.setTextOption(wrappedAnywhere());
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width - frame.left() - frame.right() - 2 * TextMargin);
            height += line.height();
        }
        layout.endLayout();
        return qCeil(height) + frame.top() + frame.bottom() + 2 * TextMargin;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect inside = contentsRect();
        painter.drawText(QRectF(inside.adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin)), m_text,
                         wrappedAnywhere());
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        mark.rect = inside.adjusted(1, 1, -1, -1);
        mark.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
    }

private:
    // Room for the focus mark between the frame and the text.
    static constexpr int TextMargin = 2;
    QString m_text;
};

CutLineReader::CutLineReader(QLabel* line)
    : QObject(line)
    , m_line(line)
    , m_whole(new WholeText(line, line->window()))
{
    m_whole->hide();
    m_line->setFocusPolicy(Qt::TabFocus);
    m_line->installEventFilter(this);
}

bool CutLineReader::isCut(const QLabel* line)
{
    return line->fontMetrics().horizontalAdvance(line->text()) > line->contentsRect().width();
}

bool CutLineReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_line)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        showWhole();
        // Kept from the label, which would make itself a text editor's
        // layout on its first focus and draw its text a pixel apart after.
        return true;
    case QEvent::FocusOut:
        m_whole->hide();
        return true;
    case QEvent::Hide:
        m_whole->hide();
        return false;
    default:
        return false;
    }
}

// Over the line and down from it; pushed up where the window ends first.
void CutLineReader::showWhole()
{
    QWidget* window = m_line->window();
    const int width = m_line->width();
    const int height = qMin(window->height(), qMax(m_line->height(), m_whole->heightForWidth(width)));
    QPoint at = m_line->mapTo(window, QPoint(0, 0));
    at.setY(qMax(0, qMin(at.y(), window->height() - height)));
    m_whole->setGeometry(QRect(at, QSize(width, height)));
    m_whole->raise();
    m_whole->show();
}
