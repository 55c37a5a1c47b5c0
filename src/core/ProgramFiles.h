#pragma once

#include <QString>

// The directory of the running executable, with a trailing "/". The settings
// file, voice files and picture file are looked for there.
QString ProgramDirectory();

// The path of `name` in `directory` (which ends in "/"). File names from the
// original platform ignore case, so when no file has exactly that name, a
// regular file whose name differs only in case is taken; when neither exists
// the result is directory + name.
QString FileInDirectory(const QString& directory, const QString& name);
