#pragma once

#include "AlarmState.h"

#include <QByteArrayView>
#include <optional>

// The settings file "Tapbell.Ini" beside the program: one [TAPBELL] section
// with seven keys. Each operation reads the file afresh, once, and holds
// nothing of it afterwards, so the file may be edited from outside while the
// program runs.
// Paths keep the file's bytes exactly, whatever their encoding (PathText.h).

inline const QString SettingsFileBaseName = QStringLiteral("Tapbell.Ini");

// Reads an integer value: blanks, then a signed decimal number within 32 bits,
// or "$" (or "0x") and up to 32 bits of hexadecimal digits, nothing after.
std::optional<qint32> ParseSettingsInteger(QByteArrayView text);

// Fills the seven stored fields of `state` from the file at
// state.SettingsFileName; a missing key or an unreadable value gets its
// default. Returns why the file could not be read, in the system's words or
// naming what it is instead of a file (a pipe, ...), and then changes no
// field; empty when it was read.
QString LoadSettings(AlarmState& state);

// What start-up finds at state.SettingsFileName.
struct StartupSettings {
    bool found = false;  // a regular file is there, loaded if it could be read
    QString complaint;   // for something there that cannot be read: what to tell the user, or empty
};

// The sound of a first run: saving the settings as they first show gives an
// alarm that is heard. A file that asks for silence keeps it.
constexpr int FirstRunSoundMode = 1;  // beeps

// Loads the settings when a regular file is there. Nothing there is a first
// run and no complaint; anything else there (a directory, a pipe, a file that
// cannot be opened or is too large to read) is one, whose message names the
// file and the reason. A first run starts with FirstRunSoundMode.
StartupSettings LoadStartupSettings(AlarmState& state);

// Writes the seven keys with one read of the file and one replacement of it,
// all of them or, on failure, none. Copies of the program saving at the same
// moment take turns: a save waits up to a second for another's to end,
// through a lock on "Tapbell.Ini.lock" beside the file, and fails after that.
// The interval key is written from the interval list's selected index
// (-1 for none), not from state.IntervalMode.
bool SaveSettings(const AlarmState& state, int intervalListIndex);

// True when the file holds exactly these settings, read with the same
// defaults as LoadSettings; paths compare byte for byte.
bool SettingsMatchFile(const AlarmState& state, int intervalListIndex);
