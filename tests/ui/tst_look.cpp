#include "../support/MainFormFixture.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <cmath>

// The main window as the desktop shows it: its own light look under a dark
// theme, texts that fit their controls, and the keyboard kept away from
// controls that the banner covers.
class TestLook : public MainFormFixture {
    Q_OBJECT

    static double luminance(const QColor& color)
    {
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    }

    static double contrast(const QColor& a, const QColor& b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    }

    // Whether any pixel of the widget's last column differs from its top-right
    // corner, which is background: the text runs into the edge and is cut.
    static bool inkAtTheRightEdge(QWidget* widget)
    {
        const QImage image = widget->grab().toImage();
        const int x = image.width() - 1;
        const QRgb background = image.pixel(x, 0);
        for (int y = 1; y < image.height() - 1; ++y) {
            if (image.pixel(x, y) != background)
                return true;
        }
        return false;
    }

    QPalette m_desktopPalette;
    static inline const QColor DesktopHighlight{0xFF, 0x80, 0x00};

private Q_SLOTS:
    void initTestCase()
    {
        m_desktopPalette = QApplication::palette();
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Highlight, DesktopHighlight);
        QApplication::setPalette(dark);
    }
    void cleanupTestCase() { QApplication::setPalette(m_desktopPalette); }
    void init() { resetFixture(); }
    void cleanup() { m_form.reset(); }

    // Every colour the window gives is shown on the face it was chosen for.
    void coloursReadOnADarkDesktop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("snoozed");
        // 3:1, the least for large text: the banner's red name has about 3.7 on its grey.
        QTest::addColumn<double>("least");
        for (const char* name : {"LabelD1", "LabelD8", "Label27", "Label28", "Label38", "Label29", "Label42",
                                 "NowTimePanel1", "BeepPanel", "SpeedButton8", "SpeedButtonM7", "Label31", "WaveEdit"})
            QTest::newRow(name) << QString::fromLatin1(name) << false << 3.0;
        // The planned time of the alarm panel, blue, then yellow once snoozed.
        QTest::newRow("TimePanel") << "TimePanel" << false << 4.5;
        QTest::newRow("TimePanel snoozed") << "TimePanel" << true << 4.5;
    }

    void coloursReadOnADarkDesktop()
    {
        QFETCH(QString, name);
        QFETCH(bool, snoozed);
        QFETCH(double, least);
        createShownForm();
        openSettingsStrip();
        click(QStringLiteral("SpeedButton8"));  // a picked number turns blue
        click(QStringLiteral("SpeedButtonM7"));
        if (name == QLatin1String("TimePanel")) {  // the alarm panel is made when an alarm is armed
            click(QStringLiteral("SpeedButtonD3"));
            click(QStringLiteral("StartButton"));
        }
        if (snoozed) {
            m_clock.advanceTo(QTime(7, 30));
            m_alarmTimer.tick();
            QVERIFY(control("AlarmPanel")->isVisibleTo(m_form.get()));
            lookAtIt();
            click(QStringLiteral("MoreButton"));
            QVERIFY(!control("MoreButton")->isEnabled());
        }
        QWidget* widget = control(name);
        const QPalette palette = widget->palette();
        const QColor text = palette.color(widget->foregroundRole());
        const QColor face = palette.color(widget->backgroundRole());
        // A label's face of its own is drawn only when it fills its background.
        if (qobject_cast<QLabel*>(widget) && face != m_form->palette().color(QPalette::Window))
            QVERIFY(widget->autoFillBackground());
        QVERIFY2(contrast(text, face) >= least, qPrintable(QStringLiteral("%1 on %2").arg(text.name(), face.name())));
        QVERIFY(luminance(m_form->palette().color(QPalette::Window)) > 0.8);
    }

    // Not even the desktop's highlight reaches the window, its file dialog or its question box.
    void noColourComesFromTheDesktop()
    {
        createShownForm("[TAPBELL]\nBEEPS=10\n");
        QCOMPARE_NE(m_form->palette().color(QPalette::Highlight), DesktopHighlight);
        QCOMPARE_NE(control("TimeProgressBar")->palette().color(QPalette::Highlight), DesktopHighlight);

        QColor dialogFace, boxFace;
        whenNextBoxOpens([&dialogFace](QDialog* dialog) { dialogFace = dialog->palette().color(QPalette::Window); dialog->reject(); });
        click(QStringLiteral("SetUpSpeedButton"));
        click(QStringLiteral("WaveSpeedButton"));
        m_alarm.setBeepCount(20);  // a change, so that closing the panel asks
        whenNextBoxOpens([&boxFace](QDialog* box) { boxFace = box->palette().color(QPalette::Window); box->reject(); });
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY(luminance(dialogFace) > 0.8);
        QVERIFY(luminance(boxFace) > 0.8);
    }

    void textsAreNotCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("banner name") << "Label29";
        QTest::newRow("radio 30") << "Int2RadioButton";
        QTest::newRow("radio 60") << "Int3RadioButton";
        QTest::newRow("WAVE in the sound list") << "SoundComboBox";
    }

    void textsAreNotCut()
    {
        QFETCH(QString, name);
        createShownForm("[TAPBELL]\nALARM=2\n");
        click(QStringLiteral("SetUpSpeedButton"));
        if (name == QLatin1String("Label29"))
            click(QStringLiteral("CansSpeedButton"));
        QWidget* widget = control(name);
        if (auto* list = qobject_cast<QComboBox*>(widget))
            widget = list->lineEdit();
        QVERIFY(!inkAtTheRightEdge(widget));
    }

    // The photograph's caption is read whole, inside the photograph's frame.
    void photoCaptionFits()
    {
        createShownForm();
        armAnAlarm();
        auto* caption = control<QLabel>("CaptionLabel");
        QVERIFY(!caption->text().isEmpty());
        const QRect room = caption->contentsRect();
        const QRect text = QFontMetrics(caption->font()).boundingRect(room, int(caption->alignment()) | Qt::TextWordWrap,
                                                                      caption->text());
        QVERIFY2(room.contains(text), qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(text.width()).arg(text.height())
                                                     .arg(room.width()).arg(room.height())));
        QVERIFY(control("FaceImage")->geometry().contains(caption->geometry()));
    }

    void alarmButtonsAreBoldThirteenPixels()
    {
        createShownForm();
        armAnAlarm();
        for (const char* name : {"OkButton", "MoreButton"}) {
            const QFont font = control(QLatin1String(name))->font();
            QVERIFY2(font.bold(), name);
            QCOMPARE(font.pixelSize(), 13);
        }
    }

    void captionsTakeNoFontOfTheirOwn()
    {
        createShownForm();
        for (const char* name : {"GroupBox2", "GroupBox3", "LabelD1", "LabelD8"}) {
            const QFont font = control(QLatin1String(name))->font();
            QVERIFY2(!font.bold(), name);
            QCOMPARE(font.pixelSize(), 12);
        }
        QVERIFY(control("GroupBox1")->font().bold());
        const QFont minute = control("SpeedButtonM1")->font();
        QVERIFY(minute.bold());
        QCOMPARE(minute.pixelSize(), 13);
    }

    // The window is drawn in the faces cut down to its own texts.
    void ownFacesDrawTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::newRow("activity caption") << "LabelD1" << "Tapbell PGothic";
        QTest::newRow("clock panel") << "NowTimePanel1" << "Tapbell Gothic";
        QTest::newRow("banner name") << "Label29" << "Tapbell PMincho";
    }
    void ownFacesDrawTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        createShownForm();
        QCOMPARE(QFontInfo(control(name)->font()).family(), family);
    }

    // A text the cut faces lack (a command-line message may hold any) is drawn
    // by the full face named after them, exactly as it would be without the cut.
    void otherTextsComeFromTheFullFace()
    {
        createShownForm();
        const auto draw = [](const QFont& font) {
            QImage image(64, 32, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("鬱蒼"));  // in none of our texts
            return image;
        };
        const QFont windowFont = control("LabelD1")->font();
        QFont fullFace = windowFont;
        fullFace.setFamilies({QStringLiteral("IPAPGothic")});
        const QImage drawn = draw(windowFont);
        QImage blank(drawn.size(), drawn.format());
        blank.fill(Qt::white);
        QVERIFY(drawn != blank);
        QCOMPARE(drawn, draw(fullFace));
    }

    // Keys go nowhere under the banner; uncovered, the controls work as before.
    void bannerKeepsTheKeyboardFromCoveredControls()
    {
        createShownForm("[TAPBELL]\nBEEPS=10\nTWAIT=3\n");
        // Made when first uncovered, the strip is covered again: its controls are there, out of reach.
        openSettingsStrip();
        click(QStringLiteral("CansSpeedButton"));  // nothing changed: closed without a question
        m_form->activateWindow();
        QTest::qWait(50);
        for (QWidget* covered : {control("BeepTrackBar"), control("WaitComboBox"), control("WaveEdit")}) {
            QVERIFY(!covered->isVisible());
            QVERIFY(!covered->hasFocus());
        }
        for (Qt::Key key : {Qt::Key_End, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Down, Qt::Key_End})
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_form.get(), key);
        QCOMPARE(state().BeepCount, 10);
        QCOMPARE(state().WaitMinutes, 3);

        click(QStringLiteral("SetUpSpeedButton"));
        auto* slider = control<QSlider>("BeepTrackBar");
        QVERIFY(slider->isVisible());
        QVERIFY(!control("InitPanel")->isVisible());
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(state().BeepCount, 55);

        SeenBox changed;
        answerNextBox(changed, QStringLiteral("いいえ(&N)"));
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY(changed.opened);
        QVERIFY(!slider->isVisible());
        QVERIFY(control("InitPanel")->isVisible());
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    application.setTitle(QStringLiteral("Tapbell"));
    TestLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_look.moc"
