#pragma once

#include "ui_SettingsStrip.h"

#include <QList>
#include <QString>
#include <QWidget>

class Alarm;
class Application;
class QStyle;

// The settings strip under the pickers: the sound, the beeps, the snooze
// minutes, the taskbar mode, the WAVE and MIDI files and the interim
// warnings' default. Its controls write the settings into the Alarm as they
// change; 設定を保存 writes them to the file and 閉じる asks first when they
// differ from it.
class SettingsStrip : public QWidget {
    Q_OBJECT
public:
    // `folderToMake` is the user's configuration folder when the settings
    // file lives there (it may not exist yet), else empty. `comboStyle`
    // draws the lists, which the desktop's style does not fit.
    SettingsStrip(Application& application, Alarm& alarm, const QString& folderToMake, QStyle* comboStyle,
                  QWidget* parent);

    // Its controls that take the focus, in the order Tab visits them: each
    // file's button beside its field, the strip's own buttons last.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    // The warnings' default was chosen, which the alarm at hand takes too.
    void defaultIntervalChosen();
    // Saved, or closed without saving: the strip is to be covered again.
    void closed();
    // The settings file now holds the settings.
    void saved();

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
    void showSettings();
    void saveSettingsOrSayItFailed();
    bool chooseFile(const QString& title, const QString& filter);

    Ui::SettingsStrip ui;
    Application& m_application;
    Alarm& m_alarm;
    const QString m_folderToMake;
    QString m_lastChosenFile;  // offered again by the file dialog, in either role
};
