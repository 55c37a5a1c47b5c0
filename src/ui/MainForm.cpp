#include "MainForm.h"

#include "ActivityTable.h"
#include "Alarm.h"
#include "AlarmClock.h"
#include "AlarmPanel.h"
#include "AlarmRun.h"
#include "AlarmSound.h"
#include "AlarmTexts.h"
#include "Announcer.h"
#include "Application.h"
#include "Beeper.h"
#include "ClickNotifier.h"
#include "Clock.h"
#include "CommandLine.h"
#include "CutLineReader.h"
#include "FormAccessibility.h"
#include "FormFonts.h"
#include "InfoDialog.h"
#include "InputGuard.h"
#include "IntDialog.h"
#include "IntervalWarning.h"
#include "LightPalette.h"
#include "MainFormStyle.h"
#include "OwnPictures.h"
#include "PickerRowKeys.h"
#include "PictureButton.h"
#include "ProgramFiles.h"
#include "Settings.h"
#include "SettingsStrip.h"
#include "SpokenTexts.h"
#include "Ticker.h"

#include <QApplication>
#include <QDir>
#include <QWindow>

namespace {

const QString FirstRunMessage = QStringLiteral(
    "最初に「動作設定」をしてください．ＭＩＤＩやＷＡＶＥを使用する場合はＭＩＤＩ／ＷＡＶＥファイルのパスも設定します．");

const QString SaveFailedMessage = QStringLiteral("Tapbell.Iniファイルに設定値を保存できませんでした");

// Three lines. They were joined by a lone carriage return, on which a Qt
// label does not break, so a line feed joins them here.
const QString PhotoCaption = QStringLiteral(
    "  パキスタン北部のヒマラヤに匹敵する大山脈、それがカラコルムです．\n"
    "  ６～８０００ｍ級の山々に囲まれたこの地域では様々な民族が生活してます．\n"
    "  その中の一つ、フンザ地方にあるカリーマーバードの村を’９４に訪れた時に出会った少女です．");

const QColor Black(0x00, 0x00, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Aqua(0x00, 0xFF, 0xFF);
const QColor Yellow(0xFF, 0xFF, 0x00);

void setButtonTextColor(QToolButton* button, const QColor& color)
{
    SetTextColor(button, QPalette::ButtonText, color);
}

}  // namespace


TMainForm::TMainForm(Application& application, Alarm& alarm, const QString& programDirectory, Beeper& beeper,
                     const Clock& clock, Ticker& AlarmTimer, WakeUp& wakeUp)
    : m_application(application)
    , m_alarm(alarm)
    , m_folders(ProgramFolders(programDirectory, UserConfigDirectory()))
    , m_clock(clock)
    , AlarmTimer(AlarmTimer)
{
    // Installed before the widgets exist, so that none gets Qt's interface first.
    InstallFormAccessibility();
    ui.setupUi(this);
    ui.TimeProgressBar->reset();  // no value until the clock's first tick sets one
    m_run = new AlarmRun(m_alarm, beeper, m_clock, AlarmTimer, wakeUp, m_folders, this);
    m_run->setClockWatched([this] { return isVisible() && !isMinimized(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setWindowIcon(OwnIcon(QStringLiteral("icon")));
    ui.MarkImage->setPixmap(OwnPicture(QStringLiteral("icon")));
    ApplyFormFonts(this, "gothic", 12);
    m_application.setMainWindow(this);
    m_application.setTaskbarMode([this] { return state().TaskbarOnly; });
    findButtonRows();
    applyFormLook();
    coverSettingsStrip(true);
    showActivities();
    connectHandlers();
    // The clock runs from here on, also while the first-run box is open.
    m_run->startClock();
    FormCreate();
}

TMainForm::~TMainForm() = default;

// Rows of like buttons are known by a prefix and their number.
void TMainForm::findButtonRows()
{
    const auto find = [this](const QString& prefix, auto& row) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = findChild<QToolButton*>(prefix + QString::number(i + 1));
    };
    find(QStringLiteral("SpeedButton"), m_hourButtons);
    find(QStringLiteral("SpeedButtonM"), m_minuteButtons);
    find(QStringLiteral("SpeedButtonD"), m_activityButtons);
}

// The window keeps its own light look whatever the desktop's theme: every
// colour it gives is meant for the face colour it was chosen on.
void TMainForm::applyFormLook()
{
    setPalette(LightPalette());
    m_application.setBoxPalette(LightPalette());
    m_style = new MainFormStyle;
    m_style->setParent(this);
    restyle(m_hourButtons);
    restyle(m_minuteButtons);
    restyle(m_activityButtons);
    restyle(std::array<QWidget*, 3>{ui.Int1RadioButton, ui.Int2RadioButton, ui.Int3RadioButton});
}

template <typename Controls>
void TMainForm::restyle(const Controls& controls)
{
    for (QWidget* control : controls)
        control->setStyle(m_style);
}

// Each activity's caption, and the name a screen reader gives its button and
// its picture, come from the activity table.
void TMainForm::showActivities()
{
    for (const Activity& activity : ActivityTable()) {
        findChild<QLabel*>(QStringLiteral("LabelD%1").arg(activity.number))->setText(activity.label);
        QToolButton* const button = m_activityButtons[size_t(activity.number - 1)];
        button->setIcon(OwnIcon(QStringLiteral("activity%1").arg(activity.number)));
        button->setAccessibleName(activity.label);
    }
}

namespace {

// In each row at most one button is down, and a click on the down button
// puts it up, so the whole row may be up. The row's handler then reads every button.
template <size_t N>
void connectButtonRow(QObject* form, const std::array<QToolButton*, N>& row, const std::function<void()>& handler)
{
    for (QToolButton* button : row) {
        QObject::connect(button, &QToolButton::clicked, form, [row, button, handler] {
            if (button->isChecked()) {
                for (QToolButton* other : row) {
                    if (other != button)
                        other->setChecked(false);
                }
            }
            handler();
        });
    }
}

// As a user's click that leaves the button down: the row's other buttons go
// up and the row's handler runs. (QAbstractButton::click() would put a down
// button up again.)
template <size_t N>
void pressRowButton(const std::array<QToolButton*, N>& row, size_t index, const std::function<void()>& handler)
{
    for (size_t i = 0; i < N; ++i)
        row[i]->setChecked(i == index);
    handler();
}

}  // namespace

void TMainForm::connectHandlers()
{
    connectButtonRow(this, m_hourButtons, [this] { SpeedButton1Click(); });
    connectButtonRow(this, m_minuteButtons, [this] { SpeedButtonM1Click(); });
    connectButtonRow(this, m_activityButtons, [this] { SpeedButtonD1Click(); });
    connect(ui.StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
    connect(ui.ClearSpeedButton, &QPushButton::clicked, this, &TMainForm::ClearSpeedButtonClick);
    connect(new ClickNotifier(ui.MarkImage), &ClickNotifier::clicked, this, &TMainForm::MarkImageClick);
    connect(new PictureButton(ui.MarkImage), &PictureButton::pressed, this, &TMainForm::MarkImageClick);

    connect(&m_application, &Application::mainWindowClosing, this, &TMainForm::FormClose);
    connect(ui.CloseSpeedButton, &QPushButton::clicked, this, &TMainForm::CloseSpeedButtonClick);
    connect(&AlarmTimer, &Ticker::timeout, this, &TMainForm::AlarmTimerTimer);
    connect(&m_application, &Application::mainWindowShown, m_run, &AlarmRun::catchUpClock);
    connect(&m_application, &Application::userCameBack, this, &TMainForm::tellTimeLeft);
    connect(m_run, &AlarmRun::clockChanged, this, &TMainForm::showClock);
    connect(m_run, &AlarmRun::warningDue, this, &TMainForm::ShowIntervalWarning);
    connect(m_run, &AlarmRun::firing, this, &TMainForm::fireAlarm);
    connect(m_run, &AlarmRun::pictureLoaded, this, [this](const QImage& picture) {
        m_alarmPanel->showPicture(picture);
    });
    connect(m_run, &AlarmRun::snoozed, this, &TMainForm::showSnoozed);
    connect(m_run, &AlarmRun::acknowledged, this, &TMainForm::CloseSpeedButtonClick);
    connect(m_run, &AlarmRun::noticeClicked, this, &TMainForm::ApplicationRestore);
    connect(m_run, &AlarmRun::report, this, &TMainForm::showReport);
    connect(m_run, &AlarmRun::soundUnavailable, &m_application, &Application::showMessage);
    connect(ui.SetUpSpeedButton, &QPushButton::clicked, this, &TMainForm::SetUpSpeedButtonClick);
    // Programmatic changes run these handlers too, as a user's change would.
    connect(ui.Int1RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int1RadioButtonClick(); });
    connect(ui.Int2RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int2RadioButtonClick(); });
    connect(ui.Int3RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int3RadioButtonClick(); });

    // Keyboard alone: each row of pickers is one stop of the Tab chain.
    new PickerRowKeys({m_hourButtons.begin(), m_hourButtons.end()}, this);
    new PickerRowKeys({m_minuteButtons.begin(), m_minuteButtons.end()}, this);
    new PickerRowKeys({m_activityButtons.begin(), m_activityButtons.end()}, this);
    orderTabStops();
    m_announcer = new Announcer(this);
}

void TMainForm::FormCreate()
{
    m_application.setOnRestore([this] { ApplicationRestore(); });
    // An alarm armed when the desktop session is saved is armed again at the next login.
    m_application.setSessionRestart([this] {
        return m_alarm.restartArguments(m_bannerMessage);
    });
    m_alarm.setSettingsFileName(FileInFolders(m_folders, SettingsFileBaseName));

    const StartupSettings settings = m_alarm.loadSettings();
    // Something there that cannot be read must not pass for defaults unsaid.
    if (!settings.complaint.isEmpty())
        m_application.showMessage(settings.complaint);
    if (settings.found) {
        checkIntervalButton(state().IntervalMode);
        // Before the command line, whose Start makes the alarm panel that shows it.
        m_photoCaption = PhotoCaption;
        ApplyCommandLine();
    } else {
        // The first run: greet, show the initial values and open the settings
        // strip. The settings file appears only when the user saves.
        if (const QString note = FirstRunCommandLineNote(m_application.ProgramArguments); !note.isEmpty())
            m_application.tellOnStandardError(note);
        m_application.showMessage(FirstRunMessage);
        checkIntervalButton(state().IntervalMode);
        ui.SetUpSpeedButton->click();
        // The keyboard starts where the greeting sends the user, and a screen
        // reader names the strip as it enters it.
        m_settingsStrip->tabStops().constFirst()->setFocus();
    }
}

// The arguments choose the alarm through the same buttons and handlers as
// the user's clicks. When the clock time asked for has passed, the program
// ends instead, saying why on standard error.
void TMainForm::ApplyCommandLine()
{
    const CommandLinePlan plan = PlanCommandLine(m_application.ProgramArguments, m_clock.now().time(), m_application.startTime());
    if (!plan.goOn) {
        m_application.endBeforeRunning(plan.whyNot);
        return;
    }
    if (!plan.note.isEmpty())
        m_application.tellOnStandardError(plan.note);
    if (!plan.message.isEmpty())
        m_application.showMessage(plan.message);
    if (plan.hour >= 0)
        pressRowButton(m_hourButtons, size_t(plan.hour), [this] { SpeedButton1Click(); });
    if (plan.minute >= 0)
        pressRowButton(m_minuteButtons, size_t(plan.minute / 5), [this] { SpeedButtonM1Click(); });
    if (plan.activity > 0)
        pressRowButton(m_activityButtons, size_t(plan.activity - 1), [this] { SpeedButtonD1Click(); });
    if (!plan.banner.isEmpty()) {
        m_bannerMessage = plan.banner;
        m_run->setMessage(plan.banner);
        ui.MsgPanel->setText(BannerText(plan.banner));
        // A long message runs past the banner's edge: the rest is read by
        // pointing at it or by Tab to it, and a screen reader reads it whole
        // with the alarm.
        if (CutLineReader::isCut(ui.MsgPanel)) {
            ui.MsgPanel->setToolTip(plan.banner);
            new CutLineReader(ui.MsgPanel);
        }
        ui.MsgPanel->show();
    }
    if (plan.pressStart && ui.StartButton->isEnabled())
        ui.StartButton->click();
}

// The settings strip is made when first uncovered: most starts never open it.
void TMainForm::makeSettingsStrip()
{
    if (m_settingsStrip)
        return;
    m_settingsStrip = new SettingsStrip(m_application, [this] { return m_alarm.settingsMatchFile(); }, m_style, this);
    m_settingsStrip->setGeometry(ui.InitPanel->geometry());  // under the banner that covers it
    m_settingsStrip->stackUnder(ui.InitPanel);
    m_settingsStrip->hide();
    // Each choice takes effect at once, whether or not it is ever saved.
    SettingsStrip* const strip = m_settingsStrip;
    connect(strip, &SettingsStrip::soundModeChosen, this, [this](int mode) { m_alarm.setSoundMode(mode); });
    connect(strip, &SettingsStrip::beepCountChosen, this, [this](int count) { m_alarm.setBeepCount(count); });
    connect(strip, &SettingsStrip::waitMinutesChosen, this, [this](int minutes) { m_alarm.setWaitMinutes(minutes); });
    connect(strip, &SettingsStrip::taskbarOnlyChosen, this, [this](bool only) { m_alarm.setTaskbarOnly(only); });
    connect(strip, &SettingsStrip::wavePathChosen, this, [this](const QString& path) { m_alarm.setWavePath(path); });
    connect(strip, &SettingsStrip::midiPathChosen, this, [this](const QString& path) { m_alarm.setMidiPath(path); });
    connect(strip, &SettingsStrip::defaultIntervalChosen, this, [this](int mode) {
        m_alarm.chooseDefaultInterval(mode);
        checkIntervalButton(mode);
    });
    connect(strip, &SettingsStrip::saveAsked, this, &TMainForm::saveSettings);
    connect(strip, &SettingsStrip::closed, this, [this] {
        // The keyboard goes back to 動作設定, not on to whatever button follows the strip.
        const bool focusInStrip = m_settingsStrip->isAncestorOf(QApplication::focusWidget());
        coverSettingsStrip(true);
        if (focusInStrip)
            ui.SetUpSpeedButton->setFocus(Qt::TabFocusReason);
    });
    strip->showSettings(state(), m_alarm.defaultInterval());
    ReadListsAloud(m_settingsStrip, m_announcer);
    orderTabStops();
}

void TMainForm::saveSettings()
{
    // The user's configuration folder may not exist yet; the program's own does.
    if (m_folders.size() > 1)
        QDir().mkpath(m_folders.constFirst());
    if (m_alarm.saveSettings())
        m_announcer->say(SavedSpeech());
    else
        m_application.showMessage(SaveFailedMessage);
}

// Checking a button that was not checked runs its handler; other indices check none.
void TMainForm::checkIntervalButton(int index)
{
    QRadioButton* const buttons[] = {ui.Int1RadioButton, ui.Int2RadioButton, ui.Int3RadioButton};
    if (index >= 0 && index < 3)
        buttons[index]->setChecked(true);
}

void TMainForm::ApplicationRestore()
{
    showNormal();
    // The firing's own restore leaves the keyboard to its focus step.
    if (!m_restoringForAlarm)
        m_application.bringMainWindowToFront();
}

void TMainForm::FormClose()
{
    m_run->close();
}

void TMainForm::CloseSpeedButtonClick()
{
    close();
}

void TMainForm::SpeedButton1Click()
{
    const QDateTime now = m_clock.now();
    for (size_t i = 0; i < m_hourButtons.size(); ++i) {
        QToolButton* button = m_hourButtons[i];
        setButtonTextColor(button, Black);
        if (button->isChecked()) {
            m_alarm.chooseHour(int(i), now);
            setButtonTextColor(button, Blue);
        }
    }
    showPickedTime(now.time());
}

void TMainForm::SpeedButtonM1Click()
{
    const QDateTime now = m_clock.now();
    for (size_t i = 0; i < m_minuteButtons.size(); ++i) {
        QToolButton* button = m_minuteButtons[i];
        setButtonTextColor(button, Black);
        if (button->isChecked()) {
            m_alarm.chooseMinute(int(i) * 5, now);
            setButtonTextColor(button, Blue);
        }
    }
    showPickedTime(now.time());
}

// The activity stays chosen when its button is put up, but its voice goes.
void TMainForm::SpeedButtonD1Click()
{
    m_alarm.releaseActivity();
    for (size_t i = 0; i < m_activityButtons.size(); ++i) {
        if (m_activityButtons[i]->isChecked()) {
            m_alarm.chooseActivity(int(i) + 1);
            break;
        }
    }
    ui.ClearSpeedButton->setEnabled(true);
    enableStartWhenComplete();
}

// What follows picking an hour or a minute, even when it put the down button up.
void TMainForm::showPickedTime(QTime now)
{
    UpdatePlanColor(now);
    ui.PlanTimePanel1->setText(m_alarm.planLabel());
    ui.PlanTimePanel2->setText(state().AlarmHour + QLatin1Char(':') + state().AlarmMinute);
    ui.ClearSpeedButton->setEnabled(true);
    enableStartWhenComplete();
    m_announcer->say(PlanSpeech(m_alarm.planLabel()));
}

void TMainForm::enableStartWhenComplete()
{
    if (m_alarm.complete())
        ui.StartButton->setEnabled(true);
}

// Yellow when the planned time of day has come today, aqua while it is ahead.
// Worked out when the time is picked, not as time passes.
void TMainForm::UpdatePlanColor(QTime now)
{
    if (state().AlarmHour == UnsetMarker || state().AlarmMinute == UnsetMarker)
        return;
    const QColor color = PlannedTimeHasCome(state().AlarmHour, state().AlarmMinute, now) ? Yellow : Aqua;
    SetTextColor(ui.PlanTimePanel1, QPalette::WindowText, color);
    SetTextColor(ui.PlanTimePanel2, QPalette::WindowText, color);
}

void TMainForm::StartButtonClick()
{
    const QString alarmText = m_alarm.alarmText();
    m_announcer->say(ArmedSpeech(alarmText));
    if (state().TaskbarOnly) {
        m_application.setTitle(alarmText);
        m_application.ShowMainWindowAtStart = false;
    } else {
        setWindowTitle(alarmText);
    }
    minimizeForCountdown();
    makeAlarmPanel();
    m_run->start();
}

// Out of the way while the alarm counts down, with the alarm in the taskbar entry.
void TMainForm::minimizeForCountdown()
{
    if (state().TaskbarOnly)
        m_application.minimizeToTaskbar();
    else
        showMinimized();
}

// The alarm panel is made when an alarm is armed, ready for its firing:
// most starts of the program never show it.
void TMainForm::makeAlarmPanel()
{
    if (m_alarmPanel)
        return;
    m_alarmPanel = new AlarmPanel(m_application, m_photoCaption, this);
    connect(m_alarmPanel, &AlarmPanel::acknowledged, m_run, &AlarmRun::acknowledge);
    connect(m_alarmPanel, &AlarmPanel::snoozeAsked, this, &TMainForm::MoreButtonClick);
    m_run->setPictureSize(m_alarmPanel->pictureSize());
    orderTabStops();
    m_alarmGuard = new InputGuard(this, m_clock, InputGuard::Arming::ByCaller, InputGuardState::Keys::OnPurpose);
    m_alarmGuard->guardAnswers(m_alarmPanel->message(), m_alarmPanel->answerButtons());
    connect(m_alarmGuard, &InputGuard::answersTaken, this, &TMainForm::showAnswersTaken);
}

// The buttons look unavailable while they take nothing, and a screen reader
// hears when they start to, and how to reach them by keys.
void TMainForm::showAnswersTaken(bool taken)
{
    m_alarmPanel->showAnswersTaken(taken);
    if (taken)
        m_announcer->say(AnswersTakenSpeech());
}

// Tab goes from the pickers and the command buttons (all hidden under the
// alarm panel once it shows) to the alarm's two buttons and pictures, on to
// the settings strip, the interval buttons and the mark, whichever of the
// parts made when first needed exist.
void TMainForm::orderTabStops()
{
    QList<QWidget*> order;
    order << QList<QWidget*>(m_hourButtons.begin(), m_hourButtons.end())
          << QList<QWidget*>(m_minuteButtons.begin(), m_minuteButtons.end())
          << QList<QWidget*>(m_activityButtons.begin(), m_activityButtons.end());
    order << ui.StartButton << ui.ClearSpeedButton << ui.SetUpSpeedButton << ui.CloseSpeedButton;
    if (m_alarmPanel)
        order << m_alarmPanel->tabStops();
    if (m_settingsStrip)
        order << m_settingsStrip->tabStops();
    order << ui.Int1RadioButton << ui.Int2RadioButton << ui.Int3RadioButton << ui.MarkImage << ui.MsgPanel;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMainForm::ClearSpeedButtonClick()
{
    m_run->clear();
    ui.StartButton->setEnabled(false);
    ui.PlanTimePanel1->clear();
    ui.PlanTimePanel2->clear();
    // The interval chosen for this alarm gives way to the saved default.
    checkIntervalButton(m_alarm.defaultInterval());
    for (QToolButton* button : m_hourButtons) {
        button->setChecked(false);
        setButtonTextColor(button, Black);
    }
    for (QToolButton* button : m_minuteButtons) {
        button->setChecked(false);
        setButtonTextColor(button, Black);
    }
    for (QToolButton* button : m_activityButtons)
        button->setChecked(false);
    ui.ClearSpeedButton->setEnabled(false);
    m_announcer->say(ClearedSpeech());
}

void TMainForm::SetUpSpeedButtonClick()
{
    makeSettingsStrip();
    coverSettingsStrip(false);
}

void TMainForm::coverSettingsStrip(bool covered)
{
    ui.InitPanel->setVisible(covered);
    hideControlsUnder(ui.InitPanel, covered);
}

// Controls that a panel lies over are hidden with it, so that they take
// neither the focus nor keys (a Space on a hidden Start would disarm the
// ringing alarm), and a screen reader does not read out what nobody can see.
void TMainForm::hideControlsUnder(const QWidget* cover, bool covered)
{
    const QRect area = cover->geometry();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != cover && area.contains(control->geometry()))
            control->setVisible(!covered);
    }
}

void TMainForm::Int1RadioButtonClick()
{
    m_alarm.chooseInterval(0);
}

void TMainForm::Int2RadioButtonClick()
{
    m_alarm.chooseInterval(1);
}

void TMainForm::Int3RadioButtonClick()
{
    m_alarm.chooseInterval(2);
}

void TMainForm::AlarmTimerTimer()
{
    m_run->tick();
}

void TMainForm::showClock(QTime now)
{
    const ClockFace face = ClockFaceAt(now);
    ui.NowTimePanel1->setText(face.twelveHour);
    ui.NowTimePanel2->setText(face.twentyFourHour);
    // The last minutes of the day lie past the bar's end, which shows full;
    // the bar itself would ignore a value out of its range.
    ui.TimeProgressBar->setValue(qMin(face.dayBar, ui.TimeProgressBar->maximum()));
}

// The window's part of the firing: up, on top, restored and focused, before
// the alarm's sound starts.
void TMainForm::fireAlarm()
{
    makeAlarmPanel();
    m_alarmPanel->showFiring(m_alarm.planLabel(), m_bannerMessage);
    m_alarmGuard->arm();
    hideControlsUnder(m_alarmPanel, true);
    m_alarmPanel->showActivity(state().AlarmActivity.toInt());
    setAccessibleName(AlarmWindowName());
    // On the shown window's handle: on the widget the flag would hide and re-create the window.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Comes up aside of another run's alarm of the same minute, and leaves
    // the keyboard where the user is typing: see the focus step below.
    m_application.stepAsideFromOtherAlarms();
    m_application.restoreWithoutFocus();
    m_restoringForAlarm = true;
    if (state().TaskbarOnly)
        m_application.restoreFromTaskbar();
    else
        showNormal();
    m_restoringForAlarm = false;
    // Keys typed on are the user's for the program they are typing into:
    // the window takes the keyboard once they have stopped a moment, and then
    // onto its message (the guard, armed above), where no key answers it.
    m_application.bringMainWindowUpWhenStill(InputGuardState::StillBeforeFocusMsecs);
    // A box of ours left open (the file chooser, a message) keeps the focus,
    // and with it the screen reader, which would not read the alarm until
    // the box is closed: it is told now.
    const bool underABox = QApplication::activeModalWidget() != nullptr;
    m_application.adoptOpenBoxes();
    if (underABox)
        m_announcer->say(m_alarmPanel->spokenText());
}

void TMainForm::showReport(const QString& text)
{
    m_application.showError(text, [this](QDialog& box) { guardOnShowing(box); });
}

// A box that comes up by itself, under a user who may be typing or clicking
// elsewhere, takes no key or press meant for what was there before.
void TMainForm::guardOnShowing(QWidget& box)
{
    new InputGuard(&box, m_clock, InputGuard::Arming::OnEachShow);
}

void TMainForm::ShowIntervalWarning(const QString& Remaining)
{
    const int activity = state().AlarmActivity.toInt();
    if (!IntDlg) {
        IntDlg = std::make_unique<TIntDlg>();
        guardOnShowing(*IntDlg);
    }
    const QString label = ActivityTable()[size_t(activity - 1)].label;
    IntDlg->fill(OwnPicture(QStringLiteral("activity%1").arg(activity)), WarningFirstLine(label, Remaining),
                 WarningSecondLine(Remaining), WarningSpeech(label, Remaining, WarningSecondLine(Remaining)));
    // A box still open from an earlier warning now shows this one.
    if (IntDlg->isVisible())
        return;
    m_application.execBox(*IntDlg);
    m_run->warningAnswered();
}

void TMainForm::MoreButtonClick()
{
    m_run->snooze();
}

// The sound has stopped: the window goes out of the way again.
void TMainForm::showSnoozed(const QString& rungText)
{
    // The time that has just rung, not the snoozed one.
    setWindowTitle(rungText);
    minimizeForCountdown();
    m_alarmPanel->showSnoozed(m_alarm.canSnooze(), NextRingText(state().AlarmHour, state().AlarmMinute));
    m_announcer->say(SnoozedSpeech(state().AlarmHour, state().AlarmMinute));
}

// One line for a screen reader: the window shows no countdown, and what it
// shows of the alarm (the plan, the banner) is not read out by itself.
void TMainForm::tellTimeLeft()
{
    const QString line = ComingBackSpeech(m_alarm.alarmText(), m_clock.now(), m_alarm.dueMoment(), m_bannerMessage);
    if (!line.isEmpty())
        m_announcer->say(line);
}

void TMainForm::MarkImageClick()
{
    if (!InfoDlg)
        InfoDlg = std::make_unique<TInfoDlg>();
    m_application.execBox(*InfoDlg);
}
