/*
 * Drives the main window from the outside: a test puts a settings file in place or leaves it out,
 * builds the form through the fixture, then compares the alarm state with what the controls show.
 * The order matters, because the settings are read while the form is being made, so the file must
 * be written and any expected message box announced before createForm(). Two parts of the window
 * are built late: the settings strip when it is first uncovered and the alarm panel when an alarm
 * is armed. Tests that look up controls there call openSettingsStrip() or armAnAlarm() first.
 */
#include "../support/MainFormFixture.h"
#include "../support/SoundFixtures.h"
#include "MediaPlayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <tuple>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots as tests; a slot whose name ends in _data only fills the table,
// and its namesake then runs once for each row.
class TestMainForm : public MainFormFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. No form is made here, since the tests differ in the
    // settings file that has to exist beforehand.
    void init() { resetFixture(); }
    // Runs even when a check has failed and left the test function early, so no form is carried
    // into the next test.
    void cleanup() { m_form.reset(); }

    void firstRunGreetsAndOpensTheSettings()
    {
        // The answer is arranged before createForm() because the greeting opens while the form is
        // being made; seen is already filled in when createForm() returns.
        SeenBox seen;
        answerNextBox(seen, QStringLiteral("OK"));
        createForm();

        // The greeting appears ahead of the main window, and making the form does not show it
        // either.
        QVERIFY(!seen.mainWindowVisible);
        QCOMPARE(seen.title, QStringLiteral("Tapbell"));
        QCOMPARE(seen.text, QStringLiteral("最初に「動作設定」をしてください．ＭＩＤＩやＷＡＶＥを使用する場合は"
                                           "ＭＩＤＩ／ＷＡＶＥファイルのパスも設定します．"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!m_form->isVisible());

        // InitPanel is the cover over the settings strip, so a hidden InitPanel means an open
        // strip. On a first run the strip lies open at once, without a click on the set-up button.
        QVERIFY(control("InitPanel")->isHidden());
        QVERIFY(!control("StartButton")->isEnabled());
        // A first run rings: the settings saved as they show give beeps.
        QCOMPARE(control<QComboBox>("SoundComboBox")->currentText(), QStringLiteral("BEEP"));
        QCOMPARE(state().SoundMode, 1);
        // A first run starts with 10 beeps. A settings file that merely lacks BEEPS gives 5
        // instead, as the "empty file" row further down shows.
        QCOMPARE(control<QSlider>("BeepTrackBar")->value(), 10);
        QCOMPARE(control<QLabel>("BeepPanel")->text(), QStringLiteral("10"));
        QCOMPARE(control<QComboBox>("WaitComboBox")->currentText(), QStringLiteral("3"));
        QCOMPARE(checkedIntervalButton(), 0);
        QVERIFY(control<QCheckBox>("DispCheckBox")->isChecked());
        QCOMPARE(control<QComboBox>("AlingComboBox")->currentText(), QStringLiteral("途中警告はしない"));

        // Nothing is picked at the start: hour, hour label, minute and activity hold the marker,
        // not an empty string.
        QCOMPARE(state().AlarmHour, UnsetMarker);
        QCOMPARE(state().AlarmHourLabel, UnsetMarker);
        QCOMPARE(state().AlarmMinute, UnsetMarker);
        QCOMPARE(state().AlarmActivity, UnsetMarker);
        QCOMPARE(state().BeepCount, 10);
        QCOMPARE(state().SettingsFileName, programDirectory() + QStringLiteral("Tapbell.Ini"));
        QVERIFY2(QDir(programDirectory()).isEmpty(), "the first run creates no settings file");

        // The photograph's caption is for configured runs only.
        QVERIFY(!m_form->findChild<QWidget*>(QStringLiteral("AlarmPanel")));
        // The caption label sits on the alarm panel, so it can be looked up only after arming; the
        // check that the panel does not exist yet has to come before this.
        armAnAlarm();
        QCOMPARE(control<QLabel>("CaptionLabel")->text(), QString());
    }

    // Something named like the settings file that cannot be read is said to
    // be so, once, naming the file and the reason, and never passes for the
    // defaults unsaid; then the start goes on as it would (a directory or a
    // pipe is no settings file: the first run). Nothing there is replaced, and
    // a pipe never holds up the start.
    void unreadableSettingsAreToldOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // True for what is no regular file at all, where the greeting follows the complaint; false
        // for a regular file that cannot be read, where the start goes on without the greeting.
        QTest::addColumn<bool>("firstRun");
        // The expected reason is asked of the C library at run time, so it agrees with whatever
        // language the system's messages are in.
        QTest::newRow("directory") << QStringLiteral("directory") << QString::fromLocal8Bit(std::strerror(EISDIR)) << true;
        QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("名前付きパイプ") << true;
        QTest::newRow("file without read permission") << QStringLiteral("no permission")
                                                      << QString::fromLocal8Bit(std::strerror(EACCES)) << false;
        // The message gives the exact size: 100 << 30 is 100 × 1073741824 = 107374182400 bytes.
        QTest::newRow("sparse file of 100 GB") << QStringLiteral("huge")
                                               << QStringLiteral("大きすぎます（107374182400 バイト") << false;
    }

    // Puts one kind of obstacle in the settings file's place, starts the form, and checks three
    // things: the boxes that came up, the state the start fell back to, and that the obstacle is
    // still there afterwards.
    void unreadableSettingsAreToldOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, firstRun);
        const QByteArray name = QFile::encodeName(settingsPath());
        // BEEPS=20 matches neither the 10 of a first run nor the 5 of a file without the key, so a
        // count of 20 later on would betray that the file had been read after all.
        const QByteArray contents = "[TAPBELL]\nALARM=1\nBEEPS=20\n";
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(settingsPath()));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        else
            writeSettings(contents);
        // Growing the file keeps the valid text at its front, so it is the size alone that stands
        // in the way of reading it.
        if (kind == QLatin1String("huge"))
            QVERIFY(QFile::resize(settingsPath(), 100LL << 30));  // sparse: no disk used
        // An alarm given on the command line shows how the start went on: the hour becomes "13"
        // when the file is merely unreadable, and stays unset on a first run.
        m_application.ProgramArguments = {QStringLiteral("1300C"), QStringLiteral("電話")};
        // A first run brings two boxes, the complaint and then the greeting; otherwise there is
        // the complaint only, and front() and back() below are the same box.
        std::vector<SeenBox> seen(firstRun ? 2 : 1);
        answerBoxesInTurn(seen);
        if (kind == QLatin1String("no permission")) {
            // A temporary directory is open to its owner alone. It is made readable and searchable
            // for others here, so that the other user is stopped by the file's own permissions and
            // not already by the directory's.
            QVERIFY(QFile::setPermissions(m_programDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                    | QFile::ReadGroup | QFile::ExeGroup
                                                                    | QFile::ReadOther | QFile::ExeOther));
            // No permission bits are left, which shuts out the owner too when the test does not
            // run as root.
            QVERIFY(QFile::setPermissions(settingsPath(), {}));
        }
        // Root reads any file: the window is made as nobody, who may not.
        const bool asNobody = kind == QLatin1String("no permission") && ::geteuid() == 0;
        // Only the effective user is changed. The real user stays root, which is what allows the
        // switch back after the form is made.
        if (asNobody)
            QCOMPARE(::seteuid(65534), 0);
        createForm();
        if (asNobody)
            QCOMPARE(::seteuid(0), 0);

        QVERIFY(seen.front().opened);
        QCOMPARE(seen.front().title, QStringLiteral("Tapbell"));
        // The full path must be in the text, not just the file's name.
        QVERIFY2(seen.front().text.contains(settingsPath()), qPrintable(seen.front().text));
        QVERIFY2(seen.front().text.contains(reason), qPrintable(seen.front().text));
        QVERIFY(seen.back().opened);
        if (firstRun)
            QVERIFY(seen.back().text.startsWith(QStringLiteral("最初に「動作設定」をしてください")));
        QCOMPARE(control("InitPanel")->isHidden(), firstRun);
        // The count is 10 in all four cases. 20 would mean that the file was read, and 5 that it
        // was taken for a file with no keys in it.
        QCOMPARE(state().BeepCount, 10);
        QCOMPARE(state().SoundMode, firstRun ? 1 : 0);  // the file's ALARM=1 was not read
        QCOMPARE(state().AlarmHour, firstRun ? UnsetMarker : QStringLiteral("13"));

        // Looked up after the form was made, so it shows what the start left behind. The huge file
        // is judged by its size, since comparing its bytes would mean reading 100 GB.
        const QFileInfo after(settingsPath());
        if (kind == QLatin1String("directory"))
            QVERIFY(after.isDir());
        else if (kind == QLatin1String("fifo"))
            QVERIFY(!after.isFile() && after.exists());
        else if (kind == QLatin1String("huge"))
            QCOMPARE(after.size(), 100LL << 30);
        else
            QCOMPARE(settingsBytes(), contents);
    }

    // Each row gives the number the state must hold and, beside it, what the matching control can
    // show of it. The two part ways when a number lies outside the control's range.
    void settingsReachStateAndControls_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("soundMode");
        QTest::addColumn<int>("soundIndex");
        QTest::addColumn<int>("beepCount");
        QTest::addColumn<int>("sliderPosition");
        QTest::addColumn<int>("waitMinutes");
        QTest::addColumn<int>("waitIndex");
        QTest::addColumn<bool>("taskbarOnly");
        QTest::addColumn<int>("intervalMode");
        QTest::addColumn<int>("radioChecked");
        QTest::addColumn<QString>("wavePath");

        // The wait list begins at one minute, so TWAIT=5 is found at index 4.
        QTest::newRow("every key")
            << QByteArray("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=0\nWPATH=/s/チャイム.wav\nMPATH=/m.mid\n")
            << 2 << 2 << 15 << 15 << 5 << 4 << false << 1 << 1 << QStringLiteral("/s/チャイム.wav");
        // Section and key names ignore case, and numbers may be hexadecimal with 0x or $ in front:
        // 0x1E is 30. The missing TONLY reads as true.
        QTest::newRow("lower case and hex")
            << QByteArray("[tapbell]\nalarm=0x3\nbeeps=0x1E\ntwait=$9\naling=$2\n")
            << 3 << 3 << 30 << 30 << 9 << 8 << true << 2 << 2 << QString();
        // A value that is not wholly a number counts as missing: 12a gives 0, not 12. 99999999999
        // is beyond a 32-bit int, whose limit is 2147483647, and gives the default wait of 3.
        QTest::newRow("unreadable values give defaults")
            << QByteArray("[TAPBELL]\nALARM=12a\nBEEPS=0x\nTWAIT=99999999999\nALING=\nTONLY=yes\n")
            << 0 << 0 << 5 << 5 << 3 << 2 << true << 0 << 0 << QString();
        // A number that can be read is kept as it is, even when no control can show it: the state
        // holds 100 beeps while the slider stops at its end, 55, and the lists select nothing
        // (-1).
        QTest::newRow("out of range")
            << QByteArray("[TAPBELL]\nALARM=7\nALING=2\nBEEPS=100\nTWAIT=0\n")
            << 7 << -1 << 100 << 55 << 0 << -1 << true << 2 << 2 << QString();
        // The same at the lower end: -3 beeps stay -3 in the state, the slider rests on its
        // minimum of 5, and no interval button is checked.
        QTest::newRow("negative")
            << QByteArray("[TAPBELL]\nALARM=-1\nALING=-1\nBEEPS=-3\nTWAIT=-2\n")
            << -1 << -1 << -3 << 5 << -2 << -1 << true << -1 << -1 << QString();
        // An empty file is still a settings file, so this is no first run: the sound is 0 and the
        // count 5, where a first run has 1 and 10.
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << 5 << 5 << 3 << 2 << true << 0 << 0 << QString();
    }

    void settingsReachStateAndControls()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, soundIndex);
        QFETCH(int, beepCount);
        QFETCH(int, waitMinutes);
        QFETCH(bool, taskbarOnly);
        QFETCH(int, intervalMode);
        QFETCH(QString, wavePath);
        writeSettings(contents);
        createForm();

        // QTEST takes the expected value from the data column of that name, so the columns used in
        // this way are not fetched above.
        QTEST(state().SoundMode, "soundMode");
        QCOMPARE(state().BeepCount, beepCount);
        QCOMPARE(state().WaitMinutes, waitMinutes);
        QCOMPARE(state().TaskbarOnly, taskbarOnly);
        QCOMPARE(state().IntervalMode, intervalMode);
        QCOMPARE(state().WavePath, wavePath);

        // Read at start, they reach the strip's controls when it is first
        // uncovered; the handlers that setting a control runs leave them so.
        const auto settings = [this] {
            // The tuple holds copies, so readAtStart remains as it was while the state may move
            // on. MidiPath is included although it has no column.
            const AlarmState& s = state();
            return std::tuple(s.SoundMode, s.BeepCount, s.WaitMinutes, s.TaskbarOnly, s.IntervalMode, s.WavePath,
                              s.MidiPath);
        };
        const auto readAtStart = settings();
        // The interval buttons belong to the window, not to the strip, so they must be right
        // before the strip exists and again after it has been filled.
        QTEST(checkedIntervalButton(), "radioChecked");
        QVERIFY(!control("InitPanel")->isHidden());  // the strip covered at start
        openSettingsStrip();
        // With BEEPS=100 the slider can reach only 55; if placing it wrote its position back, the
        // state would drop from 100 to 55 just by opening the strip.
        QVERIFY(settings() == readAtStart);
        QCOMPARE(control<QComboBox>("SoundComboBox")->currentIndex(), soundIndex);
        QTEST(control<QSlider>("BeepTrackBar")->value(), "sliderPosition");
        // The label shows the count from the settings, not the slider's position: 100 beside a
        // slider at 55.
        QCOMPARE(control<QLabel>("BeepPanel")->text(), QString::number(beepCount));
        QTEST(control<QComboBox>("WaitComboBox")->currentIndex(), "waitIndex");
        QCOMPARE(control<QCheckBox>("DispCheckBox")->isChecked(), taskbarOnly);
        QCOMPARE(control<QComboBox>("AlingComboBox")->currentIndex(), intervalMode >= 0 && intervalMode <= 2 ? intervalMode : -1);
        QTEST(checkedIntervalButton(), "radioChecked");
        QCOMPARE(control<QLineEdit>("WaveEdit")->text(), wavePath);

        // Settings alone do not enable Start; that takes an hour, a minute and an activity.
        QVERIFY(!control("StartButton")->isEnabled());
        // Set at start, the caption reaches the alarm panel when that is made.
        armAnAlarm();
        QCOMPARE(control<QLabel>("CaptionLabel")->text(),
                 QStringLiteral("  パキスタン北部のヒマラヤに匹敵する大山脈、それがカラコルムです．\n"
                                "  ６～８０００ｍ級の山々に囲まれたこの地域では様々な民族が生活してます．\n"
                                "  その中の一つ、フンザ地方にあるカリーマーバードの村を’９４に訪れた時に出会った少女です．"));
    }

    // The state keeps the name as it is spelled on disk, tapbell.INI here, rather than the usual
    // Tapbell.Ini.
    void settingsFileNameIgnoresCase()
    {
        writeSettings("[TAPBELL]\nBEEPS=20\n", QStringLiteral("tapbell.INI"));
        createForm();
        QCOMPARE(state().SettingsFileName, programDirectory() + QStringLiteral("tapbell.INI"));
        QCOMPARE(state().BeepCount, 20);
    }

    // One row for each control, so a control out of place is reported by its name and the others
    // are still checked.
    void layoutMatchesTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Each entry is x, y, width and height in the form's coordinates. Overlaps are intended:
        // InitPanel runs from 230 to 230 + 91 = 321, the form's full height, and so lies over the
        // strip's controls, while AlarmPanel covers the part above.
        const std::pair<const char*, QRect> rows[] = {
            {"GroupBox1", {12, 4, 565, 80}},       {"GroupBox2", {12, 88, 289, 47}},
            {"GroupBox3", {12, 140, 365, 81}},     {"MarkImage", {316, 96, 37, 37}},
            {"StartButton", {384, 146, 93, 49}},   {"SetUpSpeedButton", {496, 173, 77, 21}},
            {"Int1RadioButton", {384, 200, 35, 21}}, {"Int2RadioButton", {420, 200, 35, 21}},
            {"Int3RadioButton", {456, 200, 35, 21}}, {"InitPanel", {0, 230, 590, 91}},
            {"AlarmPanel", {0, 0, 590, 229}},      {"Label31", {6, 242, 53, 17}},
            {"SoundComboBox", {60, 238, 57, 21}},  {"Label41", {120, 242, 61, 17}},
            {"BeepPanel", {180, 238, 29, 21}},     {"BeepTrackBar", {212, 234, 105, 29}},
            {"Label30", {316, 242, 77, 17}},       {"WaitComboBox", {400, 238, 37, 21}},
            {"DispCheckBox", {444, 235, 137, 27}}, {"WaveSpeedButton", {16, 270, 140, 21}},
            {"WaveEdit", {162, 270, 227, 20}},     {"Label32", {392, 272, 57, 17}},
            {"AlingComboBox", {456, 268, 117, 20}}, {"MidiSpeedButton", {16, 296, 140, 21}},
            {"MidiEdit", {162, 296, 227, 20}},     {"RegSpeedButton", {398, 296, 83, 21}},
            {"CansSpeedButton", {490, 296, 83, 21}},
        };
        for (const auto& [name, rect] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << rect;
    }

    void layoutMatchesTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        writeSettings("");
        createForm();
        openSettingsStrip();  // made when first uncovered
        if (name == QLatin1String("AlarmPanel"))
            armAnAlarm();  // made when an alarm is armed
        QCOMPARE(m_form->size(), QSize(590, 321));
        const QWidget* control = m_form->findChild<QWidget*>(name);
        // A widget's own position is relative to its parent. mapTo carries its top left corner
        // into the form's coordinates, so controls inside group boxes and panels compare with the
        // table too.
        QCOMPARE(QRect(control->mapTo(m_form.get(), QPoint()), control->size()), geometry);
    }

    void sizesOfTheAlarmPanel()
    {
        writeSettings("");
        createForm();
        armAnAlarm();
        const std::pair<const char*, QSize> sizes[] = {
            {"Panel1", {148, 193}}, {"FaceImage", {140, 185}}, {"CaptionLabel", {136, 169}},
            {"AlarmLabel", {417, 69}}, {"TimePanel", {265, 55}}, {"Panel2", {73, 69}},
            {"DoImage", {57, 57}}, {"OkButton", {121, 31}}, {"MoreButton", {121, 31}},
        };
        for (const auto& [name, size] : sizes)
            QCOMPARE(control(QLatin1String(name))->size(), size);
        // Arming builds the panel but leaves it hidden, together with the message panel and the
        // caption.
        QVERIFY(control("AlarmPanel")->isHidden());
        QVERIFY(control("MsgPanel")->isHidden());
        QVERIFY(control("CaptionLabel")->isHidden());
        // The picture is not scaled to its label: it stays 141 by 198 although FaceImage measures
        // 140 by 185.
        QCOMPARE(control<QLabel>("FaceImage")->pixmap().size(), QSize(141, 198));
    }

    void rowsOfButtonsAndTheirLabels()
    {
        writeSettings("");
        createForm();
        const QColor blue(0x00, 0x00, 0xFF), rose(0xFF, 0x00, 0x80);
        for (int n = 1; n <= 24; ++n) {
            // The buttons follow the twelve-hour clock while the labels above them count through
            // the day: button 13 reads 12 under the label 12, and button 14 reads 14 - 13 = 1
            // under the label 13.
            const QString expectedCaption = QString::number(n <= 13 ? n - 1 : n - 13);
            auto* button = control<QToolButton>((QStringLiteral("SpeedButton%1").arg(n)));
            QCOMPARE(button->text(), expectedCaption);
            QCOMPARE(button->size(), QSize(20, 22));
            QVERIFY(!(button->focusPolicy() & Qt::ClickFocus));  // a click takes no focus; Tab does
            auto* label = control<QLabel>((QStringLiteral("Label%1").arg(n)));
            QCOMPARE(label->text(), QString::number(n - 1));
            // The colour changes at noon: labels 0 to 11 are blue, 12 to 23 rose.
            QCOMPARE(label->palette().color(QPalette::Window), n <= 12 ? blue : rose);
            QVERIFY(button->geometry().top() > label->geometry().bottom());
        }
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(control<QToolButton>((QStringLiteral("SpeedButtonM%1").arg(n)))->text(), QString::number((n - 1) * 5));
        const char* labels[] = {"番組", "約束", "電話", "食事", "外出", "会議", "秘密", "寝る"};
        armAnAlarm();  // the pictures are the alarm panel's
        for (int n = 1; n <= 8; ++n) {
            auto* button = control<QToolButton>((QStringLiteral("SpeedButtonD%1").arg(n)));
            QCOMPARE(button->size(), QSize(38, 38));
            // The button's label is a separate widget, so its words are repeated as the accessible
            // name of the button and, below, of the picture.
            QCOMPARE(button->accessibleName(), QString::fromUtf8(labels[n - 1]));
            QCOMPARE(control<QLabel>((QStringLiteral("LabelD%1").arg(n)))->text(), QString::fromUtf8(labels[n - 1]));
            auto* picture = control<QLabel>((QStringLiteral("DoImage%1").arg(n)));
            QVERIFY(!picture->pixmap().isNull());
            QCOMPARE(picture->accessibleName(), QString::fromUtf8(labels[n - 1]));
        }
    }

    void quitButtonClosesTheWindow()
    {
        writeSettings("");
        createForm();
        m_form->show();
        // The window has to be on screen first, or the check after the click would hold without
        // the button doing anything.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTest::mouseClick(control("CloseSpeedButton"), Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
    }

    void alarmPanelAcknowledgeClosesTheWindow()
    {
        writeSettings("");
        createForm();
        armAnAlarm();
        m_form->showNormal();
        // The panel is brought up by hand here instead of waiting for the alarm's time.
        control("AlarmPanel")->show();
        QTest::mouseClick(control("OkButton"), Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
    }

    // The mark opens the about box; the activity's picture on the alarm panel, the joke.
    void boxesOpenFromThePictures()
    {
        m_clock.time = QTime(7, 0);
        createShownForm("[TAPBELL]\nTONLY=1\n");
        QString opened;
        // Arranged before the click, because the box opens and is closed again while the click is
        // being handled; opened already has its name on the next line but one.
        whenNextBoxOpens([&opened](QDialog* box) { opened = box->objectName(); box->reject(); });
        click(QStringLiteral("MarkImage"));
        QCOMPARE(opened, QStringLiteral("InfoDlg"));

        armAnAlarm();
        m_form->showNormal();
        control("AlarmPanel")->show();
        // Emptied so that a second box that fails to open shows up as an empty name and not as the
        // first box's.
        opened.clear();
        whenNextBoxOpens([&opened](QDialog* box) { opened = box->objectName(); box->reject(); });
        click(QStringLiteral("DoImage"));
        QCOMPARE(opened, QStringLiteral("MsgForm"));
    }
};

int main(int argc, char** argv)
{
    // The Application object must exist before any widget is made, which is why this main stands
    // in place of QTEST_MAIN. The value of qExec, the number of failed tests, becomes the exit
    // code.
    Application application(argc, argv);
    application.setTitle(QStringLiteral("Tapbell"));
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
