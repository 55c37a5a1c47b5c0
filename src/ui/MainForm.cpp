#include "MainForm.h"

#include "ActivityTable.h"
#include "AlarmState.h"
#include "Application.h"
#include "Beeper.h"
#include "FormFonts.h"
#include "ProgramFiles.h"
#include "Settings.h"

#include <QFileInfo>
#include <QSignalBlocker>

namespace {

const QString FirstRunMessage = QStringLiteral(
    "最初に「動作設定」をしてください．ＭＩＤＩやＷＡＶＥを使用する場合はＭＩＤＩ／ＷＡＶＥファイルのパスも設定します．");

// Three lines joined by a lone carriage return, as the caption was written.
const QString PhotoCaption = QStringLiteral(
    "  パキスタン北部のヒマラヤに匹敵する大山脈、それがカラコルムです．\r"
    "  ６～８０００ｍ級の山々に囲まれたこの地域では様々な民族が生活してます．\r"
    "  その中の一つ、フンザ地方にあるカリーマーバードの村を’９４に訪れた時に出会った少女です．");

// Selecting from the program runs no handler; a value outside the list
// leaves it without a selection.
void selectItem(QComboBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

TMainForm::TMainForm(Application& application, AlarmState& state, const QString& programDirectory, Beeper& beeper)
    : m_application(application)
    , m_state(state)
    , m_programDirectory(programDirectory)
    , m_beeper(beeper)
{
    ui.setupUi(this);
    MediaPlayer1.setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1.setParent(this);
    BeepTimer.setObjectName(QStringLiteral("BeepTimer"));
    BeepTimer.setParent(this);
    BeepTimer.setInterval(1000);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    ApplyFormFonts(this, "gothic", 12);
    m_application.setMainWindow(this);
    connectHandlers();
    FormCreate();
}

void TMainForm::connectHandlers()
{
    connect(&m_application, &Application::mainWindowClosing, this, &TMainForm::FormClose);
    connect(&BeepTimer, &QTimer::timeout, this, &TMainForm::BeepTimerTimer);
    connect(&MediaPlayer1, &MediaPlayer::Notify, this, &TMainForm::MediaPlayer1Notify);
    connect(ui.CloseSpeedButton, &QPushButton::clicked, this, &TMainForm::CloseSpeedButtonClick);
    connect(ui.OkButton, &QPushButton::clicked, this, &TMainForm::CloseSpeedButtonClick);
    connect(ui.SetUpSpeedButton, &QPushButton::clicked, this, &TMainForm::SetUpSpeedButtonClick);
    // Programmatic changes run these handlers too, as a user's change would.
    connect(ui.DispCheckBox, &QCheckBox::toggled, this, &TMainForm::DispCheckBoxClick);
    connect(ui.Int1RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int1RadioButtonClick(); });
    connect(ui.Int2RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int2RadioButtonClick(); });
    connect(ui.Int3RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) Int3RadioButtonClick(); });
    connect(ui.WaveEdit, &QLineEdit::textChanged, this, &TMainForm::WaveEditChange);
    connect(ui.MidiEdit, &QLineEdit::textChanged, this, &TMainForm::MidiEditChange);
}

void TMainForm::FormCreate()
{
    m_application.setOnRestore([this] { ApplicationRestore(); });
    m_state.SettingsFileName = FileInDirectory(m_programDirectory, SettingsFileBaseName);

    if (QFileInfo(m_state.SettingsFileName).isFile()) {
        LoadSettings(m_state);
        showSettingsInControls();
        ui.CaptionLabel->setText(PhotoCaption);
    } else {
        // The first run: greet, show the initial values and open the settings
        // strip. The settings file appears only when the user saves.
        m_application.showMessage(FirstRunMessage);
        showSettingsInControls();
        ui.SetUpSpeedButton->click();
    }
}

void TMainForm::showSettingsInControls()
{
    selectItem(ui.SoundComboBox, m_state.SoundMode);
    ui.WaveEdit->setText(m_state.WavePath);
    ui.MidiEdit->setText(m_state.MidiPath);
    {
        const QSignalBlocker quiet(ui.BeepTrackBar);
        ui.BeepTrackBar->setValue(m_state.BeepCount);  // the slider clamps; the count stays as loaded
    }
    ui.BeepPanel->setText(QString::number(m_state.BeepCount));
    selectItem(ui.WaitComboBox, m_state.WaitMinutes - 1);
    ui.DispCheckBox->setChecked(m_state.TaskbarOnly);
    selectItem(ui.AlingComboBox, m_state.IntervalMode);
    QRadioButton* const intervalButtons[] = {ui.Int1RadioButton, ui.Int2RadioButton, ui.Int3RadioButton};
    if (m_state.IntervalMode >= 0 && m_state.IntervalMode < 3)
        intervalButtons[m_state.IntervalMode]->setChecked(true);
}

void TMainForm::ApplicationRestore()
{
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::FormClose()
{
    MediaPlayer1.Close();
}

void TMainForm::CloseSpeedButtonClick()
{
    close();
}

void TMainForm::SetUpSpeedButtonClick()
{
    ui.InitPanel->hide();
}

void TMainForm::DispCheckBoxClick()
{
    m_state.TaskbarOnly = ui.DispCheckBox->isChecked();
}

void TMainForm::Int1RadioButtonClick()
{
    m_state.IntervalMode = 0;
}

void TMainForm::Int2RadioButtonClick()
{
    m_state.IntervalMode = 1;
}

void TMainForm::Int3RadioButtonClick()
{
    m_state.IntervalMode = 2;
}

void TMainForm::WaveEditChange()
{
    m_state.WavePath = ui.WaveEdit->text();
}

void TMainForm::MidiEditChange()
{
    m_state.MidiPath = ui.MidiEdit->text();
}

void TMainForm::StartAlarmSound()
{
    switch (m_state.SoundMode) {
    case 1:
        m_state.BeepsDone = 0;
        startBeepTimer();
        break;
    case 2:
        playWave();
        break;
    case 3:
        playMidi();
        break;
    default:
        break;
    }
}

// A sound that cannot play leaves the alarm silent, without a message and
// without falling back to another kind of sound.
void TMainForm::playWave()
{
    try {
        const QString voiceFile = ActivityVoiceFile();
        MediaPlayer1.FileName = QFileInfo(voiceFile).isFile() ? voiceFile : m_state.WavePath;
        MediaPlayer1.Open();
        MediaPlayer1.Play();
    } catch (const MediaError&) {
    }
}

void TMainForm::playMidi()
{
    try {
        if (!QFileInfo(m_state.MidiPath).isFile())
            return;
        MediaPlayer1.FileName = m_state.MidiPath;
        MediaPlayer1.Open();
        MediaPlayer1.Play();
    } catch (const MediaError&) {
    }
}

// The voice follows the pressed activity button; with none pressed the
// result is the directory itself, which is no file.
QString TMainForm::ActivityVoiceFile() const
{
    for (const Activity& activity : ActivityTable()) {
        const auto* button = findChild<QToolButton*>(QStringLiteral("SpeedButtonD%1").arg(activity.number));
        if (button->isChecked())
            return FileInDirectory(m_programDirectory, activity.voiceFile);
    }
    return m_programDirectory;
}

// Starting a running timer would restart its rhythm.
void TMainForm::startBeepTimer()
{
    if (!BeepTimer.isActive())
        BeepTimer.start();
}

void TMainForm::BeepTimerTimer()
{
    if (m_state.BeepsDone > m_state.BeepCount) {
        BeepTimer.stop();
        return;
    }
    m_beeper.beep();
    m_state.BeepsDone += 1;
}

void TMainForm::MediaPlayer1Notify()
{
    MediaPlayer1.Close();
}
