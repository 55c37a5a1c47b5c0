#pragma once

#include "ui_MainForm.h"

#include <QWidget>

class Application;
struct AlarmState;
class QComboBox;

// The main window: the pickers, the clock, the command buttons, the settings
// strip and the alarm panel. Its handlers carry out the program's steps on
// the shared AlarmState.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // `programDirectory` ends in "/": the settings file is looked for there.
    TMainForm(Application& application, AlarmState& state, const QString& programDirectory);

    void FormCreate();
    void ApplicationRestore();
    void CloseSpeedButtonClick();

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

    Ui::TMainForm ui;
    Application& m_application;
    AlarmState& m_state;
    const QString m_programDirectory;
};
