#include "InfoDialog.h"

#include "KeepCentredOnScreen.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "OwnPictures.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// A line of text only as tall as its letters is centred by the font's full
// height, and the faces standing in for Arial keep more room under their
// letters than Arial does: the title would lose the foot of its "p". This
// draws the line with its letters themselves centred instead.
class LettersCentred : public QObject {
public:
    explicit LettersCentred(QLabel* line) : QObject(line) { line->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || watched != parent())
            return false;
        auto* line = static_cast<QLabel*>(watched);
        const QFontMetrics metrics(line->font());
        const QRect letters = metrics.tightBoundingRect(line->text());
        const int baseline = (line->height() - letters.height()) / 2 - letters.top();
        const QRect row(0, baseline - metrics.ascent(), line->width(), metrics.height());
        QPainter painter(line);
        line->style()->drawItemText(&painter, row, (line->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                                    line->palette(), line->isEnabled(), line->text(), line->foregroundRole());
        return true;
    }
};

}  // namespace

TInfoDlg::TInfoDlg()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setWindowIcon(OwnIcon(QStringLiteral("icon")));
    ui.Image1->setPixmap(OwnPicture(QStringLiteral("icon")));
    // Its own, so that a dark desktop theme, even one chosen later, leaves it alone.
    setPalette(LightPalette());
    ApplyFormFonts(this, "sans", 13);
    new LettersCentred(ui.Label10);
    // The message frame's caption sits on its top line, as the box was drawn;
    // styles such as Fusion put the caption above a lower frame, whose top
    // line would then run through the message.
    if (QStyle* captionOnLine = QStyleFactory::create(QStringLiteral("Windows"))) {
        captionOnLine->setParent(this);
        ui.GroupBox1->setStyle(captionOnLine);
    }
    // The button is left out of the Tab chain but holds the focus as the box
    // opens, so that the keyboard and a screen reader find something in it:
    // Enter and Space press it, Escape closes the box. Being the default
    // button it is drawn the same, focused or not.
    connect(ui.OkButton, &QPushButton::clicked, this, &TInfoDlg::OkButtonClick);
    ui.OkButton->setFocus();
    FormCreate();
    KeepCentredOnScreen(this);
}

void TInfoDlg::FormCreate()
{
    ui.MessageLabel->setText(
        QStringLiteral("小さなプログラムをつくってみました．あなたのデスクトップのお友達になれるかな？"));
    // Read with the box's name as it opens: a screen reader reads a dialog's
    // loose labels only when they hold several words apart, which a Japanese
    // line never does, and the message lies in a frame besides.
    setAccessibleDescription(ui.MessageLabel->text());
}

void TInfoDlg::OkButtonClick()
{
    close();
}
