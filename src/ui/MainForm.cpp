#include "MainForm.h"

#include "ActivityTable.h"
#include "Alarm.h"
#include "AlarmClock.h"
#include "AlarmSound.h"
#include "AlarmTexts.h"
#include "Announcer.h"
#include "Application.h"
#include "Beeper.h"
#include "ClickNotifier.h"
#include "Clock.h"
#include "CommandLine.h"
#include "FormFonts.h"
#include "InfoDialog.h"
#include "IntDialog.h"
#include "IntervalWarning.h"
#include "LightPalette.h"
#include "MainFormStyle.h"
#include "MsgForm.h"
#include "OwnPictures.h"
#include "FormAccessibility.h"
#include "PickerRowKeys.h"
#include "PressNotifier.h"
#include "QuestionBox.h"
#include "ProgramFiles.h"
#include "PictureFile.h"
#include "Ticker.h"
#include "Settings.h"
#include "SpokenTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWindow>
#include <QLineEdit>
#include <QSignalBlocker>

#include <utility>

namespace {

const QString FirstRunMessage = QStringLiteral(
    "最初に「動作設定」をしてください．ＭＩＤＩやＷＡＶＥを使用する場合はＭＩＤＩ／ＷＡＶＥファイルのパスも設定します．");

// Three lines. They were joined by a lone carriage return, on which a Qt
// label does not break, so a line feed joins them here.
const QString PhotoCaption = QStringLiteral(
    "  パキスタン北部のヒマラヤに匹敵する大山脈、それがカラコルムです．\n"
    "  ６～８０００ｍ級の山々に囲まれたこの地域では様々な民族が生活してます．\n"
    "  その中の一つ、フンザ地方にあるカリーマーバードの村を’９４に訪れた時に出会った少女です．");

const QString PictureFileName = QStringLiteral("Tapbell.BMP");

const QString SaveFailedMessage = QStringLiteral("Tapbell.Iniファイルに設定値を保存できませんでした");

// %1 is the reason, as the sound output gives it.
const QString NoSoundAtStartMessage = QStringLiteral(
    "このコンピューターでは音を鳴らせません．\n%1\nアラームは画面に表示するだけになります．");
const QString NoSoundAtAlarmMessage = QStringLiteral("アラームの音を鳴らせません．\n%1");

const QColor Black(0x00, 0x00, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Aqua(0x00, 0xFF, 0xFF);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

void setTextColor(QWidget* control, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    control->setPalette(palette);
}

// Yellow reads only on a dark face: navy, as in the clock panels.
void showSnoozedTime(QLabel* panel)
{
    setTextColor(panel, QPalette::WindowText, Yellow);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Navy);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

void setButtonTextColor(QToolButton* button, const QColor& color)
{
    setTextColor(button, QPalette::ButtonText, color);
}

// The index of the item the list's text names, -1 for none: typed text that
// matches no item selects nothing.
int selectedIndex(const QComboBox* list)
{
    return list->isEditable() ? list->findText(list->currentText(), Qt::MatchExactly) : list->currentIndex();
}

// Selecting from the program runs no handler; a value outside the list
// leaves it without a selection.
void selectItem(QComboBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    // A narrow box shows the start of its text, not the end.
    if (list->lineEdit())
        list->lineEdit()->setCursorPosition(0);
}

}  // namespace

TMainForm::TMainForm(Application& application, Alarm& alarm, const QString& programDirectory, Beeper& beeper,
                     const Clock& clock, Ticker& AlarmTimer)
    : m_application(application)
    , m_alarm(alarm)
    , m_folders(ProgramFolders(programDirectory, UserConfigDirectory()))
    , m_beeper(beeper)
    , m_clock(clock)
    , AlarmTimer(AlarmTimer)
{
    // Installed before the widgets exist, so that none gets Qt's interface first.
    InstallFormAccessibility();
    ui.setupUi(this);
    ui.TimeProgressBar->reset();  // no value until the clock's first tick sets one
    MediaPlayer1.setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1.setParent(this);
    BeepTimer.setObjectName(QStringLiteral("BeepTimer"));
    BeepTimer.setParent(this);
    BeepTimer.setInterval(1000);
    BeepTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer lets the beeps wander by 50 ms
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
    AlarmTimer.start();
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
void connectButtonRow(TMainForm* form, const std::array<QToolButton*, N>& row, void (TMainForm::*handler)())
{
    for (QToolButton* button : row) {
        QObject::connect(button, &QToolButton::clicked, form, [form, row, button, handler] {
            if (button->isChecked()) {
                for (QToolButton* other : row) {
                    if (other != button)
                        other->setChecked(false);
                }
            }
            (form->*handler)();
        });
    }
}

// As a user's click that leaves the button down: the row's other buttons go
// up and the row's handler runs. (QAbstractButton::click() would put a down
// button up again.)
template <size_t N>
void pressRowButton(TMainForm* form, const std::array<QToolButton*, N>& row, size_t index, void (TMainForm::*handler)())
{
    for (size_t i = 0; i < N; ++i)
        row[i]->setChecked(i == index);
    (form->*handler)();
}

}  // namespace

void TMainForm::connectHandlers()
{
    connectButtonRow(this, m_hourButtons, &TMainForm::SpeedButton1Click);
    connectButtonRow(this, m_minuteButtons, &TMainForm::SpeedButtonM1Click);
    connectButtonRow(this, m_activityButtons, &TMainForm::SpeedButtonD1Click);
    connect(ui.StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
    connect(ui.ClearSpeedButton, &QPushButton::clicked, this, &TMainForm::ClearSpeedButtonClick);
    connect(new ClickNotifier(ui.MarkImage), &ClickNotifier::clicked, this, &TMainForm::MarkImageClick);

    connect(&m_application, &Application::mainWindowClosing, this, &TMainForm::FormClose);
    connect(&BeepTimer, &QTimer::timeout, this, &TMainForm::BeepTimerTimer);
    connect(&MediaPlayer1, &MediaPlayer::Notify, this, &TMainForm::MediaPlayer1Notify);
    connect(&MediaPlayer1, &MediaPlayer::Failed, this, &TMainForm::playNextAlarmSound);
    connect(&AlarmNotifier, &DesktopNotifier::activated, this, &TMainForm::ApplicationRestore);
    connect(&AudioOutputReports::instance(), &AudioOutputReports::givenUp, this, [this](const QString& reason) {
        if (m_alarm.phase() == Alarm::Phase::Ringing)
            reportAtAlarm(reason);
    });
    connect(ui.CloseSpeedButton, &QPushButton::clicked, this, &TMainForm::CloseSpeedButtonClick);
    connect(&AlarmTimer, &Ticker::timeout, this, &TMainForm::AlarmTimerTimer);
    connect(&m_application, &Application::mainWindowShown, this, &TMainForm::catchUpClock);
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
        return m_alarm.restartArguments(bannerMessage());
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
        m_application.showMessage(FirstRunMessage);
        checkIntervalButton(state().IntervalMode);
        ui.SetUpSpeedButton->click();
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
    if (!plan.message.isEmpty())
        m_application.showMessage(plan.message);
    if (plan.hour >= 0)
        pressRowButton(this, m_hourButtons, size_t(plan.hour), &TMainForm::SpeedButton1Click);
    if (plan.minute >= 0)
        pressRowButton(this, m_minuteButtons, size_t(plan.minute / 5), &TMainForm::SpeedButtonM1Click);
    if (plan.activity > 0)
        pressRowButton(this, m_activityButtons, size_t(plan.activity - 1), &TMainForm::SpeedButtonD1Click);
    if (!plan.banner.isEmpty()) {
        ui.MsgPanel->setText(plan.banner);
        ui.MsgPanel->show();
    }
    if (plan.pressStart && ui.StartButton->isEnabled())
        ui.StartButton->click();
}

// The command line's message, which the banner shows after a space.
QString TMainForm::bannerMessage() const
{
    return ui.MsgPanel->isHidden() ? QString() : ui.MsgPanel->text().mid(1);
}

// The settings strip is made when first uncovered: most starts never open it.
void TMainForm::makeSettingsStrip()
{
    if (SettingsStrip)
        return;
    SettingsStrip = new QWidget(this);
    stripUi.setupUi(SettingsStrip);
    SettingsStrip->setGeometry(ui.InitPanel->geometry());  // under the banner that covers it
    SettingsStrip->stackUnder(ui.InitPanel);
    SettingsStrip->hide();
    ApplyFormFonts(SettingsStrip, "gothic", 12);
    restyle(std::array<QWidget*, 3>{stripUi.SoundComboBox, stripUi.WaitComboBox, stripUi.AlingComboBox});
    connect(stripUi.RegSpeedButton, &QPushButton::clicked, this, &TMainForm::RegSpeedButtonClick);
    connect(stripUi.CansSpeedButton, &QPushButton::clicked, this, &TMainForm::CansSpeedButtonClick);
    connect(stripUi.WaveSpeedButton, &QPushButton::clicked, this, &TMainForm::WaveSpeedButtonClick);
    connect(stripUi.MidiSpeedButton, &QPushButton::clicked, this, &TMainForm::MidiSpeedButtonClick);
    // Selections made by the program are made with signals blocked, so these
    // run for the user's changes only.
    connect(stripUi.SoundComboBox, &QComboBox::editTextChanged, this, &TMainForm::SoundComboBoxChange);
    connect(stripUi.AlingComboBox, &QComboBox::editTextChanged, this, &TMainForm::AlingComboBoxChange);
    connect(stripUi.WaitComboBox, &QComboBox::currentIndexChanged, this, &TMainForm::WaitComboBoxChange);
    connect(stripUi.BeepTrackBar, &QSlider::valueChanged, this, &TMainForm::BeepTrackBarChange);
    connect(new ClickNotifier(stripUi.WaveEdit), &ClickNotifier::clicked, this, &TMainForm::WaveEditClick);
    connect(new ClickNotifier(stripUi.MidiEdit), &ClickNotifier::clicked, this, &TMainForm::MidiEditClick);
    // Programmatic changes run these handlers too, as a user's change would.
    connect(stripUi.DispCheckBox, &QCheckBox::toggled, this, &TMainForm::DispCheckBoxClick);
    connect(stripUi.WaveEdit, &QLineEdit::textChanged, this, &TMainForm::WaveEditChange);
    connect(stripUi.MidiEdit, &QLineEdit::textChanged, this, &TMainForm::MidiEditChange);
    showSettingsInStrip();
    ReadListsAloud(SettingsStrip);
    orderTabStops();
}

// The settings read at start, set into the strip's controls by the rules
// they would have been set by at start: some setters run their handler.
void TMainForm::showSettingsInStrip()
{
    selectItem(stripUi.SoundComboBox, state().SoundMode);
    stripUi.WaveEdit->setText(state().WavePath);
    stripUi.MidiEdit->setText(state().MidiPath);
    {
        const QSignalBlocker quiet(stripUi.BeepTrackBar);
        stripUi.BeepTrackBar->setValue(state().BeepCount);  // the slider clamps; the count stays as loaded
    }
    stripUi.BeepPanel->setText(QString::number(state().BeepCount));
    selectItem(stripUi.WaitComboBox, state().WaitMinutes - 1);
    stripUi.DispCheckBox->setChecked(state().TaskbarOnly);
    // The saved default, which the interval buttons may have left for this alarm.
    selectItem(stripUi.AlingComboBox, m_alarm.defaultInterval());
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
    raise();
    activateWindow();
}

void TMainForm::FormClose()
{
    AlarmNotifier.withdraw();
    MediaPlayer1.Close();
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

void TMainForm::SpeedButtonD1Click()
{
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
    ui.PlanTimePanel1->setText(state().AlarmHourLabel + QLatin1Char(':') + state().AlarmMinute);
    ui.PlanTimePanel2->setText(state().AlarmHour + QLatin1Char(':') + state().AlarmMinute);
    ui.ClearSpeedButton->setEnabled(true);
    enableStartWhenComplete();
    scheduleNextTick();  // a time picked while armed may be due now
    m_announcer->say(PlanSpeech(ui.PlanTimePanel1->text()));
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
    setTextColor(ui.PlanTimePanel1, QPalette::WindowText, color);
    setTextColor(ui.PlanTimePanel2, QPalette::WindowText, color);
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
    m_alarm.start(m_clock.now());
    scheduleNextTick();  // started inside its minute, it fires at once
    // Said now, while there is time to fix it. This also loads the sound
    // library now rather than at the alarm minute, where the load would hold
    // back the alarm's sound by tens of ms.
    checkSoundOutput(false);
}

// Nothing is said for an alarm that is meant to be silent.
void TMainForm::checkSoundOutput(bool atAlarm)
{
    if (!m_alarm.makesSound())
        return;
    m_soundCheck.start([this, atAlarm](const QString& failure) {
        if (failure.isEmpty())
            return;
        if (atAlarm)
            reportAtAlarm(NoSoundAtAlarmMessage.arg(failure));
        else
            m_application.showMessage(NoSoundAtStartMessage.arg(failure));
    });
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
    if (AlarmPanel)
        return;
    AlarmPanel = new QFrame(this);
    alarmUi.setupUi(AlarmPanel);
    AlarmPanel->hide();
    AlarmPanel->move(0, 0);
    ApplyFormFonts(AlarmPanel, "gothic", 12);
    alarmUi.FaceImage->setPixmap(OwnPicture(QStringLiteral("photo")));
    alarmUi.CaptionLabel->setText(m_photoCaption);
    for (const Activity& activity : ActivityTable()) {
        auto* picture = AlarmPanel->findChild<QLabel*>(QStringLiteral("DoImage%1").arg(activity.number));
        picture->setPixmap(OwnPicture(QStringLiteral("activity%1").arg(activity.number)));
        picture->setAccessibleName(activity.label);
    }
    connect(new ClickNotifier(alarmUi.DoImage), &ClickNotifier::clicked, this, &TMainForm::DoImageClick);
    auto* facePress = new PressNotifier(alarmUi.FaceImage);
    connect(facePress, &PressNotifier::pressed, this, &TMainForm::FaceImageMouseDown);
    connect(facePress, &PressNotifier::released, this, &TMainForm::FaceImageMouseUp);
    connect(alarmUi.OkButton, &QPushButton::clicked, this, &TMainForm::CloseSpeedButtonClick);
    connect(alarmUi.MoreButton, &QPushButton::clicked, this, &TMainForm::MoreButtonClick);
    orderTabStops();
}

// Tab goes from the pickers and the command buttons (all hidden under the
// alarm panel once it shows) to the alarm's two buttons, on to the settings
// strip and the interval buttons, whichever of the parts made when first
// needed exist.
void TMainForm::orderTabStops()
{
    QList<QWidget*> order;
    order << QList<QWidget*>(m_hourButtons.begin(), m_hourButtons.end())
          << QList<QWidget*>(m_minuteButtons.begin(), m_minuteButtons.end())
          << QList<QWidget*>(m_activityButtons.begin(), m_activityButtons.end());
    order << ui.StartButton << ui.ClearSpeedButton << ui.SetUpSpeedButton << ui.CloseSpeedButton;
    if (AlarmPanel)
        order << alarmUi.OkButton << alarmUi.MoreButton;
    if (SettingsStrip)
        order << stripUi.BeepTrackBar << stripUi.WaitComboBox << stripUi.SoundComboBox << stripUi.DispCheckBox
              << stripUi.WaveSpeedButton << stripUi.WaveEdit << stripUi.MidiSpeedButton << stripUi.MidiEdit
              << stripUi.AlingComboBox << stripUi.RegSpeedButton << stripUi.CansSpeedButton;
    order << ui.Int1RadioButton << ui.Int2RadioButton << ui.Int3RadioButton;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

QString TMainForm::activityLabel(const QString& activity) const
{
    return findChild<QLabel*>(QStringLiteral("LabelD") + activity)->text();
}

QPixmap TMainForm::activityPicture(const QString& activity) const
{
    return OwnPicture(QStringLiteral("activity") + activity);
}

void TMainForm::ClearSpeedButtonClick()
{
    m_alarm.clear();
    ui.StartButton->setEnabled(false);
    ui.PlanTimePanel1->clear();
    ui.PlanTimePanel2->clear();
    MediaPlayer1.Close();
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

void TMainForm::RegSpeedButtonClick()
{
    saveSettingsOrSayItFailed();
    coverSettingsStrip(true);
}

void TMainForm::CansSpeedButtonClick()
{
    if (!m_alarm.settingsMatchFile()) {
        switch (AskYesNoCancel(m_application, QStringLiteral("警告"), QStringLiteral("データは更新されています。保存しますか？"))) {
        case Answer::Cancel:
            return;
        case Answer::Yes:
            saveSettingsOrSayItFailed();
            break;
        case Answer::No:
            break;
        }
    }
    coverSettingsStrip(true);
}

void TMainForm::saveSettingsOrSayItFailed()
{
    // The user's configuration folder may not exist yet; the program's own does.
    if (m_folders.size() > 1)
        QDir().mkpath(m_folders.constFirst());
    if (!m_alarm.saveSettings())
        m_application.showMessage(SaveFailedMessage);
    else
        m_announcer->say(SavedSpeech());
}

void TMainForm::SoundComboBoxChange()
{
    m_alarm.setSoundMode(selectedIndex(stripUi.SoundComboBox));
}

void TMainForm::BeepTrackBarChange()
{
    m_alarm.setBeepCount(stripUi.BeepTrackBar->value());
    stripUi.BeepPanel->setText(QString::number(state().BeepCount));
}

void TMainForm::WaitComboBoxChange()
{
    m_alarm.setWaitMinutes(stripUi.WaitComboBox->currentIndex() + 1);
}

void TMainForm::AlingComboBoxChange()
{
    m_alarm.chooseDefaultInterval(selectedIndex(stripUi.AlingComboBox));
    checkIntervalButton(state().IntervalMode);
    scheduleNextTick();
}

void TMainForm::WaveSpeedButtonClick()
{
    if (chooseFile(QStringLiteral("ＷＡＶＥファイルを選択してください"), QStringLiteral("WAVE Files (*.WAV)")))
        stripUi.WaveEdit->setText(m_lastChosenFile);
}

void TMainForm::MidiSpeedButtonClick()
{
    if (chooseFile(QStringLiteral("ＭＩＤＩファイルを選択してください"), QStringLiteral("MIDI Files (*.MID)")))
        stripUi.MidiEdit->setText(m_lastChosenFile);
}

// One file dialog for both paths: it offers the name last chosen in it,
// whichever path that was for. Its filters ignore case, as the original
// platform's file names do.
bool TMainForm::chooseFile(const QString& title, const QString& filter)
{
    QFileDialog OpenDialog1(this, title);
    OpenDialog1.setPalette(LightPalette());
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    OpenDialog1.setNameFilter(filter);
    if (!m_lastChosenFile.isEmpty())
        OpenDialog1.selectFile(m_lastChosenFile);
    if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty())
        return false;
    m_lastChosenFile = OpenDialog1.selectedFiles().constFirst();
    return true;
}

void TMainForm::WaveEditClick()
{
    stripUi.WaveEdit->selectAll();
}

void TMainForm::MidiEditClick()
{
    stripUi.MidiEdit->selectAll();
}

void TMainForm::DispCheckBoxClick()
{
    m_alarm.setTaskbarOnly(stripUi.DispCheckBox->isChecked());
}

void TMainForm::Int1RadioButtonClick()
{
    m_alarm.chooseInterval(0);
    scheduleNextTick();
}

void TMainForm::Int2RadioButtonClick()
{
    m_alarm.chooseInterval(1);
    scheduleNextTick();
}

void TMainForm::Int3RadioButtonClick()
{
    m_alarm.chooseInterval(2);
    scheduleNextTick();
}

void TMainForm::WaveEditChange()
{
    m_alarm.setWavePath(stripUi.WaveEdit->text());
}

void TMainForm::MidiEditChange()
{
    m_alarm.setMidiPath(stripUi.MidiEdit->text());
}

void TMainForm::StartAlarmSound()
{
    const QString voiceFile = ActivityVoiceFile();
    m_alarmSound = m_alarm.sound(QFileInfo(voiceFile).isFile() ? voiceFile : QString());
    playNextAlarmSound();
    checkSoundOutput(true);
}

// A file that cannot play is passed over without a message; when none
// plays, the beeps sound instead. A file can also fail once its device has
// opened in the background, and the player's Failed brings us back here.
void TMainForm::playNextAlarmSound()
{
    while (!m_alarmSound.files.isEmpty()) {
        if (play(m_alarmSound.files.takeFirst()))
            return;
    }
    if (std::exchange(m_alarmSound.beeps, false)) {
        m_alarm.startBeeps();
        startBeepTimer();
    }
}

bool TMainForm::play(const QString& fileName)
{
    try {
        MediaPlayer1.FileName = fileName;
        MediaPlayer1.Open();
        MediaPlayer1.Play();
        return true;
    } catch (const MediaError&) {
        return false;
    }
}

// The voice follows the pressed activity button; with none pressed the
// result is the directory itself, which is no file.
QString TMainForm::ActivityVoiceFile() const
{
    for (size_t i = 0; i < m_activityButtons.size(); ++i) {
        if (m_activityButtons[i]->isChecked())
            return FileInFolders(m_folders, ActivityTable()[i].voiceFile);
    }
    return m_folders.constFirst();
}

// Starting a running timer would restart its rhythm.
void TMainForm::startBeepTimer()
{
    if (!BeepTimer.isActive())
        BeepTimer.start();
}

// A beep still waiting for the sound output to open would come after the
// beeps are over, or after the alarm was answered.
void TMainForm::stopBeeps()
{
    BeepTimer.stop();
    m_beeper.cancelWaitingBeep();
}

void TMainForm::BeepTimerTimer()
{
    if (!m_alarm.nextBeep()) {
        stopBeeps();
        return;
    }
    m_beeper.beep();
}

void TMainForm::MediaPlayer1Notify()
{
    MediaPlayer1.Close();
}

void TMainForm::AlarmTimerTimer()
{
    const QDateTime now = m_clock.now();
    showClock(now.time());
    const TickDecision decision = m_alarm.tick(now);
    switch (decision.action) {
    case TickAction::Nothing:
        break;
    case TickAction::Warn:
        ShowIntervalWarning(decision.remaining);
        break;
    case TickAction::Fire:
        fireAlarm();
        break;
    }
    scheduleNextTick();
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

// The program sleeps until the next moment that changes anything it shows or
// does. The clock is read afresh: a warning box may have been open for a while.
// The first tick, a second after start, stands whatever happens before it.
void TMainForm::scheduleNextTick()
{
    if (AlarmTimer.isActive() && clockShowsTime())
        AlarmTimer.setNextTickIn(m_alarm.msecsToNextTick(m_clock.now(), isVisible() && !isMinimized()));
}

// Before the first tick the clock shows nothing yet, as at start.
bool TMainForm::clockShowsTime() const
{
    return !ui.NowTimePanel2->text().isEmpty();
}

// Back on screen after sleeping: the clock is put right at once, and wakes
// with each minute again. Nothing is decided here; the ticks do that.
void TMainForm::catchUpClock()
{
    if (!AlarmTimer.isActive() || !clockShowsTime())
        return;
    showClock(m_clock.now().time());
    scheduleNextTick();
}

void TMainForm::fireAlarm()
{
    AlarmTimer.stop();
    makeAlarmPanel();
    alarmUi.TimePanel->setText(QStringLiteral("予定 ") + ui.PlanTimePanel1->text());
    AlarmPanel->show();
    hideControlsUnder(AlarmPanel, true);
    alarmUi.DoImage->setPixmap(activityPicture(state().AlarmActivity));
    // What the panel shows, read before the focused button as the panel's
    // name; the picture reads as its activity, not as its tooltip's joke.
    AlarmPanel->setAccessibleName(AlarmPanelSpeech(alarmUi.AlarmLabel->text(), alarmUi.TimePanel->text(),
                                                   activityLabel(state().AlarmActivity)));
    alarmUi.DoImage->setAccessibleDescription(activityLabel(state().AlarmActivity));
    // On the shown window's handle: on the widget the flag would hide and re-create the window.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (state().TaskbarOnly)
        m_application.restoreFromTaskbar();
    else
        showNormal();
    // A picture that cannot be read is reported, but after the sound has
    // started: a decoration must never hold an alarm back.
    const QString pictureError = loadPictureFile();
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
    alarmUi.OkButton->setFocus();
    m_application.adoptOpenBoxes();
    m_alarmComingUp = true;
    QCoreApplication::processEvents();
    StartAlarmSound();
    m_alarmComingUp = false;
    AlarmNotifier.show(QStringLiteral("時間ですよ～"), AlarmNoticeText(m_alarm.alarmText(), bannerMessage()));
    if (!pictureError.isEmpty())
        m_heldReports.append(pictureError);
    for (const QString& report : std::exchange(m_heldReports, {}))
        m_application.showError(report);
}

// A box opened while the alarm comes up (the window is painted first, and
// whatever was waiting runs then) would hold back its sound until the box
// is closed: such a report waits until the sound has started.
void TMainForm::reportAtAlarm(const QString& text)
{
    if (m_alarmComingUp)
        m_heldReports.append(text);
    else
        m_application.showError(text);
}

// Tapbell.BMP beside the program replaces the photograph; an empty file
// leaves no picture. Returns the reason when the file cannot be read.
QString TMainForm::loadPictureFile()
{
    const QString fileName = FileInFolders(m_folders, PictureFileName);
    if (!QFileInfo::exists(fileName))
        return {};
    const PictureFile file = ReadPictureFile(fileName);
    if (!file.problem.isEmpty())
        return QStringLiteral("%1 を読み込めませんでした．\n%2").arg(fileName, file.problem);
    alarmUi.FaceImage->setPixmap(QPixmap::fromImage(file.picture));
    return {};
}

void TMainForm::ShowIntervalWarning(const QString& Remaining)
{
    const QString& activity = state().AlarmActivity;
    m_alarm.startBeeps();
    startBeepTimer();
    if (!IntDlg)
        IntDlg = std::make_unique<TIntDlg>();
    IntDlg->fill(activityPicture(activity), WarningFirstLine(activityLabel(activity), Remaining),
                 WarningSecondLine(Remaining));
    // A box still open from an earlier warning now shows this one.
    if (IntDlg->isVisible())
        return;
    m_application.execBox(*IntDlg);
    stopBeeps();
}

void TMainForm::MoreButtonClick()
{
    if (!m_alarm.canSnooze())
        return;
    AlarmNotifier.withdraw();
    stopBeeps();
    if (m_alarm.playsFile())
        MediaPlayer1.Close();
    // The time that has just rung, not the snoozed one.
    setWindowTitle(m_alarm.alarmText());
    minimizeForCountdown();
    m_alarm.snooze();
    alarmUi.AlarmLabel->setText(QStringLiteral("もう待たない！"));
    showSnoozedTime(alarmUi.TimePanel);
    alarmUi.MoreButton->setEnabled(m_alarm.canSnooze());
    AlarmTimer.start();
    m_announcer->say(SnoozedSpeech(state().AlarmHour, state().AlarmMinute));
}

void TMainForm::MarkImageClick()
{
    if (!InfoDlg)
        InfoDlg = std::make_unique<TInfoDlg>();
    m_application.execBox(*InfoDlg);
}

void TMainForm::DoImageClick()
{
    if (!MsgForm)
        MsgForm = std::make_unique<TMsgForm>();
    m_application.execBox(*MsgForm);
}

void TMainForm::FaceImageMouseDown()
{
    alarmUi.CaptionLabel->show();
    alarmUi.FaceImage->hide();
}

void TMainForm::FaceImageMouseUp()
{
    alarmUi.FaceImage->show();
    alarmUi.CaptionLabel->hide();
}
