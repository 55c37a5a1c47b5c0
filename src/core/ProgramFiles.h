#pragma once

#include <QString>
#include <QStringList>

// The directory of the running executable, with a trailing "/".
QString ProgramDirectory();

// The user's own folder for the program's files: $XDG_CONFIG_HOME/tapbell/
// (~/.config/tapbell/ by default), with a trailing "/".
QString UserConfigDirectory();

// The folders the settings file, voice files and picture file are looked
// for in, each with a trailing "/"; the settings file is written to the
// first. That is the program's own directory, the user's own where it was
// copied by hand. Installed system-wide (in a directory the user may not
// write, or anywhere under /usr/, which belongs to the package manager) it is
// the user's configuration folder, and then the program's directory.
QStringList ProgramFolders(const QString& programDirectory, const QString& userConfigDirectory);

// The path of `name` in `directory` (which ends in "/"). File names from the
// original platform ignore case, so when no file has exactly that name, a
// regular file whose name differs only in case is taken; when neither exists
// the result is directory + name.
QString FileInDirectory(const QString& directory, const QString& name);

// The first of the folders that holds `name` (by the rule above), or `name`
// in the first folder when none does.
QString FileInFolders(const QStringList& folders, const QString& name);
