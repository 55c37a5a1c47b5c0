/*
 * Tests the settings strip in two ways. Alone, made by createStrip(), it has its signals written
 * down in m_asked as short texts, so a test can compare what was said and in which order. Inside
 * the whole window the same clicks are followed through to the alarm state and the bytes of the
 * settings file. control() looks in the strip when there is one and in the window otherwise, so a
 * test uses one of the two and init() drops what the last one left. Message boxes and file dialogs
 * are modal, so their answers are arranged before the click that opens them.
 */
#include "../support/MainFormFixture.h"
#include "SettingsStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>

// The settings strip: every control says its choice at once; saving and
// closing go through the settings file. The cases of what the strip says
// drive it alone; those of the settings in effect and in the file drive the
// whole window, which takes the strip's word.
class TestSettingsPanel : public MainFormFixture {
    Q_OBJECT

    std::unique_ptr<SettingsStrip> m_strip;
    QStringList m_asked;        // what the strip alone said since it was shown: "wait 9", "save", "close"
    QStringList m_saidShowing;  // what it said while it was shown the settings
    bool m_fileMatches = true;  // the answer the strip alone gets when it asks about the file

    // The strip alone, shown the settings that Saved holds.
    void createStrip()
    {
        // The strip asks through this function whether the file matches. It reads m_fileMatches at
        // the moment of asking, so a test may still change the answer after the strip is made.
        m_strip = std::make_unique<SettingsStrip>(m_application, [this] { return m_fileMatches; }, nullptr, nullptr);
        SettingsStrip* const strip = m_strip.get();
        // Makes one listener for each signal. The inner function takes whatever type the signal
        // carries and has QVariant turn it into text, so 9 from the wait list is noted as "wait 9"
        // and true from the check box as "taskbar true".
        const auto note = [this](const char* what) {
            return [this, what](const auto& value) {
                m_asked << QLatin1String(what) + QLatin1Char(' ') + QVariant(value).toString();
            };
        };
        // Connected before showSettings(), or what the strip says while being filled would be
        // lost.
        connect(strip, &SettingsStrip::soundModeChosen, this, note("sound"));
        connect(strip, &SettingsStrip::beepCountChosen, this, note("beeps"));
        connect(strip, &SettingsStrip::waitMinutesChosen, this, note("wait"));
        connect(strip, &SettingsStrip::taskbarOnlyChosen, this, note("taskbar"));
        connect(strip, &SettingsStrip::wavePathChosen, this, note("wave"));
        connect(strip, &SettingsStrip::midiPathChosen, this, note("midi"));
        connect(strip, &SettingsStrip::defaultIntervalChosen, this, note("interval"));
        connect(strip, &SettingsStrip::saveAsked, this, [this] { m_asked << QStringLiteral("save"); });
        connect(strip, &SettingsStrip::closed, this, [this] { m_asked << QStringLiteral("close"); });
        // The same values as in Saved below; a change in one belongs in the other.
        AlarmState shown;
        shown.SoundMode = 2;
        shown.BeepCount = 15;
        shown.WaitMinutes = 5;
        shown.TaskbarOnly = true;
        shown.IntervalMode = 1;
        shown.WavePath = QStringLiteral("/s/chime.wav");
        strip->showSettings(shown, 1);
        // Moves what was said during the filling aside and leaves m_asked empty, so a test's own
        // list begins with its first action.
        m_saidShowing = std::exchange(m_asked, {});
        strip->show();
    }

    // In the strip alone when there is one, else in the window.
    template <typename T = QWidget>
    T* control(const QString& name) const
    {
        // Hides the fixture's function of the same name, which is why the strip can be searched
        // without any form. A name that is not found ends the whole run through qFatal: that is a
        // mistake in the test and not a result, and a null pointer would only crash later.
        T* found = m_strip ? m_strip->findChild<T*>(name) : m_form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    // Defined again so that the lookup goes through the control() above.
    void click(const QString& name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    // The cover over the strip, which belongs to the window: isHidden() true means that the strip
    // is open.
    QWidget* initPanel() const { return control(QStringLiteral("InitPanel")); }
    QComboBox* list(const char* name) const { return control<QComboBox>(QLatin1String(name)); }

    // As the user does it: the list's popup selects an item.
    static void chooseItem(QComboBox* list, int index)
    {
        // A combo box sends activated only for a choice made by the user, so setting the index
        // alone would reach no listener of that signal; it is sent by hand afterwards.
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    void openPanel()
    {
        click(QStringLiteral("SetUpSpeedButton"));
        // A failed check in a helper leaves only the helper: the failure is recorded, but the
        // calling test goes on.
        QVERIFY(initPanel()->isHidden());
    }

    // Compared byte for byte where a test must prove that nothing was written, so the order of the
    // keys and the line ends count as well.
    const QByteArray Saved = "[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\nWPATH=/s/chime.wav\nMPATH=\n";

private Q_SLOTS:
    // Neither the strip nor the form is made here, because each test needs one or the other.
    void init()
    {
        m_strip.reset();
        resetFixture();
        m_asked.clear();
        m_fileMatches = true;
    }
    void cleanup()
    {
        // A strip left over would make control() search it in place of the next test's window.
        m_strip.reset();
        m_form.reset();
    }

    void setUpOpensThePanel()
    {
        createShownForm(Saved);
        QVERIFY(!initPanel()->isHidden());
        QVERIFY2(!m_form->findChild<SettingsStrip*>(), "made when first uncovered");
        openPanel();
        // The button does not switch back and forth: a second click leaves the strip open.
        click(QStringLiteral("SetUpSpeedButton"));
        QVERIFY(initPanel()->isHidden());
    }

    // Showing the settings runs the handlers that a change from the program
    // runs (the check box, the edit boxes), never those of the lists or the track bar.
    void showingSaysOnlyWhatAProgramChangeWould()
    {
        createStrip();
        // The MIDI path is not among them: it is empty, as its box already was, and setting a line
        // edit to the text it holds sends no change. The beeps, the wait and the lists are set
        // without a word.
        QCOMPARE(m_saidShowing, (QStringList{QStringLiteral("wave /s/chime.wav"), QStringLiteral("taskbar true")}));
        QCOMPARE(list("SoundComboBox")->currentIndex(), 2);
        // Five minutes are at index 4, as the list starts with one minute.
        QCOMPARE(list("WaitComboBox")->currentIndex(), 4);
        QCOMPARE(list("AlingComboBox")->currentIndex(), 1);
        QCOMPARE(control<QSlider>(QStringLiteral("BeepTrackBar"))->value(), 15);
    }

    void controlsSayWhatWasChosen()
    {
        createStrip();

        chooseItem(list("SoundComboBox"), 1);
        // Index 8 is nine minutes and index 0 is one, hence "wait 9" and "wait 1" below.
        chooseItem(list("WaitComboBox"), 8);
        chooseItem(list("WaitComboBox"), 0);
        // The box was shown checked, so this click takes the mark away and says false.
        click(QStringLiteral("DispCheckBox"));
        chooseItem(list("AlingComboBox"), 2);

        auto* waveEdit = control<QLineEdit>(QStringLiteral("WaveEdit"));
        // Emptying the box is a change of its own and is said as "wave " with nothing after it.
        waveEdit->clear();
        QTest::keyClicks(waveEdit, QStringLiteral("/a"));
        QTest::keyClick(waveEdit, Qt::Key_B);
        // The click selects the whole path, so the x typed next replaces /ab and the strip says
        // "wave x", not "wave /abx".
        QTest::mouseClick(waveEdit, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(waveEdit->selectedText(), QStringLiteral("/ab"));
        QTest::keyClicks(waveEdit, QStringLiteral("x"));
        QTest::keyClicks(control(QStringLiteral("MidiEdit")), QStringLiteral("m"));

        // The whole list is compared, so an extra message, a missing one or a swapped pair fails
        // the test. Typing is said key by key.
        QCOMPARE(m_asked, (QStringList{
                              QStringLiteral("sound 1"), QStringLiteral("wait 9"), QStringLiteral("wait 1"),
                              QStringLiteral("taskbar false"), QStringLiteral("interval 2"), QStringLiteral("wave "),
                              QStringLiteral("wave /"), QStringLiteral("wave /a"), QStringLiteral("wave /ab"),
                              QStringLiteral("wave x"), QStringLiteral("midi m"),
                          }));
    }

    // In the window: typed text selects no item, and a save writes -1 for it.
    void typedTextOutsideTheListSelectsNothing()
    {
        createShownForm(Saved);
        openPanel();
        QComboBox* sound = list("SoundComboBox");
        // With the old text selected, the typed letters replace it instead of being added to it.
        sound->lineEdit()->selectAll();
        QTest::keyClicks(sound->lineEdit(), QStringLiteral("LOUD"));
        QTest::keyClick(sound->lineEdit(), Qt::Key_Return);
        QCOMPARE(state().SoundMode, -1);
        // Return in an editable combo box can add the typed text as a new item; the list must
        // still hold its four.
        QCOMPARE(sound->count(), 4);

        QComboBox* interval = list("AlingComboBox");
        interval->lineEdit()->selectAll();
        QTest::keyClicks(interval->lineEdit(), QStringLiteral("often"));
        // No Return is needed here: the typing alone already takes the interval, and the default
        // with it, to -1.
        QCOMPARE(state().IntervalMode, -1);
        QCOMPARE(m_alarm.defaultInterval(), -1);

        // The -1 goes into the file as it stands and is not replaced by a default.
        click(QStringLiteral("RegSpeedButton"));
        QVERIFY(settingsBytes().contains("ALARM=-1\n"));
        QVERIFY(settingsBytes().contains("ALING=-1\n"));
    }

    void beepSliderSteps()
    {
        createStrip();
        auto* slider = control<QSlider>(QStringLiteral("BeepTrackBar"));
        auto* panel = control<QLabel>(QStringLiteral("BeepPanel"));
        slider->setFocus();
        // Each key starts from where the last one left the slider: Home goes to 5, Right adds one
        // to make 6, PageUp adds five to make 11, End goes to 55, and Left takes one away to make
        // 54.
        const std::pair<Qt::Key, int> steps[] = {
            {Qt::Key_Home, 5}, {Qt::Key_Right, 6}, {Qt::Key_PageUp, 11}, {Qt::Key_End, 55}, {Qt::Key_Left, 54},
        };
        for (const auto& [key, expected] : steps) {
            QTest::keyClick(slider, key);
            // Only the newest message is looked at, since each step adds its own to the list.
            QCOMPARE(m_asked.last(), QStringLiteral("beeps %1").arg(expected));
            QCOMPARE(panel->text(), QString::number(expected));
        }
    }

    void radioButtonsChangeOnlyTheCurrentAlarm()
    {
        createShownForm(Saved);
        // The button changes the alarm at hand to 2 while the list, which holds the default, still
        // shows 1. The default is what goes into the file, so closing finds no difference.
        click(QStringLiteral("Int3RadioButton"));
        QCOMPARE(state().IntervalMode, 2);
        openPanel();
        QCOMPARE(list("AlingComboBox")->currentIndex(), 1);
        click(QStringLiteral("CansSpeedButton"));  // the file still matches: no question
        QVERIFY(!initPanel()->isHidden());
        QCOMPARE(settingsBytes(), Saved);

        // The list's choice is the default, and the alarm at hand's too; text
        // that names no item leaves the buttons as they are.
        openPanel();
        chooseItem(list("AlingComboBox"), 0);
        QCOMPARE(checkedIntervalButton(), 0);
        QLineEdit* typed = list("AlingComboBox")->lineEdit();
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("often"));
        // The state follows the typed text to -1, while the button checked for index 0 stays
        // checked.
        QCOMPARE(state().IntervalMode, -1);
        QCOMPARE(checkedIntervalButton(), 0);
    }

    void saveWritesTheFileAndClosesThePanel()
    {
        // remove() returns false when there is no file, so the second half accepts that case; a
        // file that is there and cannot be removed fails the test. Without a file this becomes a
        // first run.
        QVERIFY(QFile::remove(settingsPath()) || !QFile::exists(settingsPath()));
        SeenBox greeting;
        answerNextBox(greeting, QStringLiteral("OK"));
        createForm();
        m_form->show();
        // A first run leaves the strip open, so its controls can be used without openPanel().
        chooseItem(list("SoundComboBox"), 2);
        chooseItem(list("AlingComboBox"), 1);
        control<QSlider>(QStringLiteral("BeepTrackBar"))->setValue(15);
        chooseItem(list("WaitComboBox"), 4);
        control<QLineEdit>(QStringLiteral("WaveEdit"))->setText(QStringLiteral("/home/u/Sounds/Chime.wav"));
        control<QLineEdit>(QStringLiteral("MidiEdit"))->setText(QStringLiteral("/m.mid"));
        // The box starts checked on a first run, so one click turns taskbar-only off: TONLY=0 in
        // the file.
        click(QStringLiteral("DispCheckBox"));
        // Choosing 1 in the interval list has also checked the window's second button, which
        // counts as 1 from zero.
        QCOMPARE(checkedIntervalButton(), 1);
        QVERIFY(!state().TaskbarOnly);  // in effect before it is saved
        click(QStringLiteral("RegSpeedButton"));
        QCOMPARE(settingsBytes(), QByteArray("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=0\n"
                                             "WPATH=/home/u/Sounds/Chime.wav\nMPATH=/m.mid\n"));
        QVERIFY(!initPanel()->isHidden());
        openPanel();
        // The save has made the file equal to the settings in effect, so closing has nothing to
        // ask and the cover comes back at once.
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY2(!initPanel()->isHidden(), "closed without a question");
    }

    // Installed system-wide (anywhere under /usr/, which is the package
    // manager's even for root), the settings live in the user's configuration
    // folder. Before the first save neither it nor ~/.config need exist: the
    // save makes them.
    void firstSaveOfASystemWideInstallMakesTheConfigFolder()
    {
        // An empty folder plays the user's home, so the test can see which folders the save makes
        // and leaves the real configuration alone.
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Puts the environment back however the function is left, also by a failed check.
        // XDG_CONFIG_HOME is set again only if it was set before, because an empty variable is not
        // the same as none.
        const auto restoreEnvironment = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (hadConfigHome)
                qputenv("XDG_CONFIG_HOME", oldConfigHome);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        // Without this variable the configuration folder falls back to .config under HOME, which
        // now points to the temporary folder.
        qunsetenv("XDG_CONFIG_HOME");
        const QString configFolder = home.path() + QStringLiteral("/.config/tapbell");
        const QString settingsFile = configFolder + QStringLiteral("/Tapbell.Ini");

        SeenBox greeting;
        answerNextBox(greeting, QStringLiteral("OK"));
        // The program directory passed in decides the matter: being under /usr/, it sends the
        // settings to the user's folder.
        createForm(QStringLiteral("/usr/bin/"));
        m_form->show();
        QVERIFY2(greeting.opened, "no settings file yet: the first run");
        QCOMPARE(state().SettingsFileName, settingsFile);
        // Starting must not create the folder; that is left to the save.
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.config")));

        control<QSlider>(QStringLiteral("BeepTrackBar"))->setValue(15);
        // A failed save says so in a box: answered here, so that the test fails
        // instead of waiting. Polled for only until the test ends.
        QString complaint;
        QTimer answerComplaint;
        // The timer goes on firing inside a modal box's own event loop, which is how the box can
        // be answered while the click below is still waiting for it.
        connect(&answerComplaint, &QTimer::timeout, this, [&complaint] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                complaint = box->text();
                box->reject();
            }
        });
        answerComplaint.start(10);
        click(QStringLiteral("RegSpeedButton"));
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QVERIFY(QFileInfo(configFolder).isDir());
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A first run rings: its sound starts as the beeps.
        QCOMPARE(file.readAll(), QByteArray("[TAPBELL]\nALARM=1\nALING=0\nBEEPS=15\nTWAIT=3\nTONLY=1\nWPATH=\nMPATH=\n"));
        QVERIFY(!initPanel()->isHidden());
    }

    void aFailedSaveSaysSoAndClosesThePanel()
    {
        createShownForm(Saved);
        openPanel();
        // The form has read its settings by now. A directory of the same name then makes the save
        // fail even for root, whom missing write permission would not stop.
        QVERIFY(QFile::remove(settingsPath()));
        QVERIFY(QDir().mkdir(settingsPath()));
        SeenBox seen;
        answerNextBox(seen, QStringLiteral("OK"));
        click(QStringLiteral("RegSpeedButton"));
        QVERIFY(seen.opened);
        QCOMPARE(seen.title, QStringLiteral("Tapbell"));
        QCOMPARE(seen.text, QStringLiteral("Tapbell.Iniファイルに設定値を保存できませんでした"));
        // The strip closes although nothing was saved, and the directory in the file's place is
        // left alone.
        QVERIFY(!initPanel()->isHidden());
        QVERIFY(QFileInfo(settingsPath()).isDir());
    }

    // 設定を保存 never asks; 閉じる asks only when the file differs, and a
    // save comes before the strip closes.
    void buttonsAskInOrder_data()
    {
        // The button and the file's answer are the input; whether a question appears and what the
        // strip then says are the expected result.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fileMatches");
        QTest::addColumn<bool>("asksTheUser");
        QTest::addColumn<QStringList>("asked");
        const QStringList saveAndClose{QStringLiteral("save"), QStringLiteral("close")};
        QTest::newRow("save, file differs") << QStringLiteral("RegSpeedButton") << false << false << saveAndClose;
        QTest::newRow("save, file matches") << QStringLiteral("RegSpeedButton") << true << false << saveAndClose;
        QTest::newRow("close, file matches") << QStringLiteral("CansSpeedButton") << true << false
                                             << QStringList{QStringLiteral("close")};
        // The one row with a question. It is answered Yes, so closing says the same two things as
        // the save button does.
        QTest::newRow("close, file differs") << QStringLiteral("CansSpeedButton") << false << true << saveAndClose;
    }

    void buttonsAskInOrder()
    {
        QFETCH(QString, button);
        QFETCH(bool, asksTheUser);
        createStrip();
        QFETCH(bool, fileMatches);
        // Set after the strip is made and still in time, since the strip asks only when a button
        // is clicked.
        m_fileMatches = fileMatches;
        // Every question is answered Yes, and counted, until the test ends.
        int questions = 0;
        QTimer answerYes;
        connect(&answerYes, &QTimer::timeout, this, [&questions] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++questions;
                // The default button is Yes, so clicking it answers every question the same way
                // without naming a caption.
                box->defaultButton()->click();
            }
        });
        answerYes.start(10);
        // Returns only after a box that was opened has been answered, so questions and m_asked are
        // complete on the next line.
        click(button);
        QCOMPARE(questions, asksTheUser ? 1 : 0);
        QTEST(m_asked, "asked");
    }

    // Yes saves and closes, No closes without saving, Cancel does neither. Escape has no button of
    // its own and must come out the same as Cancel.
    void closingAfterAChangeAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("panelClosed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Yes") << QStringLiteral("はい(&Y)") << true << true;
        QTest::newRow("No") << QStringLiteral("いいえ(&N)") << true << false;
        QTest::newRow("Cancel") << QStringLiteral("ｷｬﾝｾﾙ") << false << false;
        QTest::newRow("Escape") << QStringLiteral("Escape") << false << false;
    }

    void closingAfterAChangeAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, panelClosed);
        QFETCH(bool, saved);
        createShownForm(Saved);
        openPanel();
        // Index 8 makes the wait nine minutes where the file has TWAIT=5, and that one difference
        // is enough for the question.
        chooseItem(list("WaitComboBox"), 8);

        SeenBox seen;
        answerNextBox(seen, answer);
        click(QStringLiteral("CansSpeedButton"));

        QCOMPARE(seen.title, QStringLiteral("警告"));
        QCOMPARE(seen.text, QStringLiteral("データは更新されています。保存しますか？"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("ｷｬﾝｾﾙ")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("はい(&Y)"));
        QCOMPARE(!initPanel()->isHidden(), panelClosed);
        // Only Yes may bring the nine minutes into the file.
        QCOMPARE(settingsBytes().contains("TWAIT=9\n"), saved);
        QCOMPARE(state().WaitMinutes, 9);  // in effect whatever the answer

        // After No the strip is closed with nine minutes in effect and five in the file, so the
        // difference is still there to be asked about.
        if (answer.startsWith(QStringLiteral("いいえ"))) {
            openPanel();
            SeenBox again;
            answerNextBox(again, QStringLiteral("ｷｬﾝｾﾙ"));
            click(QStringLiteral("CansSpeedButton"));
            QVERIFY2(again.opened, "the file still differs, so closing asks again");
        }
    }

    // With no file, closing compares the settings in effect with what reading a missing file would
    // give, and not with the values a first run starts from. Those differ in two places, the beep
    // count and the sound, and the test removes one after the other.
    void firstRunCloseComparesWithTheDefaults()
    {
        SeenBox greeting;
        answerNextBox(greeting, QStringLiteral("OK"));
        createForm();
        m_form->show();
        SeenBox question;
        answerNextBox(question, QStringLiteral("ｷｬﾝｾﾙ"));
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY2(question.opened, "a missing BEEPS reads 5 while the count is 10");

        // And a missing ALARM reads silence while a first run starts with the beeps.
        control<QSlider>(QStringLiteral("BeepTrackBar"))->setValue(5);
        SeenBox stillAsked;
        answerNextBox(stillAsked, QStringLiteral("ｷｬﾝｾﾙ"));
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY2(stillAsked.opened, "the beeps differ from the silence a missing ALARM reads");
        chooseItem(list("SoundComboBox"), 0);
        // With 5 beeps and silence nothing differs any more, so no answer is arranged: the strip
        // closes without a question and without writing a file.
        click(QStringLiteral("CansSpeedButton"));
        QVERIFY(!initPanel()->isHidden());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // Both file buttons share one dialog. The wave file chosen first is therefore offered again
    // when the MIDI button opens it, while title and filter change with the button.
    void oneFileDialogRemembersTheLastChoice()
    {
        createStrip();
        const QString chosen = programDirectory() + QStringLiteral("chime.wav");
        QVERIFY(touchFile(chosen));

        QString title, filter;
        QStringList offered;
        // Runs while the click below is still being handled; the variables are taken by reference
        // and are filled in when the click returns.
        whenNextBoxOpens([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            title = files->windowTitle();
            filter = files->selectedNameFilter();
            offered = files->selectedFiles();
            files->selectFile(chosen);
            dialog->accept();
        });
        click(QStringLiteral("WaveSpeedButton"));
        QCOMPARE(title, QStringLiteral("ＷＡＶＥファイルを選択してください"));
        QCOMPARE(filter, QStringLiteral("WAVE Files (*.WAV)"));
        // With nothing selected the dialog may report its directory instead of an empty list, so
        // both are accepted; a file's name is not.
        QVERIFY2(offered.isEmpty() || QFileInfo(offered.constFirst()).isDir(), "no name at first, whatever path is set");
        QCOMPARE(m_asked, QStringList{QStringLiteral("wave ") + chosen});
        QCOMPARE(control<QLineEdit>(QStringLiteral("WaveEdit"))->text(), chosen);

        whenNextBoxOpens([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            title = files->windowTitle();
            filter = files->selectedNameFilter();
            offered = files->selectedFiles();
            files->reject();
        });
        click(QStringLiteral("MidiSpeedButton"));
        QCOMPARE(title, QStringLiteral("ＭＩＤＩファイルを選択してください"));
        QCOMPARE(filter, QStringLiteral("MIDI Files (*.MID)"));
        QCOMPARE(offered, QStringList{chosen});
        QCOMPARE(m_asked.size(), 1);  // cancelled: nothing more said
        // The name offered from the last choice must not slip into the MIDI box when the dialog is
        // cancelled.
        QCOMPARE(control<QLineEdit>(QStringLiteral("MidiEdit"))->text(), QString());
    }

    // Return with the name field's completion list open chooses the typed
    // file, once the list has closed, and the keyboard is back on the button.
    void returnInTheCompletionListChoosesTheFile()
    {
        createStrip();
        const QString chosen = programDirectory() + QStringLiteral("chime.wav");
        QVERIFY(touchFile(chosen));
        QWidget* button = control(QStringLiteral("WaveSpeedButton"));
        // The keyboard is on the button before the dialog opens, which gives the last check a
        // place to compare with.
        button->setFocus();
        bool listShown = false;
        whenNextBoxOpens([&](QDialog* dialog) {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            field->setFocus();
            field->setText(chosen);
            // Text set by the program does not open the completion list as typing does, so the
            // prefix is set and the list opened by hand.
            field->completer()->setCompletionPrefix(chosen);
            field->completer()->complete();
            QWidget* list = field->completer()->popup();
            listShown = list->isVisible();
            // The key goes to the open list and not to the name field, since the list is what has
            // the keyboard at that moment.
            QTest::keyClick(list, Qt::Key_Return);
        });
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(listShown);
        // The choice is made only after the list has closed, which may be later than the end of
        // the key click, so the check waits for it.
        QTRY_VERIFY(m_asked.contains(QStringLiteral("wave ") + chosen));
        QCOMPARE(button->window()->focusWidget(), button);
    }

    // Qt's own words in the dialog are Japanese like the rest of the program.
    void fileDialogSpeaksJapanese()
    {
        createStrip();
        QString lookIn, fileName;
        whenNextBoxOpens([&](QDialog* dialog) {
            // These are the object names inside Qt's own file dialog, so the test relies on that
            // dialog being used and not the desktop's.
            lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
            fileName = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
            dialog->reject();
        });
        click(QStringLiteral("WaveSpeedButton"));
        for (const QString& text : {lookIn, fileName}) {
            // Kana and the common kanji lie at 0x3000 and above, where no Latin letter of an
            // untranslated label does. One such character in each text is enough.
            QVERIFY2(std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x3000; }),
                     qPrintable(text));
        }
    }

    // File names from the original platform ignore case: "*.WAV" finds chime.wav too.
    void fileDialogFilterIgnoresCase()
    {
        createStrip();
        // Three wave files that differ in the case of their extension, and two other files that
        // the filter must leave out.
        for (const char* name : {"chime.wav", "LOUD.WAV", "Mixed.Wav", "song.mid", "notes.txt"})
            QVERIFY(touchFile(programDirectory() + QLatin1String(name)));

        QStringList listed;
        whenNextBoxOpens([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->setDirectory(programDirectory());
            auto* view = files->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            // The dialog reads the directory in the background, so the rows are waited for, for up
            // to five seconds, before they are collected.
            QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) >= 3, 5000);
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            dialog->reject();
        });
        click(QStringLiteral("WaveSpeedButton"));
        // Makes the result independent of the order in the view. The sort goes by character code,
        // so capitals come first: LOUD, Mixed, chime.
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("LOUD.WAV"), QStringLiteral("Mixed.Wav"), QStringLiteral("chime.wav")}));
    }

    void keyboardOrderAndFocus()
    {
        createShownForm(Saved);
        openPanel();
        // Only the order of these ten among themselves is tested; other widgets may stand between
        // them.
        const QStringList order = {
            QStringLiteral("BeepTrackBar"), QStringLiteral("WaitComboBox"), QStringLiteral("SoundComboBox"),
            QStringLiteral("DispCheckBox"), QStringLiteral("WaveEdit"), QStringLiteral("MidiEdit"),
            QStringLiteral("AlingComboBox"), QStringLiteral("Int1RadioButton"), QStringLiteral("Int2RadioButton"),
            QStringLiteral("Int3RadioButton"),
        };
        QStringList seen;
        // Follows the focus chain from the first control and notes the listed names as they come
        // by. The chain is a ring, so the walk ends when all ten are found or when the next step
        // would lead back to the start; a missing control then shows as a difference in the lists.
        for (QWidget* w = control(order.first()); seen.size() < order.size(); w = w->nextInFocusChain()) {
            if (order.contains(w->objectName()) && !seen.contains(w->objectName()))
                seen << w->objectName();
            if (w->nextInFocusChain() == control(order.first()))
                break;
        }
        QCOMPARE(seen, order);
        for (const char* name : {"WaveSpeedButton", "MidiSpeedButton", "RegSpeedButton", "CansSpeedButton",
                                 "SetUpSpeedButton", "ClearSpeedButton", "CloseSpeedButton"})
            QCOMPARE(control(QLatin1String(name))->focusPolicy(), Qt::TabFocus);  // Tab, not a click
        QCOMPARE(control(QStringLiteral("Label30"))->toolTip(), QStringLiteral("再アラームの猶予時間を設定"));
        QCOMPARE(control(QStringLiteral("Int2RadioButton"))->toolTip(), QStringLiteral("途中警告（３０分間隔）"));
    }

private:
    static bool touchFile(const QString& path)
    {
        // Opening for writing creates the file, empty, and the QFile closes it on leaving the
        // function; the result says whether that worked.
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
};

int main(int argc, char** argv)
{
    // Comes before the test object, because the strip made in the tests is handed the fixture's
    // application and needs a running Qt application around it.
    Application application(argc, argv);
    TestSettingsPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingspanel.moc"
