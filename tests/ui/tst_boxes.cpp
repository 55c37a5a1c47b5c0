/*
 * Builds three dialogs anew for each test function or data row and checks them against tables of
 * expected geometry, fonts, colours and texts. The tables name a box and a control as strings,
 * which box() and control() turn into widgets. Tests that need a box open modally go through
 * execWith(), which acts on it from inside its own event loop. What was really drawn is judged
 * from grabbed images, where inkOf() finds the pixels that differ from the background. The
 * application palette is dark from initTestCase() on, so a box that inherited its colours would
 * fail the colour checks.
 */
#include "InfoDialog.h"
#include "IntDialog.h"
#include "IntervalWarning.h"
#include "MsgForm.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QColor Black(0x00, 0x00, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);
const QColor Grey(0x80, 0x80, 0x80);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Aqua(0x00, 0xFF, 0xFF);
// The face colour expected of the boxes, and the background inkOf() leaves out when it is given no
// other.
const QColor LightFace(0xF0, 0xF0, 0xF0);

// Expected both as the message label's text and as its accessible name.
const QString Greeting = QStringLiteral("小さなプログラムをつくってみました．あなたのデスクトップのお友達になれるかな？");

QPalette darkPalette()
{
    // This constructor derives the remaining roles from one button colour. The text roles are then
    // set to white, which none of the boxes' expected text colours is, so an inherited one is
    // noticed.
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

// A picture whose four quarters differ, so a grab shows where it was drawn and how large.
QPixmap quarteredPicture()
{
    // A new QImage holds undefined pixels, so the four fills have to cover it completely.
    QImage image(32, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 16, 16, Qt::red);
    painter.fillRect(16, 0, 16, 16, Qt::green);
    painter.fillRect(0, 16, 16, 16, Qt::blue);
    painter.fillRect(16, 16, 16, 16, Qt::white);
    return QPixmap::fromImage(image);
}

// The face a font names first: what the form was drawn with.
QString drawnFace(const QFont& font)
{
    // value(0) gives an empty string when the font lists no families, so the caller's comparison
    // fails instead of an index running out of range.
    return font.families().value(0);
}

// The free face that must be named after a Windows one, to stand in for it here.
QString standIn(const QString& face)
{
    if (face == QStringLiteral("ＭＳ Ｐゴシック"))
        return QStringLiteral("IPAPGothic");
    if (face == QStringLiteral("ＭＳ ゴシック"))
        return QStringLiteral("IPAGothic");
    if (face == QLatin1String("Arial"))
        return QStringLiteral("Nimbus Sans");
    qFatal("no stand-in known for %s", qPrintable(face));
}

// Where anything but the background colour shows.
QRect inkOf(const QImage& image, const QColor& face = LightFace)
{
    // Grows a bounding rectangle one pixel at a time. It starts null and stays so if the image is
    // nothing but the face colour. Ink at (3, 5) and (10, 7) alone gives QRect(3, 5, 8, 3).
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact, so the faint edges of smoothed letters count as ink too.
            if (image.pixelColor(x, y) != face)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Ink on the widget's own background.
QRect inkOf(QWidget* widget)
{
    // grab() paints the widget into a pixmap, so its box need not be open.
    return inkOf(widget->grab().toImage(), widget->palette().color(QPalette::Window));
}

// What a box's lines say, to tell that showing and closing it changed none.
QStringList textsOf(QWidget* box)
{
    // Labels nested in group boxes and panels are included, since findChildren() looks at every
    // depth. The object name goes in front of the text so that two labels trading texts would show
    // as a change.
    QStringList texts;
    for (const QLabel* label : box->findChildren<QLabel*>())
        texts << label->objectName() + QLatin1Char('=') + label->text();
    return texts;
}

}  // namespace

// The about box, the joke box and the interval-warning box.
class TestBoxes : public QObject {
    Q_OBJECT

    std::unique_ptr<TInfoDlg> m_info;
    std::unique_ptr<TMsgForm> m_msg;
    std::unique_ptr<TIntDlg> m_warning;

    // Takes the object names the tables use. The pointer stays owned by its member and is valid
    // until cleanup(); an unknown name ends the run.
    QDialog* box(const QString& name) const
    {
        if (name == QLatin1String("InfoDlg"))
            return m_info.get();
        if (name == QLatin1String("MsgForm"))
            return m_msg.get();
        if (name == QLatin1String("IntDlg"))
            return m_warning.get();
        qFatal("no box %s", qPrintable(name));
    }

    // The box as the program shows it: the warning box is filled for a warning first.
    QDialog* boxToShow(const QString& name)
    {
        if (name == QLatin1String("IntDlg")) {
            const QString remaining = QStringLiteral("00:30:00");
            // The lines come from the same functions as in lettersFitTheirControls_data(), here
            // with half an hour left. Without this call both labels of the warning box would be
            // empty.
            m_warning->fill(quarteredPicture(), WarningFirstLine(QStringLiteral("電話"), remaining),
                            WarningSecondLine(remaining), QString());
        }
        return box(name);
    }

    template <typename T = QWidget>
    static T* control(QWidget* owner, const QString& name)
    {
        // A box can be asked for by its own name, which findChild() would miss because it looks
        // only at descendants. When the name fits but the type does not, the search still goes on
        // to the children.
        if (name == owner->objectName())
            if (auto* self = qobject_cast<T*>(owner))
                return self;
        T* found = owner->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

    // Shows `shown` modally and runs `whileOpen` on it once it is up;
    // tells whether that ended the showing.
    bool execWith(QDialog* shown, const std::function<void(QWidget*)>& whileOpen)
    {
        bool stillOpen = true;
        bool reached = false;
        // exec() blocks until the box closes, so the action is queued beforehand and runs once
        // exec() has started its event loop. The locals captured by reference stay alive
        // meanwhile, because exec() keeps this function on the stack.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // If another widget is modal, or none, the action is skipped and reached stays false,
            // which makes the result false.
            if (modal == shown) {
                reached = true;
                whileOpen(modal);
                // Noted before the reject() below, so a box that only the fallback closed still
                // counts as not ended by the action.
                stillOpen = shown->isVisible();
            }
            if (shown->isVisible())
                shown->reject();  // so a failure cannot hang the run
        });
        shown->exec();
        // True only if the box came up and the action itself closed it.
        return reached && !stillOpen;
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the boxes are constructed with the dark palette
    // already in force.
    void initTestCase()
    {
        // The boxes must keep their own colours on a dark desktop.
        QApplication::setPalette(darkPalette());
    }

    // Sharing boxes between rows would not do: some tests leave theirs altered, with a label
    // cleared, a warning filled in or a window moved.
    void init()
    {
        m_info = std::make_unique<TInfoDlg>();
        m_msg = std::make_unique<TMsgForm>();
        m_warning = std::make_unique<TIntDlg>();
    }

    void cleanup()
    {
        m_info.reset();
        m_msg.reset();
        m_warning.reset();
    }

    void boxesAreFixedAndNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("onTop");

        // QTest turns these plain literals into QString values, reading them as UTF-8, so the
        // file's encoding matters for the Japanese titles. The values must follow the order of the
        // columns above.
        QTest::newRow("about") << "InfoDlg" << "Tapbellについて" << QSize(387, 199) << false;
        QTest::newRow("joke") << "MsgForm" << "Tapbell" << QSize(454, 84) << true;
        QTest::newRow("warning") << "IntDlg" << "Tapbell" << QSize(609, 127) << false;
    }

    void boxesAreFixedAndNamed()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(bool, onTop);

        QDialog* shown = box(name);
        QCOMPARE(shown->objectName(), name);
        QCOMPARE(shown->windowTitle(), title);
        QCOMPARE(shown->size(), size);
        // A minimum and a maximum both equal to the size are what keep the user from resizing the
        // box.
        QCOMPARE(shown->minimumSize(), size);
        QCOMPARE(shown->maximumSize(), size);
        // The masked flags are turned into a bool because QCOMPARE needs the same type on both
        // sides.
        QCOMPARE(bool(shown->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        QVERIFY(shown->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(shown->isModal());
        QVERIFY(!shown->windowIcon().isNull());
    }

    void controlsSitWhereDrawn_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("accessibleName");

        // Each rectangle is relative to the parent named before it, not to the box, so a control
        // that moves to another parent needs new numbers even if it looks unmoved.
        QTest::newRow("Image1") << "InfoDlg" << "Image1" << "InfoDlg" << QRect(16, 4, 33, 35) << "Tapbellのマーク";
        QTest::newRow("Label10") << "InfoDlg" << "Label10" << "InfoDlg" << QRect(48, 10, 169, 21) << "Tapbell";
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << "InfoDlg" << QRect(224, 16, 125, 18) << "Version 1.31";
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << "InfoDlg" << QRect(96, 74, 277, 17)
                                << "A free alarm timer you set with buttons alone";
        QTest::newRow("GroupBox1") << "InfoDlg" << "GroupBox1" << "InfoDlg" << QRect(8, 106, 369, 55) << " MESSAGE ";
        // In the box's own coordinates the message sits at (26, 124): its (18, 18) added to the
        // group box's (8, 106).
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << "GroupBox1" << QRect(18, 18, 345, 29)
                                      << Greeting;
        QTest::newRow("about OkButton") << "InfoDlg" << "OkButton" << "InfoDlg" << QRect(140, 170, 105, 21) << "OK";
        QTest::newRow("joke Label1") << "MsgForm" << "Label1" << "MsgForm" << QRect(20, 14, 417, 29)
                                     << "だから何も起きないんだってば（笑）";
        QTest::newRow("joke OkButton") << "MsgForm" << "OkButton" << "MsgForm" << QRect(172, 56, 105, 21) << "OK";
        QTest::newRow("warning Panel1") << "IntDlg" << "Panel1" << "IntDlg" << QRect(16, 8, 107, 107) << "用件";
        // The picture leaves a margin of 4 on every side of its panel: 4 + 99 + 4 makes the
        // panel's 107.
        QTest::newRow("warning DoImage") << "IntDlg" << "DoImage" << "Panel1" << QRect(4, 4, 99, 99) << "用件の絵";
        QTest::newRow("warning MsgPanel") << "IntDlg" << "MsgPanel" << "IntDlg" << QRect(144, 12, 445, 79)
                                          << "お知らせ";
        // The accessible names of both lines are empty because this test takes the box unfilled,
        // and a label without a name of its own is announced by its text.
        QTest::newRow("warning Label1") << "IntDlg" << "Label1" << "MsgPanel" << QRect(8, 10, 425, 33) << "";
        QTest::newRow("warning Label2") << "IntDlg" << "Label2" << "MsgPanel" << QRect(8, 44, 425, 27) << "";
        QTest::newRow("warning OkButton") << "IntDlg" << "OkButton" << "IntDlg" << QRect(296, 100, 129, 23)
                                          << "は～い";
    }

    void controlsSitWhereDrawn()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, accessibleName);

        QWidget* widget = control(box(boxName), name);
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A widget without an accessible interface yields null; stopping here keeps the next line
        // from using it.
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    }

    void textsKeepTheirLooks_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QColor>("textColor");
        QTest::addColumn<int>("alignment");     // 0: not a label
        QTest::addColumn<QColor>("background");  // invalid: the box's own light face

        // Alignments are kept as int, the type of their column, and the label's own value is
        // converted the same way before the comparison.
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int topLeft = Qt::AlignLeft | Qt::AlignTop;
        const int centre = Qt::AlignCenter;
        const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");
        // Where the box and the control have the same name, the row checks the box itself, through
        // the first branch of control().
        QTest::newRow("about box") << "InfoDlg" << "InfoDlg" << "Arial" << 13 << false << false << Black << 0
                                   << QColor();
        QTest::newRow("Label10") << "InfoDlg" << "Label10" << "Arial" << 21 << true << true << Red << centre
                                 << QColor();
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << "Arial" << 13 << true << true << Navy << left << QColor();
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << "Arial" << 13 << false << false << Black
                                << int(Qt::AlignRight | Qt::AlignVCenter) << QColor();
        QTest::newRow("GroupBox1") << "InfoDlg" << "GroupBox1" << "Arial" << 13 << false << false << Black << 0
                                   << QColor();
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << "ＭＳ ゴシック" << 13 << false << false
                                      << Black << topLeft << QColor();
        QTest::newRow("about OkButton") << "InfoDlg" << "OkButton" << pGothic << 13 << false << false << Black << 0
                                        << QColor();
        QTest::newRow("joke box") << "MsgForm" << "MsgForm" << pGothic << 12 << false << false << Black << 0
                                  << QColor();
        QTest::newRow("joke Label1") << "MsgForm" << "Label1" << pGothic << 24 << true << true << Navy << centre
                                     << QColor();
        QTest::newRow("joke OkButton") << "MsgForm" << "OkButton" << pGothic << 13 << false << false << Black << 0
                                       << QColor();
        QTest::newRow("warning box") << "IntDlg" << "IntDlg" << pGothic << 24 << true << false << Black << 0
                                     << QColor();
        // A row with a valid background colour also demands that the widget fills that background
        // itself.
        QTest::newRow("warning MsgPanel") << "IntDlg" << "MsgPanel" << pGothic << 27 << true << false << Yellow << 0
                                          << Grey;
        QTest::newRow("warning Label1") << "IntDlg" << "Label1" << pGothic << 27 << true << false << Yellow << centre
                                        << Grey;
        QTest::newRow("warning Label2") << "IntDlg" << "Label2" << pGothic << 21 << true << false << Aqua << centre
                                        << Grey;
        QTest::newRow("warning OkButton") << "IntDlg" << "OkButton" << pGothic << 12 << true << false << Black << 0
                                          << QColor();
    }

    void textsKeepTheirLooks()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, name);
        QFETCH(QString, face);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QColor, textColor);
        QFETCH(int, alignment);
        QFETCH(QColor, background);

        QWidget* widget = control(box(boxName), name);
        const QFont font = widget->font();
        // The Windows face must come first in the font's list and the free one somewhere in the
        // same list, so a system lacking the first can fall back to the second.
        QCOMPARE(drawnFace(font), face);
        QVERIFY2(font.families().contains(standIn(face)), qPrintable(font.families().join(',')));
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        // Whatever stands in for the face here draws the same style.
        const QFontInfo used(font);
        QCOMPARE(used.bold(), bold);
        QCOMPARE(used.italic(), italic);

        const QPalette palette = widget->palette();
        // A push button draws its text with ButtonText, the other widgets in the table with
        // WindowText; asking for the wrong role would check a colour that is never seen.
        const QPalette::ColorRole textRole =
            qobject_cast<QPushButton*>(widget) ? QPalette::ButtonText : QPalette::WindowText;
        // Both groups are checked so that the colours stay the same when the box loses the focus
        // to another window.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(palette.color(group, textRole), textColor);
            if (background.isValid()) {
                // Without this property a plain child widget may carry the right colour in its
                // palette and still not paint it.
                QVERIFY(widget->autoFillBackground());
                QCOMPARE(palette.color(group, QPalette::Window), background);
            } else {
                // A light face under the dark texts, though the desktop is dark.
                QCOMPARE(palette.color(group, QPalette::Window), LightFace);
            }
            // Only a light shade is asked for, not an exact one. Lightness runs from 0 to 255; the
            // dark desktop's 0x30 in each channel gives 48 and would fail.
            QVERIFY(palette.color(group, QPalette::Button).lightness() > 200);
        }

        // Only labels have an alignment to compare; for other widgets the 0 in the row is not
        // looked at.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(int(label->alignment()), alignment);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // The desktop's palette may change while the program runs; the boxes keep theirs.
    void facesStayLightWhenTheDesktopChanges_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::newRow("about") << "InfoDlg";
        QTest::newRow("joke") << "MsgForm";
        QTest::newRow("warning") << "IntDlg";
    }

    void facesStayLightWhenTheDesktopChanges()
    {
        QFETCH(QString, boxName);
        QApplication::setPalette(QPalette(Qt::black));
        // The palette is copied and the application's one restored before anything is compared. A
        // failing QCOMPARE returns at once, and would otherwise leave the black palette to the
        // tests that follow.
        const QPalette palette = box(boxName)->palette();
        QApplication::setPalette(darkPalette());
        QCOMPARE(palette.color(QPalette::Window), LightFace);
        QCOMPARE(palette.color(QPalette::WindowText), Black);
        QCOMPARE(palette.color(QPalette::Active, QPalette::ButtonText), Black);
    }

    // Each text line has a fixed size, so the letters must fit it with the
    // faces that stand in for the Windows ones here: drawn in their control,
    // they must show as much as drawn with room to spare. The warning box's
    // lines are set for each warning: the longest ones it is given are tried.
    void lettersFitTheirControls_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("text");  // null: as the form has it

        const QString hourLeft = QStringLiteral("01:00:00");
        QTest::newRow("Label10") << "InfoDlg" << "Label10" << 1 << QString();
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << 1 << QString();
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << 1 << QString();
        // The only text meant to take two lines; word wrap must be on for it and off for the
        // one-line rows.
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << 2 << QString();
        QTest::newRow("joke Label1") << "MsgForm" << "Label1" << 1 << QString();
        QTest::newRow("warning Label1") << "IntDlg" << "Label1" << 1
                                        << WarningFirstLine(QStringLiteral("電話"), hourLeft);
        QTest::newRow("warning Label2") << "IntDlg" << "Label2" << 1 << WarningSecondLine(hourLeft);
    }

    void lettersFitTheirControls()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(QString, text);

        auto* label = control<QLabel>(box(boxName), name);
        // A null text leaves what the form has set. The check after it makes sure there is
        // something to draw, whichever of the two it was.
        if (!text.isNull())
            label->setText(text);
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->wordWrap(), lines > 1);

        // The reference copy has the same text, font, alignment and wrapping, but 100 pixels more
        // height and, unless it wraps, 100 more width, so nothing is cut off.
        QLabel roomy(label->text());
        roomy.setFont(label->font());
        // The copy has no parent, so a colour the label merely inherited would be looked up in the
        // dark application palette instead. Setting the role to the value it already has marks it
        // as explicit.
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Window));  // its own now, not inherited
        roomy.setPalette(palette);
        roomy.setAlignment(label->alignment());
        roomy.setWordWrap(label->wordWrap());
        // A wrapped text keeps its width, so it breaks where it does in the box.
        roomy.resize(label->wordWrap() ? label->width() : label->width() + 100, label->height() + 100);

        const QRect drawn = inkOf(label);
        // Also used below to count lines. For a 13-pixel font the limit is 2 * 13 - 4 = 22: one
        // line of letters stays under it, two lines go over it.
        const QRect free = inkOf(&roomy);
        // Two blank images would agree with each other and pass, so the reference must show some
        // ink.
        QVERIFY(!free.isEmpty());
        // One pixel of difference is allowed. Letters that are cut off make the first rectangle
        // smaller: a text 440 wide in a label of 425 shows at most 425, and the missing 15 fail
        // the test.
        QVERIFY2(qAbs(drawn.width() - free.width()) <= 1 && qAbs(drawn.height() - free.height()) <= 1,
                 qPrintable(QStringLiteral("shows %1x%2 of %3x%4")
                                .arg(drawn.width()).arg(drawn.height())
                                .arg(free.width()).arg(free.height())));
        // As many lines as meant: letters on two lines stand well over one letter tall.
        QCOMPARE(free.height() > 2 * QFontInfo(label->font()).pixelSize() - 4, lines > 1);
    }

    void messageFrameKeepsClearOfTheMessage()
    {
        auto* group = control<QGroupBox>(m_info.get(), QStringLiteral("GroupBox1"));
        auto* message = control<QLabel>(m_info.get(), QStringLiteral("MessageLabel"));
        // The letters would count as ink, so they are removed before the area is examined. The
        // label's geometry is in the group box's coordinates, so it cuts the right piece out of
        // the group's image as it stands.
        message->clear();
        // With no message, nothing but the face shows where it goes: the
        // frame's lines run round it, its caption sits above.
        const QImage drawn = group->grab().toImage().copy(message->geometry());
        // A null rectangle means that every pixel in the message's area has the light face colour.
        QCOMPARE(inkOf(drawn), QRect());
        // and the frame is there at all, round the message and crossed by the caption.
        const QRect frame = inkOf(group->grab().toImage());
        // The ink's bounding rectangle has to enclose the message's place. If no frame were drawn,
        // the caption above would be the only ink and could not reach round it.
        QVERIFY(frame.contains(message->geometry()));
        // Ink must begin somewhere in rows 0 to 8, well above the message, which starts at row 18.
        QVERIFY2(frame.top() < 9, qPrintable(QString::number(frame.top())));
    }

    void aboutBoxShowsTheMark()
    {
        // Both images are brought to RGB32, so that a difference in pixel format cannot spoil the
        // comparison. A picture that fails to load is null and is caught by the size check.
        const QImage mark = QImage(QStringLiteral(":/pictures/icon.bmp")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(mark.size(), QSize(32, 32));
        // Drawn as it is, from the picture control's top-left corner.
        const QImage drawn = control(m_info.get(), QStringLiteral("Image1"))->grab().toImage();
        // The control is 33x35 and the picture 32x32, so only its part is cut out. A picture that
        // was stretched or centred would not match from (0, 0).
        QCOMPARE(drawn.copy(0, 0, 32, 32).convertToFormat(QImage::Format_RGB32), mark);
    }

    void greetingIsSetOnceAndKept()
    {
        auto* message = control<QLabel>(m_info.get(), QStringLiteral("MessageLabel"));
        QCOMPARE(message->text(), Greeting);
        QCOMPARE(control<QGroupBox>(m_info.get(), QStringLiteral("GroupBox1"))->title(), QStringLiteral(" MESSAGE "));

        // Several showings in a row, so that a text added to or replaced at each opening or
        // closing would be noticed.
        for (int showing = 0; showing < 3; ++showing) {
            QVERIFY(execWith(m_info.get(), [](QWidget* modal) { modal->close(); }));
            QCOMPARE(message->text(), Greeting);
        }
    }

    void warningPanelsHaveALoweredBevel()
    {
        for (const char* name : {"Panel1", "MsgPanel"}) {
            auto* panel = control<QFrame>(m_warning.get(), QLatin1String(name));
            QCOMPARE(panel->frameShape(), QFrame::Panel);
            QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        }
        auto* picture = control<QLabel>(m_warning.get(), QStringLiteral("DoImage"));
        QVERIFY(picture->hasScaledContents());
        // There is no picture until fill() brings one.
        QVERIFY(picture->pixmap().isNull());
        // Being the default button, OK answers Enter even when no button has the focus.
        QVERIFY(control<QPushButton>(m_warning.get(), QStringLiteral("OkButton"))->isDefault());
    }

    void warningFillShowsPictureAndLines()
    {
        auto* line1 = control<QLabel>(m_warning.get(), QStringLiteral("Label1"));
        auto* line2 = control<QLabel>(m_warning.get(), QStringLiteral("Label2"));
        // Empty beforehand, so the texts found later can only have come from fill().
        QCOMPARE(line1->text(), QString());
        QCOMPARE(line2->text(), QString());

        m_warning->fill(quarteredPicture(), QStringLiteral("<b>x</b>"), QStringLiteral("そろそろ時間だね．大丈夫？"),
                        QString());

        QCOMPARE(line1->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(line2->text(), QStringLiteral("そろそろ時間だね．大丈夫？"));
        // Markup from outside is shown as typed.
        QCOMPARE(line1->textFormat(), Qt::PlainText);
        QCOMPARE(line2->textFormat(), Qt::PlainText);
        // The accessible name follows the text that was filled in, while the description says
        // which of the two lines it is.
        QCOMPARE(QAccessible::queryAccessibleInterface(line1)->text(QAccessible::Name), QStringLiteral("<b>x</b>"));
        QCOMPARE(QAccessible::queryAccessibleInterface(line1)->text(QAccessible::Description),
                 QStringLiteral("残り時間"));
        QCOMPARE(QAccessible::queryAccessibleInterface(line2)->text(QAccessible::Description),
                 QStringLiteral("ひとこと"));

        // The 32-pixel picture is stretched over the whole 99x99 picture area.
        const QImage drawn = control(m_warning.get(), QStringLiteral("DoImage"))->grab().toImage();
        // The size in pixels equals the size of the control only when the display is not scaled.
        QCOMPARE(drawn.size(), QSize(99, 99));
        // The quarters meet near 49.5 after the stretch from 32 to 99. Points 2 pixels from the
        // edges lie far from there, where smooth scaling cannot have mixed two colours.
        QCOMPARE(drawn.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(96, 2), QColor(Qt::green));
        QCOMPARE(drawn.pixelColor(2, 96), QColor(Qt::blue));
        QCOMPARE(drawn.pixelColor(96, 96), QColor(Qt::white));
    }

    // Every box opens with its OK in the focus, for Enter, Space or a screen
    // reader. The about box's OK is still no stop of Tab, which leaves the
    // focus on it.
    void focusOnOpening_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<bool>("okIsATabStop");
        QTest::newRow("about") << "InfoDlg" << false;
        QTest::newRow("joke") << "MsgForm" << true;
        QTest::newRow("warning") << "IntDlg" << true;
    }

    void focusOnOpening()
    {
        QFETCH(QString, boxName);
        QFETCH(bool, okIsATabStop);
        QDialog* shown = boxToShow(boxName);
        auto* ok = control<QPushButton>(shown, QStringLiteral("OkButton"));
        // The policy is checked apart from the focus: a button that Tab does not stop at can still
        // be given the focus when its box opens.
        QCOMPARE(bool(ok->focusPolicy() & Qt::TabFocus), okIsATabStop);

        // These stay null if the box never becomes active, and the comparison after the showing
        // then fails.
        QWidget* atOpening = nullptr;
        QWidget* afterTabs = nullptr;
        QVERIFY(execWith(shown, [&](QWidget* modal) {
            // No widget has the focus until its window is active, so asking earlier would give
            // null.
            if (QTest::qWaitForWindowActive(modal)) {
                atOpening = QApplication::focusWidget();
                // Sent to the window and not to a chosen widget, so the key goes to whichever
                // widget holds the focus.
                QTest::keyClick(modal->windowHandle(), Qt::Key_Tab);
                QTest::keyClick(modal->windowHandle(), Qt::Key_Tab);
                afterTabs = QApplication::focusWidget();
            }
            modal->close();
        }));
        QCOMPARE(atOpening, ok);
        // Where OK is a stop of Tab, the place the focus moves to is not checked.
        if (!okIsATabStop)
            QCOMPARE(afterTabs, ok);
    }

    void modalShowingEnds_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("how");

        // Three boxes times four ways to close them make twelve rows, with names such as "IntDlg
        // escape".
        for (const char* name : {"InfoDlg", "MsgForm", "IntDlg"}) {
            for (const char* how : {"click", "enter", "escape", "close"})
                QTest::addRow("%s %s", name, how) << name << how;
        }
    }

    void modalShowingEnds()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, how);
        QDialog* shown = boxToShow(boxName);
        auto* ok = control<QPushButton>(shown, QStringLiteral("OkButton"));
        // Taken after boxToShow() has filled the warning box; earlier, the filling itself would
        // look like a change.
        const QStringList texts = textsOf(shown);

        const bool ended = execWith(shown, [&](QWidget* modal) {
            // A failure here returns only from the lambda. execWith() then finds the box still
            // open, rejects it and returns false, so the check on ended fails as well.
            QVERIFY(QTest::qWaitForWindowActive(modal));
            // The click goes straight to OK, but the two keys go to the window, so they also show
            // that the box passes them on properly. Any other value closes the box as its title
            // bar would.
            if (how == QLatin1String("click"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
            else
                modal->close();
        });

        QVERIFY2(ended, "the box was still open after the action");
        QVERIFY(!shown->isVisible());
        // Closing changes nothing the box shows.
        QCOMPARE(textsOf(shown), texts);
    }

    void boxesAreCentredOnTheirScreenEachTime()
    {
        // Another window with the focus: a bare dialog would centre itself on that.
        QWidget other;
        other.setGeometry(0, 0, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        // The casts are needed because a braced list must have a single element type, and the
        // three boxes are of different classes.
        for (QDialog* shown : {static_cast<QDialog*>(m_info.get()), static_cast<QDialog*>(m_msg.get()),
                               static_cast<QDialog*>(m_warning.get())}) {
            // The area without taskbars and the like; the centre of the whole screen could differ
            // from it.
            const QRect screen = shown->screen()->availableGeometry();
            for (int showing = 0; showing < 2; ++showing) {
                shown->show();
                QVERIFY(QTest::qWaitForWindowExposed(shown));
                // The frame includes the title bar, so it is the window as the user sees it that
                // must be centred. QRect::center() rounds to whole pixels (widths 100 and 101 from
                // 0 give 49 and 50), hence the tolerance of one.
                const QPoint offCentre = shown->frameGeometry().center() - screen.center();
                QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                         qPrintable(QStringLiteral("%1 off by %2,%3")
                                        .arg(shown->objectName()).arg(offCentre.x()).arg(offCentre.y())));
                shown->hide();
                // Moved to the corner while hidden, so a box that centred itself only at its first
                // showing would come up there the second time and fail.
                shown->move(screen.topLeft());
            }
        }
    }
};

// The ready-made main suffices here, since the boxes are constructed without being handed an
// application object.
QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
