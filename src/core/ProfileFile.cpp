#include "ProfileFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of the file as offsets: its text is [begin, textEnd), the line
// break after it [textEnd, end), empty on a last line without one.
struct LineSpan {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
};

// Calls visit(line) for each line while it returns true. Line breaks are
// "\r\n", "\n" or a lone "\r", so files from any system read.
template <typename Visit>
void forEachLine(QByteArrayView bytes, Visit visit)
{
    const char* const data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        qsizetype breakLength = 0;
        if (end < size)
            breakLength = (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
        if (!visit(LineSpan{start, end, end + breakLength}))
            return;
        start = end + breakLength;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A value the read would change: it strips blanks and one pair of quotes.
bool needsQuotes(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
    if (isBlank(value.front()) || isBlank(value.back()))
        return true;
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 byte-order mark the file starts with, or 0.
qsizetype byteOrderMarkLength(QByteArrayView bytes)
{
    return bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && QByteArray::fromRawData(a.data(), a.size()).compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    text = trimmedBlanks(text);
    if (!text.startsWith('['))
        return std::nullopt;
    text = text.sliced(1);
    const qsizetype close = text.indexOf(']');
    return trimmedBlanks(close < 0 ? text : text.first(close));
}

struct KeyLine {
    QByteArrayView key;
    QByteArrayView value;
};

// The key and value of a "key=value" line; comments and other lines give nothing.
std::optional<KeyLine> keyLine(QByteArrayView text)
{
    const QByteArrayView trimmed = trimmedBlanks(text);
    if (trimmed.startsWith(';'))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    QByteArrayView value = trimmedBlanks(trimmed.sliced(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return KeyLine{trimmedBlanks(trimmed.first(equals)), value};
}

// Where one section and some of its keys lie in a file's lines (the file
// without its byte-order mark). Only the first section of the name counts,
// and in it only the first line of each key.
struct Layout {
    bool sectionFound = false;
    std::vector<std::optional<LineSpan>> keyLines;
    // Where new lines go: after the section's last non-blank line (or its
    // header), so that blank separators stay before the next section; at the
    // end of the file for a new section.
    qsizetype insertAt = 0;
    // The line before insertAt is the last one and has no line break.
    bool insertAfterUnbrokenLine = false;
    // New lines end as the file's first line does.
    QByteArrayView newline = "\n";
};

Layout scan(QByteArrayView body, QByteArrayView section, const std::vector<QByteArrayView>& keys)
{
    Layout layout;
    layout.keyLines.resize(keys.size());
    bool inSection = false;
    bool firstLine = true;
    LineSpan last;
    forEachLine(body, [&](const LineSpan& line) {
        if (firstLine && line.end > line.textEnd)
            layout.newline = body.sliced(line.textEnd, line.end - line.textEnd);
        firstLine = false;
        last = line;
        // An empty line is neither a section, nor a key, nor the last non-blank one:
        // passed over at once, as a file can be millions of them.
        if (line.textEnd == line.begin)
            return true;
        const QByteArrayView text = body.sliced(line.begin, line.textEnd - line.begin);
        if (const auto name = sectionName(text)) {
            if (inSection)
                return false;  // the section ends here, and nothing after it matters
            if (sameName(*name, section)) {
                layout.sectionFound = inSection = true;
                layout.insertAt = line.end;
                layout.insertAfterUnbrokenLine = line.end == line.textEnd;
            }
        } else if (inSection && !trimmedBlanks(text).isEmpty()) {
            layout.insertAt = line.end;
            layout.insertAfterUnbrokenLine = line.end == line.textEnd;
            if (const auto entry = keyLine(text)) {
                for (size_t i = 0; i < keys.size(); ++i) {
                    if (!layout.keyLines[i] && sameName(entry->key, keys[i])) {
                        layout.keyLines[i] = line;
                        break;
                    }
                }
            }
        }
        return true;
    });
    if (!layout.sectionFound) {
        layout.insertAt = body.size();
        layout.insertAfterUnbrokenLine = !body.isEmpty() && last.end == last.textEnd;
    }
    return layout;
}

QByteArrayView valueOf(QByteArrayView body, const LineSpan& line)
{
    const QByteArrayView value = keyLine(body.sliced(line.begin, line.textEnd - line.begin))->value;
    return value.first(qMin(value.size(), ProfileFile::MaxValueLength));
}

struct FileBytes {
    bool exists = false;
    QByteArray bytes;
    std::optional<ProfileFile::ReadError> error;
};

// The whole file, read once. Anything but a regular file is refused without
// being opened for reading: a pipe would block, a device never end.
FileBytes readRegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    FileBytes file;
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            file.error = ProfileFile::ReadError{errno, 0};
        return file;
    }
    file.exists = true;
    if (S_ISDIR(status.st_mode)) {
        file.error = ProfileFile::ReadError{EISDIR, S_IFDIR};
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.error = ProfileFile::ReadError{0, unsigned(status.st_mode & S_IFMT)};
        return file;
    }
    // Non-blocking and checked again once open: it may have been replaced by a pipe since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error = ProfileFile::ReadError{errno, 0};
        return file;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        file.error = ProfileFile::ReadError{0, unsigned(status.st_mode & S_IFMT)};
        ::close(fd);
        return file;
    }
    const auto tooLarge = [&file](qint64 size) { file.error = ProfileFile::ReadError{EFBIG, 0, size}; };
    if (status.st_size > ProfileFile::MaxFileSize) {
        tooLarge(status.st_size);
        ::close(fd);
        return file;
    }
    // Sized once from the file's length, so that no copy is made on the way.
    file.bytes.resize(qsizetype(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == file.bytes.size()) {
            // It grew while being read.
            if (filled > ProfileFile::MaxFileSize) {
                tooLarge(filled);
                file.bytes.clear();
                break;
            }
            file.bytes.resize(qMin(filled + qMax<qsizetype>(filled / 2, 65536), ProfileFile::MaxFileSize + 1));
        }
        const ssize_t got = ::read(fd, file.bytes.data() + filled, size_t(file.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            file.error = ProfileFile::ReadError{errno, 0};
            file.bytes.clear();
            break;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    if (!file.error)
        file.bytes.resize(filled);
    return file;
}

}  // namespace

ProfileFile::ProfileFile(QString path)
    : m_path(std::move(path))
{
}

QByteArray ProfileFile::readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const
{
    return readStrings(section, {key}).values.front().value_or(defaultValue);
}

ProfileFile::Values ProfileFile::readStrings(QByteArrayView section, const std::vector<QByteArrayView>& keys) const
{
    Values found;
    found.values.resize(keys.size());
    const FileBytes file = readRegularFile(m_path);
    if (file.error) {
        found.error = file.error;
        return found;
    }
    const QByteArrayView body = QByteArrayView(file.bytes).sliced(byteOrderMarkLength(file.bytes));
    const Layout layout = scan(body, section, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (layout.keyLines[i])
            found.values[i] = valueOf(body, *layout.keyLines[i]).toByteArray();
    }
    return found;
}

bool ProfileFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) const
{
    return writeStrings(section, {Entry{key, value}});
}

bool ProfileFile::writeStrings(QByteArrayView section, const std::vector<Entry>& entries) const
{
    if (entries.empty())
        return true;  // as writing none of them one by one
    for (const Entry& entry : entries) {
        if (entry.value.contains('\n') || entry.value.contains('\r'))
            return false;
    }

    const FileBytes old = readRegularFile(m_path);
    if (old.error)
        return false;

    const QByteArrayView byteOrderMark = QByteArrayView(old.bytes).first(byteOrderMarkLength(old.bytes));
    const QByteArrayView body = QByteArrayView(old.bytes).sliced(byteOrderMark.size());
    std::vector<QByteArrayView> keys;
    for (const Entry& entry : entries)
        keys.push_back(entry.key);
    const Layout layout = scan(body, section, keys);

    std::vector<QByteArray> lines;
    for (const Entry& entry : entries) {
        lines.push_back(entry.key.toByteArray() + '='
                        + (needsQuotes(entry.value) ? '"' + entry.value.toByteArray() + '"' : entry.value.toByteArray()));
    }

    // Keys already there are replaced in their lines, in the order they stand.
    struct Replacement {
        LineSpan line;
        const QByteArray* text;
    };
    std::vector<Replacement> replacements;
    std::vector<QByteArray> inserted;
    if (!layout.sectionFound)
        inserted.push_back('[' + section.toByteArray() + ']');
    for (size_t i = 0; i < entries.size(); ++i) {
        if (layout.keyLines[i])
            replacements.push_back({*layout.keyLines[i], &lines[i]});
        else
            inserted.push_back(lines[i]);
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.line.begin < b.line.begin; });
    // A lone CR before a blank line ending in LF would read back as one CRLF
    // break, and that blank line would be gone.
    const QByteArrayView insertedBreak
        = layout.newline == QByteArrayView("\r") && layout.insertAt < body.size() && body[layout.insertAt] == '\n'
        ? QByteArrayView("\r\n") : layout.newline;

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The new contents go out piece by piece from the old bytes, never as a
    // second copy of the whole file in memory.
    bool written = true;
    const auto put = [&file, &written](QByteArrayView bytes) {
        if (written && !bytes.isEmpty())
            written = file.write(bytes.data(), bytes.size()) == bytes.size();
    };
    put(byteOrderMark);
    qsizetype at = 0;
    for (const Replacement& replacement : replacements) {
        put(body.sliced(at, replacement.line.begin - at));
        put(*replacement.text);
        at = replacement.line.textEnd;
    }
    put(body.sliced(at, layout.insertAt - at));
    if (!inserted.empty() && layout.insertAfterUnbrokenLine)
        put(layout.newline);
    for (const QByteArray& line : inserted) {
        put(line);
        put(insertedBreak);
    }
    put(body.sliced(layout.insertAt));
    // Flushed here: QSaveFile's commit() would rename a file whose buffered
    // write failed (a full disk) over the good one, and report success.
    if (!written || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
