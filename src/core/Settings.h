#pragma once

#include "AlarmState.h"

#include <QByteArrayView>
#include <optional>

// The settings file "Tapbell.Ini" beside the program: one [TAPBELL] section
// with seven keys. Each operation opens the file afresh and holds nothing of
// it afterwards, so the file may be edited from outside while the program runs.
// Paths keep the file's bytes exactly, whatever their encoding (PathText.h).

inline const QString SettingsFileBaseName = QStringLiteral("Tapbell.Ini");

// Reads an integer value: blanks, then a signed decimal number within 32 bits,
// or "$" (or "0x") and up to 32 bits of hexadecimal digits, nothing after.
std::optional<qint32> ParseSettingsInteger(QByteArrayView text);

// Fills the seven stored fields of `state` from the file at
// state.SettingsFileName; what cannot be read gets its default.
void LoadSettings(AlarmState& state);

// Writes the seven keys in order and stops at the first write that fails.
// The interval key is written from the interval list's selected index
// (-1 for none), not from state.IntervalMode.
bool SaveSettings(const AlarmState& state, int intervalListIndex);

// True when the file holds exactly these settings, read with the same
// defaults as LoadSettings; paths compare byte for byte.
bool SettingsMatchFile(const AlarmState& state, int intervalListIndex);
