#pragma once

#include "Alarm.h"
#include "DesktopNotifier.h"
#include "MediaPlayer.h"
#include "ui_AlarmPanel.h"
#include "ui_MainForm.h"
#include "ui_SettingsStrip.h"

#include <QTime>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class Announcer;
class Application;
class Beeper;
class Clock;
class QComboBox;
class TInfoDlg;
class TIntDlg;
class TMsgForm;
class MainFormStyle;
class Ticker;

// The main window: the pickers, the clock, the command buttons, the settings
// strip and the alarm panel. Its handlers pass the user's clicks and the
// clock's ticks to the Alarm and paint what it answers.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // `programDirectory` ends in "/": the settings file is looked for there,
    // or in the user's configuration folder when the program is installed system-wide.
    // `AlarmTimer` is started here, before FormCreate runs.
    TMainForm(Application& application, Alarm& alarm, const QString& programDirectory, Beeper& beeper,
              const Clock& clock, Ticker& AlarmTimer);
    ~TMainForm() override;

    void FormCreate();
    void ApplyCommandLine();
    void ApplicationRestore();
    void FormClose();
    void CloseSpeedButtonClick();

    void AlarmTimerTimer();
    void ShowIntervalWarning(const QString& Remaining);
    void MoreButtonClick();

    void MarkImageClick();
    void DoImageClick();
    void FaceImageMouseDown();
    void FaceImageMouseUp();

    void StartAlarmSound();
    QString ActivityVoiceFile() const;
    void BeepTimerTimer();
    void MediaPlayer1Notify();

    void SpeedButton1Click();
    void SpeedButtonM1Click();
    void SpeedButtonD1Click();
    void UpdatePlanColor(QTime now);
    void StartButtonClick();
    void ClearSpeedButtonClick();

    void SetUpSpeedButtonClick();
    void RegSpeedButtonClick();
    void CansSpeedButtonClick();
    void SoundComboBoxChange();
    void BeepTrackBarChange();
    void WaitComboBoxChange();
    void AlingComboBoxChange();
    void WaveSpeedButtonClick();
    void MidiSpeedButtonClick();
    void WaveEditClick();
    void MidiEditClick();
    void DispCheckBoxClick();
    void Int1RadioButtonClick();
    void Int2RadioButtonClick();
    void Int3RadioButtonClick();
    void WaveEditChange();
    void MidiEditChange();

private:
    void findButtonRows();
    void applyFormLook();
    void coverSettingsStrip(bool covered);
    void hideControlsUnder(const QWidget* cover, bool covered);
    void showActivities();
    void connectHandlers();
    void makeSettingsStrip();
    void showSettingsInStrip();
    void orderTabStops();
    template <typename Controls>
    void restyle(const Controls& controls);
    QString bannerMessage() const;
    void showPickedTime(QTime now);
    void enableStartWhenComplete();
    void checkIntervalButton(int index);
    void showClock(QTime now);
    void scheduleNextTick();
    bool clockShowsTime() const;
    void catchUpClock();
    void minimizeForCountdown();
    void makeAlarmPanel();
    void fireAlarm();
    void reportAtAlarm(const QString& text);
    QString loadPictureFile();
    QString activityLabel(const QString& activity) const;
    QPixmap activityPicture(const QString& activity) const;
    void saveSettingsOrSayItFailed();
    bool chooseFile(const QString& title, const QString& filter);
    void startBeepTimer();
    void stopBeeps();
    void playNextAlarmSound();
    bool play(const QString& fileName);
    void checkSoundOutput(bool atAlarm);

    Ui::TMainForm ui;
    QWidget* SettingsStrip = nullptr;  // made by makeSettingsStrip(), with the controls in stripUi
    Ui::SettingsStrip stripUi{};
    QFrame* AlarmPanel = nullptr;  // made by makeAlarmPanel(), with the controls in alarmUi
    Ui::AlarmPanel alarmUi{};
    QString m_photoCaption;  // shown while the photograph is held
    Application& m_application;
    Alarm& m_alarm;
    const AlarmState& state() const { return m_alarm.state(); }
    const QStringList m_folders;  // where the settings, voice and picture files are; settings go to the first
    Beeper& m_beeper;
    const Clock& m_clock;
    Ticker& AlarmTimer;
    // Made when first shown: most runs never show them.
    std::unique_ptr<TInfoDlg> InfoDlg;
    std::unique_ptr<TMsgForm> MsgForm;
    std::unique_ptr<TIntDlg> IntDlg;

    std::array<QToolButton*, 24> m_hourButtons;
    std::array<QToolButton*, 12> m_minuteButtons;
    std::array<QToolButton*, 8> m_activityButtons;
    QString m_lastChosenFile;  // offered again by the file dialog, in either role

    AlarmSound m_alarmSound;  // what is left to try of the ringing alarm's sound
    MediaPlayer MediaPlayer1;
    AudioOutputCheck m_soundCheck;  // whether the chosen sound can be heard here
    DesktopNotifier AlarmNotifier;
    QTimer BeepTimer;
    MainFormStyle* m_style = nullptr;  // for the controls the desktop style does not fit
    bool m_alarmComingUp = false;
    QStringList m_heldReports;  // what the alarm has to say once its sound has started
    Announcer* m_announcer = nullptr;  // tells a screen reader what an action has done
};
