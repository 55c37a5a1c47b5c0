#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// Reads and writes "key=value" lines under "[section]" lines of a small INI
// file, the way the Windows private-profile functions do: section and key
// names match without regard to case, a written key replaces its line or is
// added at the end of its section, a missing section or file is added, and
// every other byte of the file stays as it was. A UTF-8 byte-order mark at
// the start, as some editors write, is passed over and kept. Every call goes
// to the file itself; nothing is cached between calls. Each call reads the
// file once, in time and memory linear in its size, and only a regular file
// of at most MaxFileSize bytes: a pipe or a device is never opened for
// reading, so no call can block on one.
class ProfileFile {
public:
    // Longest value a read returns, in bytes; longer values are cut. The
    // longest path Linux takes, so that a stored path reads back whole.
    static constexpr qsizetype MaxValueLength = 4095;

    // Longest file read, in bytes. A file is held in memory whole while it is
    // read or written, and a settings file is a few lines: a huge one (a
    // sparse file of 100 GB, say) would cost all the memory there is.
    static constexpr qint64 MaxFileSize = 128 * 1024 * 1024;

    // Why a file that is there could not be read: the system's error number
    // (EISDIR for a directory, EFBIG for a file longer than MaxFileSize, with
    // its size), or 0 and the type (S_IFIFO, S_IFCHR, ...) of a file that is
    // not a regular one.
    struct ReadError {
        int error = 0;
        unsigned fileType = 0;
        qint64 size = 0;
    };

    struct Values {
        // One per key asked for: the value as readString gives it, or nothing
        // for a key that is missing (so are all, when the file is).
        std::vector<std::optional<QByteArray>> values;
        // Set when something is there that could not be read.
        std::optional<ReadError> error;
    };

    struct Entry {
        QByteArrayView key;
        QByteArrayView value;
    };

    explicit ProfileFile(QString path);

    // The key's value without the blanks and quotes around it, cut to
    // MaxValueLength bytes; defaultValue when the file, section or key is
    // missing, or the file cannot be read.
    QByteArray readString(QByteArrayView section, QByteArrayView key,
                          const QByteArray& defaultValue = {}) const;

    // The values of several keys of one section, from one read of the file.
    Values readStrings(QByteArrayView section, const std::vector<QByteArrayView>& keys) const;

    // Writes key=value; a value that the read would change (blanks or a pair
    // of quotes around it) is wrapped in double quotes, so every value reads
    // back as written. The file is replaced atomically, so it always holds
    // either its old or its new contents. False when the write could not be
    // made (the file is then unchanged), or when the value holds a line break,
    // which would otherwise write lines of its own.
    bool writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) const;

    // Writes several keys (distinct names) with one read of the file and one
    // replacement of it, giving the same bytes as writing them one after the
    // other in this order. All or nothing: false, with the file unchanged,
    // when any value holds a line break or the file cannot be read or written.
    bool writeStrings(QByteArrayView section, const std::vector<Entry>& entries) const;

private:
    QString m_path;
};
