#include "ProgramFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <unistd.h>

QString ProgramDirectory()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString UserConfigDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/tapbell/");
}

QStringList ProgramFolders(const QString& programDirectory, const QString& userConfigDirectory)
{
    // access() and not QFileInfo: it also sees a read-only mount.
    const bool systemWide = programDirectory.startsWith(QLatin1String("/usr/"))
        || ::access(QFile::encodeName(programDirectory).constData(), W_OK) != 0;
    if (!systemWide)
        return {programDirectory};
    return {userConfigDirectory, programDirectory};
}

QString FileInDirectory(const QString& directory, const QString& name)
{
    const QString exact = directory + name;
    if (name.isEmpty() || QFileInfo(exact).isFile())
        return exact;
    // The names alone are read: asking whether each entry is a file would
    // look at every file the folder holds or links to, and one on a file
    // system that has stopped answering would hold the caller for good.
    DIR* folder = ::opendir(QFile::encodeName(directory).constData());
    if (!folder)
        return exact;
    QString found = exact;
    while (const dirent* entry = ::readdir(folder)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName.compare(name, Qt::CaseInsensitive) == 0 && QFileInfo(directory + entryName).isFile()) {
            found = directory + entryName;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

QString FileInFolders(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders) {
        const QString path = FileInDirectory(folder, name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return folders.value(0) + name;
}
