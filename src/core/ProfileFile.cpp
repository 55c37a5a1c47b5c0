#include "ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

// One line of the file: its text and the line break after it (empty on a
// last line without one). Views into the file's bytes.
struct Line {
    QByteArrayView text;
    QByteArrayView lineBreak;
};

// Line breaks are "\r\n", "\n" or a lone "\r", so files from any system read.
std::vector<Line> splitLines(QByteArrayView bytes)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        qsizetype breakLength = 0;
        if (end < size)
            breakLength = (bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ? 2 : 1;
        lines.push_back({bytes.sliced(start, end - start), bytes.sliced(end, breakLength)});
        start = end + breakLength;
    }
    return lines;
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

// Where a section's lines lie: the index of its "[name]" line and one past its last line.
struct SectionRange {
    size_t header;
    size_t end;
};

std::optional<SectionRange> findSection(const std::vector<Line>& lines, QByteArrayView section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].text);
        if (!name || !sameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end].text))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const std::vector<Line>& lines, SectionRange range, QByteArrayView key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto entry = keyLine(lines[i].text);
        if (entry && sameName(entry->key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

ProfileFile::ProfileFile(QString path)
    : m_path(std::move(path))
{
}

QByteArray ProfileFile::readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const
{
    if (!QFileInfo(m_path).isFile())
        return defaultValue;
    const std::optional<QByteArray> bytes = readWholeFile(m_path);
    if (!bytes)
        return defaultValue;
    const std::vector<Line> lines = splitLines(QByteArrayView(*bytes).sliced(byteOrderMarkLength(*bytes)));
    const auto range = findSection(lines, section);
    if (!range)
        return defaultValue;
    const auto index = findKey(lines, *range, key);
    if (!index)
        return defaultValue;
    const QByteArrayView value = keyLine(lines[*index].text)->value;
    return value.first(qMin(value.size(), MaxValueLength)).toByteArray();
}

bool ProfileFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) const
{
    if (value.contains('\n') || value.contains('\r'))
        return false;

    QByteArray old;
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (!info.isFile())
            return false;
        const std::optional<QByteArray> bytes = readWholeFile(m_path);
        if (!bytes)
            return false;
        old = *bytes;
    }

    const QByteArrayView byteOrderMark = QByteArrayView(old).first(byteOrderMarkLength(old));
    std::vector<Line> lines = splitLines(QByteArrayView(old).sliced(byteOrderMark.size()));
    const QByteArrayView newline = (!lines.empty() && !lines.front().lineBreak.isEmpty())
        ? lines.front().lineBreak : QByteArrayView("\n");
    const QByteArray entry = key.toByteArray() + '='
        + (needsQuotes(value) ? '"' + value.toByteArray() + '"' : value.toByteArray());
    const QByteArray header = '[' + section.toByteArray() + ']';

    // New lines go after the section's last non-blank line, so that blank
    // separators stay before the next section; a new section goes at the end.
    std::vector<QByteArrayView> inserted;
    size_t insertAt = lines.size();
    if (const auto range = findSection(lines, section)) {
        if (const auto index = findKey(lines, *range, key)) {
            lines[*index].text = entry;
        } else {
            insertAt = range->header + 1;
            for (size_t i = range->header + 1; i < range->end; ++i) {
                if (!trimmedBlanks(lines[i].text).isEmpty())
                    insertAt = i + 1;
            }
            inserted = {entry};
        }
    } else {
        inserted = {header, entry};
    }
    if (!inserted.empty() && insertAt > 0 && lines[insertAt - 1].lineBreak.isEmpty())
        lines[insertAt - 1].lineBreak = newline;
    for (QByteArrayView text : inserted)
        lines.insert(lines.begin() + qsizetype(insertAt++), Line{text, newline});
    // A lone CR before a blank line ending in LF would read back as one CRLF
    // break, and that blank line would be gone.
    if (!inserted.empty() && newline == QByteArrayView("\r") && insertAt < lines.size()
        && lines[insertAt].text.isEmpty() && lines[insertAt].lineBreak.startsWith('\n'))
        lines[insertAt - 1].lineBreak = QByteArrayView("\r\n");

    QByteArray contents;
    contents.reserve(old.size() + header.size() + entry.size() + 4);
    contents.append(byteOrderMark);
    for (const Line& line : lines)
        contents.append(line.text).append(line.lineBreak);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Flushed here: QSaveFile's commit() would rename a file whose buffered
    // write failed (a full disk) over the good one, and report success.
    if (file.write(contents) != contents.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
