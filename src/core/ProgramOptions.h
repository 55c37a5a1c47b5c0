#pragma once

#include <QString>
#include <QStringList>

// The two options every command-line program answers. Only an argument list
// that is exactly "--help" or "--version" is taken so; anything else is an alarm.
enum class ProgramOption { None, Help, Version };

ProgramOption ProgramOptionAsked(const QStringList& arguments);

// How to set an alarm from the command line, with where `settingsFile` is.
QString UsageText(const QString& settingsFile);

// "Tapbell 1.31".
QString VersionText(const QString& version);
