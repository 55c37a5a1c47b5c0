#pragma once

#include "MediaPlayer.h"
#include "ui_MainForm.h"

#include <QTimer>
#include <QWidget>

class Application;
class Beeper;
struct AlarmState;
class QComboBox;

// The main window: the pickers, the clock, the command buttons, the settings
// strip and the alarm panel. Its handlers carry out the program's steps on
// the shared AlarmState.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // `programDirectory` ends in "/": the settings file is looked for there.
    TMainForm(Application& application, AlarmState& state, const QString& programDirectory, Beeper& beeper);

    void FormCreate();
    void ApplicationRestore();
    void FormClose();
    void CloseSpeedButtonClick();

    void StartAlarmSound();
    QString ActivityVoiceFile() const;
    void BeepTimerTimer();
    void MediaPlayer1Notify();

    void SetUpSpeedButtonClick();
    void DispCheckBoxClick();
    void Int1RadioButtonClick();
    void Int2RadioButtonClick();
    void Int3RadioButtonClick();
    void WaveEditChange();
    void MidiEditChange();

private:
    void connectHandlers();
    void showSettingsInControls();
    void startBeepTimer();
    void playWave();
    void playMidi();

    Ui::TMainForm ui;
    Application& m_application;
    AlarmState& m_state;
    const QString m_programDirectory;
    Beeper& m_beeper;

    MediaPlayer MediaPlayer1;
    QTimer BeepTimer;
};
