#include "ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    const QStringList entries = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return directory + entry;
    }
    return exact;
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
