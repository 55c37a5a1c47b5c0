// Saving writes all of its keys with one read and one replacement of the
// file. That must give the same bytes as writing the keys one by one (whose
// effect on every other line fuzz_profilefile checks), and reading several
// keys at once must give what reading each alone gives.
//
// Input: a count byte (keys = count % 8), the section, then that many key
// and value pairs, each field ended by NUL, then the file's contents; without
// them there is no file. Names the format cannot hold are passed over, as in
// fuzz_profilefile, and so are two keys of the same name. A value with a line
// break must make the whole write fail and leave the file alone.

#include "FuzzSupport.h"
#include "ProfileFile.h"

#include <QFile>

#include <optional>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool storableName(QByteArrayView name, QByteArrayView forbidden)
{
    for (char c : forbidden) {
        if (name.contains(c))
            return false;
    }
    return name.isEmpty() || (!isBlank(name.front()) && !isBlank(name.back()));
}

std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void putFile(const QString& path, const std::optional<QByteArray>& bytes)
{
    QFile::remove(path);
    if (!bytes)
        return;
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size(), "could not write " << path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = data[0] % 8;
    QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    std::vector<QByteArrayView> fields;
    while (fields.size() < 1 + 2 * count) {
        const qsizetype end = input.indexOf('\0');
        if (end < 0)
            return 0;
        fields.push_back(input.first(end));
        input = input.sliced(end + 1);
    }
    const std::optional<QByteArray> old = input.isEmpty() ? std::nullopt : std::optional(input.sliced(1).toByteArray());
    const QByteArrayView section = fields[0];
    if (!storableName(section, "]\r\n"))
        return 0;
    std::vector<ProfileFile::Entry> entries;
    std::vector<QByteArrayView> keys;
    bool refused = false;
    for (size_t i = 0; i < count; ++i) {
        const QByteArrayView key = fields[1 + 2 * i];
        const QByteArrayView value = fields[2 + 2 * i];
        if (!storableName(key, "=\r\n") || key.startsWith(';') || key.startsWith('['))
            return 0;
        for (QByteArrayView other : keys) {
            if (other.size() == key.size() && key.toByteArray().compare(other, Qt::CaseInsensitive) == 0)
                return 0;
        }
        keys.push_back(key);
        entries.push_back({key, value});
        refused = refused || value.contains('\n') || value.contains('\r');
    }

    const QString path = FuzzWorkDir().filePath(QStringLiteral("Tapbell.Ini"));
    const ProfileFile profile(path);

    putFile(path, old);
    const bool wrote = profile.writeStrings(section, entries);
    const std::optional<QByteArray> batch = fileBytes(path);
    if (refused) {
        FUZZ_CHECK(!wrote, "wrote a value with a line break");
        FUZZ_CHECK(batch == old, "a refused write changed the file to " << batch.value_or("(none)"));
        return 0;
    }
    FUZZ_CHECK(wrote && (batch || entries.empty()), "could not write [" << section.toByteArray() << "]");

    const ProfileFile::Values values = profile.readStrings(section, keys);
    FUZZ_CHECK(!values.error && values.values.size() == keys.size(), "could not read back");
    for (size_t i = 0; i < keys.size(); ++i) {
        const QByteArray absent(ProfileFile::MaxValueLength + 1, 'x');
        FUZZ_CHECK(values.values[i] == profile.readString(section, keys[i], absent),
                   "key " << keys[i].toByteArray() << " read together " << values.values[i].value_or("(none)")
                          << ", alone " << profile.readString(section, keys[i], absent));
    }

    putFile(path, old);
    for (const ProfileFile::Entry& entry : entries)
        FUZZ_CHECK(profile.writeString(section, entry.key, entry.value), "a single write failed");
    const std::optional<QByteArray> oneByOne = fileBytes(path);
    FUZZ_CHECK(batch == oneByOne, "written together " << batch.value_or("(none)") << ", one by one " << oneByOne.value_or("(none)"));
    return 0;
}
