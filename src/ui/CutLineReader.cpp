#include "CutLineReader.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// The whole text, drawn as the line is with the focus mark inside its frame:
// it only ever shows while the keyboard has put the focus on the line.
class WholeText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        mark.rect = contentsRect().adjusted(1, 1, -1, -1);
        mark.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
    }
};

}  // namespace

CutLineReader::CutLineReader(QLabel* line)
    : QObject(line)
    , m_line(line)
    , m_whole(new WholeText(line->window()))
{
    m_whole->setObjectName(line->objectName() + QLatin1String("WholeText"));
    m_whole->setFont(line->font());
    m_whole->setPalette(line->palette());
    m_whole->setAutoFillBackground(line->autoFillBackground());
    m_whole->setFrameStyle(line->frameStyle());
    m_whole->setTextFormat(Qt::PlainText);
    m_whole->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_whole->setWordWrap(true);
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
    m_whole->setText(m_line->text());
    const int width = m_line->width();
    const int height = qMin(window->height(), qMax(m_line->height(), m_whole->heightForWidth(width)));
    QPoint at = m_line->mapTo(window, QPoint(0, 0));
    at.setY(qMax(0, qMin(at.y(), window->height() - height)));
    m_whole->setGeometry(QRect(at, QSize(width, height)));
    m_whole->raise();
    m_whole->show();
}
