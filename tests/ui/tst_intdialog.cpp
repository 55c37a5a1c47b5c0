/*
 * Checks the fixed-size message box TIntDlg: its layout, fonts and colours, the picture and two
 * lines set by fill(), the ways a modal showing ends, and its place on the screen. A new box is
 * made for each test and each data row, so texts or positions set by one cannot reach the next.
 * The application palette is shared, however: initTestCase() makes it dark for the whole run, and
 * a test that changes it has to put it back. Modal tests go through execWith(), which acts on the
 * box from inside its own event loop.
 */
#include "IntDialog.h"

#include <QAccessible>
#include <QApplication>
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
const QColor Grey(0x80, 0x80, 0x80);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Aqua(0x00, 0xFF, 0xFF);

// A picture whose four quarters differ, so a grab shows where it was drawn and how large.
QPixmap quarteredPicture()
{
    // A new QImage has undefined contents; the four 16x16 fills together cover all 32x32 pixels,
    // so none is left to chance.
    QImage image(32, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 16, 16, Qt::red);
    painter.fillRect(16, 0, 16, 16, Qt::green);
    painter.fillRect(0, 16, 16, 16, Qt::blue);
    painter.fillRect(16, 16, 16, 16, Qt::white);
    return QPixmap::fromImage(image);
}

QPalette darkPalette()
{
    // The constructor derives the other roles from this one dark colour. The white text set below
    // would show up in any box text that merely inherits the desktop palette, where the tests
    // expect black, yellow or aqua.
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

}  // namespace

class TestIntDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TIntDlg> m_box;

    // Finds a child of the box by object name and type. A missing one aborts the run through
    // qFatal, because QVERIFY cannot be used in a function that returns a value; callers may
    // therefore use the result without a null check.
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        T* found = m_box->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Shows the box modally and runs `whileOpen` on it once it is up;
    // tells whether that ended the showing.
    bool execWith(const std::function<void(QWidget*)>& whileOpen)
    {
        // Starts as true so that a box which never became the active modal widget counts as not
        // ended, since whileOpen is then not run at all.
        bool stillOpen = true;
        // Has to be queued before exec(), which blocks until the box closes; the zero timer then
        // fires inside the event loop that exec() runs.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == m_box.get()) {
                whileOpen(modal);
                // Recorded before the fallback reject() below, so a box closed only by that
                // fallback is still reported as open.
                stillOpen = m_box->isVisible();
            }
            if (m_box->isVisible())
                m_box->reject();  // so a failure cannot hang the run
        });
        m_box->exec();
        return !stillOpen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The box must keep its own colours on a dark desktop.
        QApplication::setPalette(darkPalette());
    }

    // QtTest calls init() and cleanup() around every data row as well, not just once per test
    // function.
    void init() { m_box = std::make_unique<TIntDlg>(); }
    void cleanup() { m_box.reset(); }

    void boxIsFixedAndNamed()
    {
        QCOMPARE(m_box->objectName(), QStringLiteral("IntDlg"));
        QCOMPARE(m_box->windowTitle(), QStringLiteral("Tapbell"));
        QCOMPARE(m_box->size(), QSize(609, 127));
        QCOMPARE(m_box->minimumSize(), QSize(609, 127));
        QCOMPARE(m_box->maximumSize(), QSize(609, 127));
        QVERIFY(!(m_box->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(m_box->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(m_box->isModal());
    }

    // Positions are relative to the parent named in the row: DoImage sits 4 pixels inside Panel1
    // on each side, 107 - 4 - 4 = 99. The two labels have no accessible name yet because they are
    // still empty; after fill() the name is the text shown.
    void controlsSitWhereDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("accessibleName");

        QTest::newRow("Panel1") << "Panel1" << "IntDlg" << QRect(16, 8, 107, 107) << "用件";
        QTest::newRow("DoImage") << "DoImage" << "Panel1" << QRect(4, 4, 99, 99) << "用件の絵";
        QTest::newRow("MsgPanel") << "MsgPanel" << "IntDlg" << QRect(144, 12, 445, 79) << "お知らせ";
        QTest::newRow("Label1") << "Label1" << "MsgPanel" << QRect(8, 10, 425, 33) << "";
        QTest::newRow("Label2") << "Label2" << "MsgPanel" << QRect(8, 44, 425, 27) << "";
        QTest::newRow("OkButton") << "OkButton" << "IntDlg" << QRect(296, 100, 129, 23) << "は～い";
    }

    void controlsSitWhereDrawn()
    {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, accessibleName);

        // The byte array from toLatin1() lives until the end of this full expression, so the
        // pointer is valid during the lookup. Keeping the pointer in a variable first would leave
        // it dangling.
        QWidget* widget = control(name.toLatin1().constData());
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    }

    void panelsHaveALoweredBevel()
    {
        for (const char* name : {"Panel1", "MsgPanel"}) {
            auto* panel = control<QFrame>(name);
            QCOMPARE(panel->frameShape(), QFrame::Panel);
            QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        }
        // Scaled contents are what stretch a small picture over the whole area, as
        // fillShowsPictureAndLines() measures.
        QVERIFY(control<QLabel>("DoImage")->hasScaledContents());
        QVERIFY(control<QLabel>("DoImage")->pixmap().isNull());
        QVERIFY(control<QPushButton>("OkButton")->isDefault());
    }

    void textsKeepTheirLooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixelSize");
        // The role differs by widget: labels and the box draw with WindowText, a button with
        // ButtonText. It travels as an int and is cast back for the comparison.
        QTest::addColumn<int>("textRole");
        QTest::addColumn<QColor>("textColor");
        QTest::addColumn<QColor>("background");  // invalid: the box's own face

        QTest::newRow("box") << "IntDlg" << 24 << int(QPalette::WindowText) << Black << QColor();
        QTest::newRow("MsgPanel") << "MsgPanel" << 27 << int(QPalette::WindowText) << Yellow << Grey;
        QTest::newRow("Label1") << "Label1" << 27 << int(QPalette::WindowText) << Yellow << Grey;
        QTest::newRow("Label2") << "Label2" << 21 << int(QPalette::WindowText) << Aqua << Grey;
        QTest::newRow("OkButton") << "OkButton" << 12 << int(QPalette::ButtonText) << Black << QColor();
    }

    void textsKeepTheirLooks()
    {
        QFETCH(QString, name);
        QFETCH(int, pixelSize);
        QFETCH(int, textRole);
        QFETCH(QColor, textColor);
        QFETCH(QColor, background);

        // findChild() searches only below the box, so asking control() for "IntDlg" itself would
        // abort the run.
        QWidget* widget = name == QLatin1String("IntDlg") ? m_box.get() : control(name.toLatin1().constData());
        const QFont font = widget->font();
        QCOMPARE(font.pixelSize(), pixelSize);
        QVERIFY(font.bold());
        // families() lists what was requested, not the font finally chosen, so this holds even
        // where the font is not installed.
        QVERIFY2(font.families().contains(QStringLiteral("IPAPGothic")), qPrintable(font.families().join(',')));

        const QPalette palette = widget->palette();
        // Both groups are checked so that the colours stay the same when the window loses the
        // focus.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(palette.color(group, QPalette::ColorRole(textRole)), textColor);
            if (background.isValid()) {
                QVERIFY(widget->autoFillBackground());
                QCOMPARE(palette.color(group, QPalette::Window), background);
            } else {
                // Light face under black text, though the desktop is dark.
                QVERIFY(palette.color(group, QPalette::Window).lightness() > 200);
                QVERIFY(palette.color(group, QPalette::Button).lightness() > 200);
            }
        }
    }

    void faceStaysLightWhenTheDesktopChanges()
    {
        // The palette is copied and the desktop restored before the first comparison, because a
        // failing QCOMPARE returns at once and would leave the black palette to later tests.
        QApplication::setPalette(QPalette(Qt::black));
        const QPalette palette = m_box->palette();
        QApplication::setPalette(darkPalette());
        QCOMPARE(palette.color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(palette.color(QPalette::WindowText), Black);
        QCOMPARE(palette.color(QPalette::Active, QPalette::ButtonText), Black);
    }

    void fillShowsPictureAndLines()
    {
        auto* line1 = control<QLabel>("Label1");
        auto* line2 = control<QLabel>("Label2");
        QCOMPARE(line1->text(), QString());
        QCOMPARE(line2->text(), QString());

        m_box->fill(quarteredPicture(), QStringLiteral("<b>x</b>"), QStringLiteral("そろそろ時間だね．大丈夫？"));

        QCOMPARE(line1->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(line2->text(), QStringLiteral("そろそろ時間だね．大丈夫？"));
        // Markup from outside is shown as typed.
        QCOMPARE(line1->textFormat(), Qt::PlainText);
        QCOMPARE(line2->textFormat(), Qt::PlainText);
        QCOMPARE(QAccessible::queryAccessibleInterface(line1)->text(QAccessible::Name), QStringLiteral("<b>x</b>"));
        QCOMPARE(QAccessible::queryAccessibleInterface(line1)->text(QAccessible::Description),
                 QStringLiteral("残り時間"));
        QCOMPARE(QAccessible::queryAccessibleInterface(line2)->text(QAccessible::Description),
                 QStringLiteral("ひとこと"));

        // The 32-pixel picture is stretched over the whole 99x99 picture area.
        const QImage drawn = control("DoImage")->grab().toImage();
        QCOMPARE(drawn.size(), QSize(99, 99));
        // The seam between the quarters falls at 16 * 99 / 32 = 49.5, so points 2 and 96 lie far
        // from any blending there. An unstretched picture would cover only the first 32 pixels and
        // miss three of the four points.
        QCOMPARE(drawn.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(96, 2), QColor(Qt::green));
        QCOMPARE(drawn.pixelColor(2, 96), QColor(Qt::blue));
        QCOMPARE(drawn.pixelColor(96, 96), QColor(Qt::white));
    }

    void modalShowingEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button clicked") << "click";
        QTest::newRow("Enter pressed") << "enter";
        QTest::newRow("close box") << "close";
    }

    void modalShowingEnds()
    {
        QFETCH(QString, how);
        m_box->fill(quarteredPicture(), QStringLiteral("a"), QStringLiteral("b"));
        auto* ok = control<QPushButton>("OkButton");

        bool okHadFocus = false;
        const bool ended = execWith([&](QWidget* modal) {
            // Read before the action, since closing the box moves the focus. The wait comes first
            // because focusWidget() means little until the window is active.
            okHadFocus = QTest::qWaitForWindowActive(modal) && QApplication::focusWidget() == ok;
            if (how == QLatin1String("click"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(modal, Qt::Key_Return);
            else
                modal->close();
        });

        QVERIFY(okHadFocus);
        // The visibility check below would pass even after the fallback in execWith(); only this
        // one shows that the action itself closed the box.
        QVERIFY2(ended, "the box was still open after the action");
        QVERIFY(!m_box->isVisible());
        // Closing changes nothing the box shows.
        QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("a"));
    }

    void boxIsCentredOnItsScreenEachTime()
    {
        // Another window with the focus: a bare dialog would centre itself on that.
        QWidget other;
        other.setGeometry(0, 0, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        // The available area leaves out space reserved by the desktop, such as a taskbar, so the
        // centre is measured within what remains.
        const QRect screen = m_box->screen()->availableGeometry();
        for (int showing = 0; showing < 2; ++showing) {
            m_box->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
            const QPoint offCentre = m_box->frameGeometry().center() - screen.center();
            // center() works in whole pixels, so rounding can put the two centres one pixel apart.
            QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                     qPrintable(QStringLiteral("off by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
            m_box->hide();
            // Moves the hidden box to the corner, so the second showing passes only if the box
            // centres itself again rather than reusing its old place.
            m_box->move(screen.topLeft());
        }
    }
};

QTEST_MAIN(TestIntDialog)
#include "tst_intdialog.moc"
