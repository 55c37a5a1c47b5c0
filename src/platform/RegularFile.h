#pragma once

#include <QByteArray>
#include <QString>

// A file read whole, or why it was not. Only a regular file of at most the
// given size is read: a named pipe, a device or a directory in a file's place
// would make the reader wait for ever or read without end, and a huge file
// would hold it for seconds.
struct RegularFileContents {
    bool read = false;
    QByteArray bytes;
    QString problem;  // in words for the user, when not read
};

// `path` is the file name's bytes. Opening never waits on a pipe or device.
RegularFileContents ReadRegularFile(const QByteArray& path, qint64 sizeLimit);

// Opens the file as ReadRegularFile() does, for reading it bit by bit: the
// descriptor, blocking as usual, which the caller closes; or -1 and why not.
int OpenRegularFile(const QByteArray& path, qint64 sizeLimit, QString* problem);
