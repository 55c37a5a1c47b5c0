#pragma once

#include "Alarm.h"
#include "ui_MainForm.h"

#include <QTime>
#include <QWidget>

#include <array>
#include <memory>

class AlarmPanel;
class AlarmRun;
class Announcer;
class Application;
class Beeper;
class Clock;
class InputGuard;
class SettingsStrip;
class TInfoDlg;
class TIntDlg;
class MainFormStyle;
class Ticker;
class WakeUp;

// The main window: the pickers, the clock, the command buttons, and the
// window's own part at the firing and the snooze. The settings strip and the
// alarm panel are parts of their own, which the window makes and wires; the
// alarm's run (AlarmRun) ticks, fires, rings and snoozes, and the window's
// handlers pass the user's clicks to it and to the Alarm and paint what they answer.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // `programDirectory` ends in "/": the settings file is looked for there,
    // or in the user's configuration folder when the program is installed system-wide.
    // `AlarmTimer` is started here, before FormCreate runs. `wakeUp` wakes a
    // sleeping computer for the armed alarm.
    TMainForm(Application& application, Alarm& alarm, const QString& programDirectory, Beeper& beeper,
              const Clock& clock, Ticker& AlarmTimer, WakeUp& wakeUp);
    ~TMainForm() override;

private:
    void FormCreate();
    void ApplyCommandLine();
    void ApplicationRestore();
    void FormClose();
    void CloseSpeedButtonClick();

    void AlarmTimerTimer();
    void ShowIntervalWarning(const QString& Remaining);
    void MoreButtonClick();
    void MarkImageClick();

    void SpeedButton1Click();
    void SpeedButtonM1Click();
    void SpeedButtonD1Click();
    void UpdatePlanColor(QTime now);
    void StartButtonClick();
    void ClearSpeedButtonClick();
    void SetUpSpeedButtonClick();
    void Int1RadioButtonClick();
    void Int2RadioButtonClick();
    void Int3RadioButtonClick();

    void findButtonRows();
    void applyFormLook();
    void coverSettingsStrip(bool covered);
    void hideControlsUnder(const QWidget* cover, bool covered);
    void showActivities();
    void connectHandlers();
    void makeSettingsStrip();
    void saveSettings();
    void orderTabStops();
    template <typename Controls>
    void restyle(const Controls& controls);
    void showPickedTime(QTime now);
    void enableStartWhenComplete();
    void checkIntervalButton(int index);
    void showClock(QTime now);
    void minimizeForCountdown();
    void makeAlarmPanel();
    void showAnswersTaken(bool taken);
    void fireAlarm();
    void showSnoozed(const QString& rungText);
    void tellTimeLeft();
    void showReport(const QString& text);
    void guardOnShowing(QWidget& box);

    Ui::TMainForm ui;
    // Made when first uncovered: most starts never open it.
    SettingsStrip* m_settingsStrip = nullptr;
    // Made when an alarm is armed, ready for its firing.
    AlarmPanel* m_alarmPanel = nullptr;
    InputGuard* m_alarmGuard = nullptr;  // made with the alarm panel, armed at each firing
    AlarmRun* m_run = nullptr;
    QString m_photoCaption;  // shown while the photograph is held
    QString m_bannerMessage;  // the command line's message, shown in the banner
    Application& m_application;
    Alarm& m_alarm;
    const AlarmState& state() const { return m_alarm.state(); }
    const QStringList m_folders;  // where the settings, voice and picture files are; settings go to the first
    const Clock& m_clock;
    Ticker& AlarmTimer;
    // Made when first shown: most runs never show them.
    std::unique_ptr<TInfoDlg> InfoDlg;
    std::unique_ptr<TIntDlg> IntDlg;

    std::array<QToolButton*, 24> m_hourButtons;
    std::array<QToolButton*, 12> m_minuteButtons;
    std::array<QToolButton*, 8> m_activityButtons;

    MainFormStyle* m_style = nullptr;  // for the controls the desktop style does not fit
    bool m_restoringForAlarm = false;
    Announcer* m_announcer = nullptr;  // tells a screen reader what an action has done
};
