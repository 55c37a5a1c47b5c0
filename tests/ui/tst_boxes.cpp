#include "InfoDialog.h"
#include "MsgForm.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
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

const QString Greeting = QStringLiteral("小さなプログラムをつくってみました．あなたのデスクトップのお友達になれるかな？");

QPalette darkPalette()
{
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

// The face a font names first: what the form was drawn with.
QString drawnFace(const QFont& font)
{
    return font.families().value(0);
}

// Where anything but the face colour shows.
QRect inkOf(const QImage& image)
{
    const QColor face(0xF0, 0xF0, 0xF0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != face)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QRect inkOf(QWidget* widget)
{
    return inkOf(widget->grab().toImage());
}

}  // namespace

class TestBoxes : public QObject {
    Q_OBJECT

    std::unique_ptr<TInfoDlg> m_info;
    std::unique_ptr<TMsgForm> m_msg;

    QDialog* box(const QString& name) const
    {
        if (name == QLatin1String("InfoDlg"))
            return m_info.get();
        if (name == QLatin1String("MsgForm"))
            return m_msg.get();
        qFatal("no box %s", qPrintable(name));
    }

    template <typename T = QWidget>
    static T* control(QWidget* owner, const QString& name)
    {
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
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == shown) {
                reached = true;
                whileOpen(modal);
                stillOpen = shown->isVisible();
            }
            if (shown->isVisible())
                shown->reject();  // so a failure cannot hang the run
        });
        shown->exec();
        return reached && !stillOpen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The boxes must keep their own colours on a dark desktop.
        QApplication::setPalette(darkPalette());
    }

    void init()
    {
        m_info = std::make_unique<TInfoDlg>();
        m_msg = std::make_unique<TMsgForm>();
    }

    void cleanup()
    {
        m_info.reset();
        m_msg.reset();
    }

    void boxesAreFixedAndNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("onTop");

        QTest::newRow("about") << "InfoDlg" << "Tapbellについて" << QSize(387, 199) << false;
        QTest::newRow("joke") << "MsgForm" << "Tapbell" << QSize(454, 84) << true;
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
        QCOMPARE(shown->minimumSize(), size);
        QCOMPARE(shown->maximumSize(), size);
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

        QTest::newRow("Image1") << "InfoDlg" << "Image1" << "InfoDlg" << QRect(16, 4, 33, 35) << "Tapbellのマーク";
        QTest::newRow("Label10") << "InfoDlg" << "Label10" << "InfoDlg" << QRect(48, 10, 169, 21) << "Tapbell";
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << "InfoDlg" << QRect(224, 16, 125, 18) << "Version 1.31";
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << "InfoDlg" << QRect(96, 74, 277, 17)
                                << "A free alarm timer you set with buttons alone";
        QTest::newRow("GroupBox1") << "InfoDlg" << "GroupBox1" << "InfoDlg" << QRect(8, 106, 369, 55) << " MESSAGE ";
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << "GroupBox1" << QRect(18, 18, 345, 29)
                                      << Greeting;
        QTest::newRow("about OkButton") << "InfoDlg" << "OkButton" << "InfoDlg" << QRect(140, 170, 105, 21) << "OK";
        QTest::newRow("Label1") << "MsgForm" << "Label1" << "MsgForm" << QRect(20, 14, 417, 29)
                                << "だから何も起きないんだってば（笑）";
        QTest::newRow("joke OkButton") << "MsgForm" << "OkButton" << "MsgForm" << QRect(172, 56, 105, 21) << "OK";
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
        QTest::addColumn<int>("alignment");  // 0: not a label

        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int topLeft = Qt::AlignLeft | Qt::AlignTop;
        QTest::newRow("about box") << "InfoDlg" << "InfoDlg" << "Arial" << 13 << false << false << Black << 0;
        QTest::newRow("Label10") << "InfoDlg" << "Label10" << "Arial" << 21 << true << true << Red
                                 << int(Qt::AlignCenter);
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << "Arial" << 13 << true << true << Navy << left;
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << "Arial" << 13 << false << false << Black
                                << int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("GroupBox1") << "InfoDlg" << "GroupBox1" << "Arial" << 13 << false << false << Black << 0;
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << "ＭＳ ゴシック" << 13 << false << false
                                      << Black << topLeft;
        QTest::newRow("about OkButton") << "InfoDlg" << "OkButton" << "ＭＳ Ｐゴシック" << 13 << false << false
                                        << Black << 0;
        QTest::newRow("joke box") << "MsgForm" << "MsgForm" << "ＭＳ Ｐゴシック" << 12 << false << false << Black
                                  << 0;
        QTest::newRow("Label1") << "MsgForm" << "Label1" << "ＭＳ Ｐゴシック" << 24 << true << true << Navy
                                << int(Qt::AlignCenter);
        QTest::newRow("joke OkButton") << "MsgForm" << "OkButton" << "ＭＳ Ｐゴシック" << 13 << false << false
                                       << Black << 0;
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

        QWidget* widget = control(box(boxName), name);
        const QFont font = widget->font();
        QCOMPARE(drawnFace(font), face);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        // Whatever stands in for the face here draws the same style.
        const QFontInfo used(font);
        QCOMPARE(used.bold(), bold);
        QCOMPARE(used.italic(), italic);

        const QPalette palette = widget->palette();
        const QPalette::ColorRole textRole =
            qobject_cast<QPushButton*>(widget) ? QPalette::ButtonText : QPalette::WindowText;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(palette.color(group, textRole), textColor);
            // A light face under the dark texts, though the desktop is dark.
            QCOMPARE(palette.color(group, QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
            QVERIFY(palette.color(group, QPalette::Button).lightness() > 200);
        }

        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(int(label->alignment()), alignment);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // Each text line has a fixed size, so the letters must fit it with the
    // faces that stand in for the Windows ones here: drawn in their control,
    // they must show as much as drawn with room to spare.
    void lettersFitTheirControls_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");

        QTest::newRow("Label10") << "InfoDlg" << "Label10" << 1;
        QTest::newRow("Label2") << "InfoDlg" << "Label2" << 1;
        QTest::newRow("Label6") << "InfoDlg" << "Label6" << 1;
        QTest::newRow("MessageLabel") << "InfoDlg" << "MessageLabel" << 2;
        QTest::newRow("Label1") << "MsgForm" << "Label1" << 1;
    }

    void lettersFitTheirControls()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, name);
        QFETCH(int, lines);

        auto* label = control<QLabel>(box(boxName), name);
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->wordWrap(), lines > 1);

        QLabel roomy(label->text());
        roomy.setFont(label->font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Window));  // its own now, not inherited
        roomy.setPalette(palette);
        roomy.setAlignment(label->alignment());
        roomy.setWordWrap(label->wordWrap());
        // A wrapped text keeps its width, so it breaks where it does in the box.
        roomy.resize(label->wordWrap() ? label->width() : label->width() + 100, label->height() + 100);

        const QRect drawn = inkOf(label);
        const QRect free = inkOf(&roomy);
        QVERIFY(!free.isEmpty());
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
        message->clear();
        // With no message, nothing but the face shows where it goes: the
        // frame's lines run round it, its caption sits above.
        const QImage drawn = group->grab().toImage().copy(message->geometry());
        QCOMPARE(inkOf(drawn), QRect());
        // and the frame is there at all, round the message and crossed by the caption.
        const QRect frame = inkOf(group->grab().toImage());
        QVERIFY(frame.contains(message->geometry()));
        QVERIFY2(frame.top() < 9, qPrintable(QString::number(frame.top())));
    }

    void aboutBoxShowsTheMark()
    {
        const QImage mark = QImage(QStringLiteral(":/pictures/icon.bmp")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(mark.size(), QSize(32, 32));
        // Drawn as it is, from the picture control's top-left corner.
        const QImage drawn = control(m_info.get(), QStringLiteral("Image1"))->grab().toImage();
        QCOMPARE(drawn.copy(0, 0, 32, 32).convertToFormat(QImage::Format_RGB32), mark);
    }

    void greetingIsSetOnceAndKept()
    {
        auto* message = control<QLabel>(m_info.get(), QStringLiteral("MessageLabel"));
        QCOMPARE(message->text(), Greeting);
        QCOMPARE(control<QGroupBox>(m_info.get(), QStringLiteral("GroupBox1"))->title(), QStringLiteral(" MESSAGE "));

        for (int showing = 0; showing < 3; ++showing) {
            QVERIFY(execWith(m_info.get(), [](QWidget* modal) { modal->close(); }));
            QCOMPARE(message->text(), Greeting);
        }
    }

    void focusOnOpening()
    {
        auto* infoOk = control<QPushButton>(m_info.get(), QStringLiteral("OkButton"));
        auto* msgOk = control<QPushButton>(m_msg.get(), QStringLiteral("OkButton"));
        QVERIFY(!(infoOk->focusPolicy() & Qt::TabFocus));
        QVERIFY(msgOk->focusPolicy() & Qt::TabFocus);

        QWidget* infoFocus = infoOk;
        QVERIFY(execWith(m_info.get(), [&](QWidget* modal) {
            if (!QTest::qWaitForWindowActive(modal))
                return;
            QTest::keyClick(modal->windowHandle(), Qt::Key_Tab);
            QTest::keyClick(modal->windowHandle(), Qt::Key_Tab);
            infoFocus = QApplication::focusWidget();
            modal->close();
        }));
        QVERIFY2(infoFocus != infoOk, "Tab reached the about box's OK button");

        QWidget* msgFocus = nullptr;
        QVERIFY(execWith(m_msg.get(), [&](QWidget* modal) {
            if (QTest::qWaitForWindowActive(modal))
                msgFocus = QApplication::focusWidget();
            modal->close();
        }));
        QCOMPARE(msgFocus, msgOk);
    }

    void modalShowingEnds_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("how");

        for (const char* name : {"InfoDlg", "MsgForm"}) {
            for (const char* how : {"click", "enter", "escape", "close"})
                QTest::addRow("%s %s", name, how) << name << how;
        }
    }

    void modalShowingEnds()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, how);
        QDialog* shown = box(boxName);
        auto* ok = control<QPushButton>(shown, QStringLiteral("OkButton"));

        const bool ended = execWith(shown, [&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowActive(modal));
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
    }

    void boxesAreCentredOnTheirScreenEachTime()
    {
        // Another window with the focus: a bare dialog would centre itself on that.
        QWidget other;
        other.setGeometry(0, 0, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        for (QDialog* shown : {static_cast<QDialog*>(m_info.get()), static_cast<QDialog*>(m_msg.get())}) {
            const QRect screen = shown->screen()->availableGeometry();
            for (int showing = 0; showing < 2; ++showing) {
                shown->show();
                QVERIFY(QTest::qWaitForWindowExposed(shown));
                const QPoint offCentre = shown->frameGeometry().center() - screen.center();
                QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                         qPrintable(QStringLiteral("%1 off by %2,%3")
                                        .arg(shown->objectName()).arg(offCentre.x()).arg(offCentre.y())));
                shown->hide();
                shown->move(screen.topLeft());
            }
        }
    }
};

QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
