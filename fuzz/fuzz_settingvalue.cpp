// The settings file is plain text anyone may edit, so its integer values are
// read from arbitrary bytes. ParseSettingsInteger is compared with a reading
// written here from its contract: a leading "0x" (or "0X") of a text longer
// than two characters counts as "$"; then blanks; then "$" and hexadecimal
// digits whose value fits in 32 bits, or an optional sign and decimal digits
// within qint32; nothing after. And LoadSettings must turn exactly the values
// that cannot be read into the key's default.

#include "AlarmState.h"
#include "FuzzSupport.h"
#include "ProfileFile.h"
#include "Settings.h"

#include <QFile>

#include <optional>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits into a 64-bit sum that stops growing once past `limit`.
std::optional<quint64> digits(QByteArrayView text, int base, quint64 limit)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = qMin(value * quint64(base) + quint64(digit), limit + 1);
    }
    return value;
}

std::optional<qint32> expectedInteger(QByteArrayView text)
{
    QByteArray converted = text.toByteArray();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        converted = '$' + converted.mid(2);
    QByteArrayView rest(converted);
    while (rest.startsWith(' '))
        rest = rest.sliced(1);

    if (rest.startsWith('$')) {
        const auto bits = digits(rest.sliced(1), 16, 0xFFFFFFFFu);
        if (!bits || *bits > 0xFFFFFFFFu)
            return std::nullopt;
        return qint32(quint32(*bits));
    }
    bool negative = false;
    if (rest.startsWith('+') || rest.startsWith('-')) {
        negative = rest.front() == '-';
        rest = rest.sliced(1);
    }
    const quint64 limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    const auto magnitude = digits(rest, 10, limit);
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    return qint32(negative ? -qint64(*magnitude) : qint64(*magnitude));
}

struct IntegerKey {
    QByteArrayView name;
    int AlarmState::*field;  // null for TONLY, which is a bool
    qint32 defaultValue;
};

constexpr IntegerKey Keys[] = {
    {"ALARM", &AlarmState::SoundMode, 0},
    {"ALING", &AlarmState::IntervalMode, 0},
    {"BEEPS", &AlarmState::BeepCount, 5},
    {"TWAIT", &AlarmState::WaitMinutes, 3},
    {"TONLY", nullptr, 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const IntegerKey& key = Keys[data[0] % std::size(Keys)];
    const QByteArrayView value(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    const std::optional<qint32> parsed = ParseSettingsInteger(value);
    const std::optional<qint32> expected = expectedInteger(value);
    FUZZ_CHECK(parsed == expected, "text " << value.toByteArray() << " read as "
                                           << (parsed ? QByteArray::number(*parsed) : "nothing") << ", expected "
                                           << (expected ? QByteArray::number(*expected) : "nothing"));

    // Through the file: the value as stored (the writer quotes what needs it),
    // then every integer key as LoadSettings reads it.
    if (value.contains('\n') || value.contains('\r') || value.size() > ProfileFile::MaxValueLength)
        return 0;
    AlarmState state;
    state.SettingsFileName = FuzzWorkDir().filePath(SettingsFileBaseName);
    QFile::remove(state.SettingsFileName);
    FUZZ_CHECK(ProfileFile(state.SettingsFileName).writeString("TAPBELL", key.name, value),
               "could not write " << state.SettingsFileName);
    LoadSettings(state);
    for (const IntegerKey& other : Keys) {
        const qint32 want = &other == &key ? expected.value_or(other.defaultValue) : other.defaultValue;
        const qint32 got = other.field ? state.*other.field : qint32(state.TaskbarOnly);
        const qint32 wantField = other.field ? want : qint32(want != 0);
        FUZZ_CHECK(got == wantField, other.name.toByteArray() << " read as " << got << ", expected " << wantField
                                                             << " (stored " << key.name.toByteArray() << "="
                                                             << value.toByteArray() << ")");
    }
    return 0;
}
