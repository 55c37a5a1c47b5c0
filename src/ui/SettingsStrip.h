#pragma once

#include "ui_SettingsStrip.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

struct AlarmState;
class Application;
class QStyle;

// The settings strip under the pickers: the sound, the beeps, the snooze
// minutes, the taskbar mode, the WAVE and MIDI files and the interim
// warnings' default. It says each choice as the user makes it and holds
// none of them; 設定を保存 asks for a save and 閉じる asks the user first
// when the settings differ from the file.
class SettingsStrip : public QWidget {
    Q_OBJECT
public:
    // `settingsMatchFile` tells whether the settings file holds the settings
    // in effect. `comboStyle` draws the lists, which the desktop's style does not fit.
    SettingsStrip(Application& application, std::function<bool()> settingsMatchFile, QStyle* comboStyle,
                  QWidget* parent);

    // The settings read at start, and the warnings' default that was saved.
    void showSettings(const AlarmState& settings, int defaultInterval);

    // Its controls that take the focus, in the order Tab visits them: each
    // file's button beside its field, the strip's own buttons last.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    // What the user chose, to take effect at once. A list's choice is -1
    // when typed text names none of its items.
    void soundModeChosen(int mode);
    void beepCountChosen(int count);
    void waitMinutesChosen(int minutes);
    void taskbarOnlyChosen(bool taskbarOnly);
    void wavePathChosen(const QString& path);
    void midiPathChosen(const QString& path);
    // The warnings' default, which the alarm at hand takes too.
    void defaultIntervalChosen(int mode);
    // The settings are to be written to the file; a failure is the caller's to tell.
    void saveAsked();
    // Saved, or closed without saving: the strip is to be covered again.
    void closed();

private:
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
    void WaveEditChange();
    void MidiEditChange();

    void connectHandlers();
    bool chooseFile(const QString& title, const QString& filter);

    Ui::SettingsStrip ui;
    Application& m_application;
    const std::function<bool()> m_settingsMatchFile;
    QString m_lastChosenFile;  // offered again by the file dialog, in either role
};
