// The settings file may have been written by hand, by another system or by an
// older version. Writing one key into any such file must leave every other
// line as it was, byte for byte, and the key must read back as written.
//
// Input: section NUL key NUL value NUL file contents. Without a third NUL
// there is no file at all. Values with a line break must be refused and leave
// the file alone. Names the format cannot hold are passed over: a section
// name with "]" or a key with "=" (the reader ends the name there), either with
// a line break or blanks at the ends (the reader trims them), and a key that
// starts with ";" or "[" (a comment or a section line).

#include "FuzzSupport.h"
#include "ProfileFile.h"

#include <QFile>

#include <vector>

namespace {

constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool storableName(QByteArrayView name, QByteArrayView forbidden)
{
    for (char c : forbidden) {
        if (name.contains(c))
            return false;
    }
    return trimmed(name).size() == name.size();
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.toByteArray().compare(b, Qt::CaseInsensitive) == 0;
}

struct Line {
    QByteArray text;
    QByteArray lineBreak;
    bool operator==(const Line&) const = default;
};

// Lines end at "\r\n", "\n" or a lone "\r".
std::vector<Line> linesOf(QByteArrayView bytes)
{
    std::vector<Line> lines;
    while (!bytes.isEmpty()) {
        qsizetype end = 0;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        qsizetype breakLength = end == bytes.size() ? 0 : 1;
        if (breakLength && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            breakLength = 2;
        lines.push_back({bytes.first(end).toByteArray(), bytes.sliced(end, breakLength).toByteArray()});
        bytes = bytes.sliced(end + breakLength);
    }
    return lines;
}

QDebug operator<<(QDebug debug, const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        debug << line.text << line.lineBreak;
    return debug;
}

std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArrayView fields[3];
    for (QByteArrayView& field : fields) {
        const qsizetype end = input.indexOf('\0');
        field = end < 0 ? input : input.first(end);
        input = end < 0 ? QByteArrayView() : input.sliced(end + 1);
    }
    const auto [section, key, value] = fields;
    const bool fileExists = QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)).count('\0') >= 3;
    const QByteArray old = fileExists ? input.toByteArray() : QByteArray();

    if (!storableName(section, "]\r\n") || !storableName(key, "=\r\n") || key.startsWith(';') || key.startsWith('['))
        return 0;

    const QString path = FuzzWorkDir().filePath(QStringLiteral("Tapbell.Ini"));
    QFile::remove(path);
    if (fileExists) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(old) == old.size(), "could not write " << path);
    }

    // No stored value is longer than MaxValueLength, so this default tells a
    // missing key from an empty one.
    const QByteArray absent(ProfileFile::MaxValueLength + 1, 'x');
    const ProfileFile profile(path);
    const bool hadKey = profile.readString(section, key, absent) != absent;

    const bool wrote = profile.writeString(section, key, value);
    const std::optional<QByteArray> now = fileBytes(path);
    if (value.contains('\n') || value.contains('\r')) {
        FUZZ_CHECK(!wrote, "wrote a value with a line break: " << value.toByteArray());
        FUZZ_CHECK(fileExists ? now == old : !now, "a refused write changed the file to " << now.value_or("(none)"));
        return 0;
    }
    FUZZ_CHECK(wrote && now, "could not write [" << section.toByteArray() << "] " << key.toByteArray());

    const QByteArray expected = value.first(qMin(value.size(), ProfileFile::MaxValueLength)).toByteArray();
    const QByteArray reread = profile.readString(section, key, absent);
    FUZZ_CHECK(reread == expected, "[" << section.toByteArray() << "] " << key.toByteArray() << " wrote "
                                       << value.toByteArray() << ", read " << reread);

    // The byte-order mark stays; then the new lines are the old ones with the
    // key's line replaced, or with it (and its section line) inserted, where
    // the old last line may have gained the line break it lacked.
    const bool marked = old.startsWith(ByteOrderMark);
    FUZZ_CHECK(now->startsWith(ByteOrderMark) == marked, "byte-order mark changed: " << *now);
    const std::vector<Line> before = linesOf(QByteArrayView(old).sliced(marked ? 3 : 0));
    const std::vector<Line> after = linesOf(QByteArrayView(*now).sliced(marked ? 3 : 0));
    const size_t shorter = qMin(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (prefix + suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::vector<Line> removed(before.begin() + qsizetype(prefix), before.end() - qsizetype(suffix));
    std::vector<Line> added(after.begin() + qsizetype(prefix), after.end() - qsizetype(suffix));
    const QByteArray entryStart = key.toByteArray() + '=';
    const QByteArray newline = !before.empty() && !before.front().lineBreak.isEmpty() ? before.front().lineBreak : "\n";

    if (hadKey) {
        // Rewriting the same text changes nothing at all.
        FUZZ_CHECK(removed.size() == added.size() && removed.size() <= 1, "more than the key's line changed: before "
                                                                             << before << " after " << after);
        if (!removed.empty()) {
            const QByteArrayView oldText = trimmed(removed[0].text);
            const qsizetype equals = oldText.indexOf('=');
            FUZZ_CHECK(!oldText.startsWith(';') && equals >= 0 && sameName(trimmed(oldText.first(equals)), key),
                       "replaced a line that is not the key's: " << removed[0].text);
            FUZZ_CHECK(added[0].text.startsWith(entryStart) && added[0].lineBreak == removed[0].lineBreak,
                       "replacement line " << added[0].text << added[0].lineBreak);
        }
        return 0;
    }

    FUZZ_CHECK(removed.size() <= 1, "lines lost: before " << before << " after " << after);
    if (removed.size() == 1) {
        FUZZ_CHECK(suffix == 0 && prefix + 1 == before.size() && removed[0].lineBreak.isEmpty() && !added.empty()
                       && added[0].text == removed[0].text && added[0].lineBreak == newline,
                   "changed a line other than ending the last one: before " << before << " after " << after);
        added.erase(added.begin());
    }
    const QByteArray header = '[' + section.toByteArray() + ']';
    const bool entryOnly = added.size() == 1 && added[0].text.startsWith(entryStart);
    const bool withHeader = added.size() == 2 && added[0].text == header && added[1].text.startsWith(entryStart)
        && suffix == 0;
    FUZZ_CHECK(entryOnly || withHeader, "unexpected lines added: before " << before << " after " << after);
    // The added lines end as the file's first line does; only a lone CR right
    // before a blank LF line becomes CRLF, which would otherwise swallow that line.
    for (size_t i = 0; i < added.size(); ++i) {
        const bool beforeBlankLf = i + 1 == added.size() && suffix > 0 && after[after.size() - suffix].text.isEmpty()
            && after[after.size() - suffix].lineBreak.startsWith("\n");
        const QByteArrayView expected = newline == QByteArrayView("\r") && beforeBlankLf ? QByteArrayView("\r\n") : newline;
        FUZZ_CHECK(added[i].lineBreak == expected, "added line " << added[i].text << " ends with " << added[i].lineBreak);
    }
    return 0;
}
