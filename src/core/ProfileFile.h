#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads and writes "key=value" lines under "[section]" lines of a small INI
// file, the way the Windows private-profile functions do: section and key
// names match without regard to case, a written key replaces its line or is
// added at the end of its section, a missing section or file is added, and
// every other byte of the file stays as it was. A UTF-8 byte-order mark at
// the start, as some editors write, is passed over and kept. Every call goes
// to the file itself; nothing is cached between calls.
class ProfileFile {
public:
    // Longest value a read returns, in bytes; longer values are cut. The
    // longest path Linux takes, so that a stored path reads back whole.
    static constexpr qsizetype MaxValueLength = 4095;

    explicit ProfileFile(QString path);

    // The key's value without the blanks and quotes around it, cut to
    // MaxValueLength bytes; defaultValue when the file, section or key is missing.
    QByteArray readString(QByteArrayView section, QByteArrayView key,
                          const QByteArray& defaultValue = {}) const;

    // Writes key=value; a value that the read would change (blanks or a pair
    // of quotes around it) is wrapped in double quotes, so every value reads
    // back as written. The file is replaced atomically, so it always holds
    // either its old or its new contents. False when the write could not be
    // made (the file is then unchanged), or when the value holds a line break,
    // which would otherwise write lines of its own.
    bool writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) const;

private:
    QString m_path;
};
