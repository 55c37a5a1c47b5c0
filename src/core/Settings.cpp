#include "Settings.h"

#include "PathText.h"
#include "ProfileFile.h"

#include <charconv>

namespace {

constexpr QByteArrayView Section = "TAPBELL";

// Defaults for keys that are missing or unreadable; they differ from the
// initial values of a run without a settings file (BEEPS 5, not 10).
constexpr qint32 DefaultSoundMode = 0;
constexpr qint32 DefaultInterval = 0;
constexpr qint32 DefaultBeepCount = 5;
constexpr qint32 DefaultWaitMinutes = 3;
constexpr qint32 DefaultTaskbarOnly = 1;

qint32 readInteger(const ProfileFile& file, QByteArrayView key, qint32 defaultValue)
{
    return ParseSettingsInteger(file.readString(Section, key)).value_or(defaultValue);
}

QString readPath(const ProfileFile& file, QByteArrayView key)
{
    return PathFromBytes(file.readString(Section, key));
}

bool writeInteger(const ProfileFile& file, QByteArrayView key, qint32 value)
{
    return file.writeString(Section, key, QByteArray::number(value));
}

bool samePath(const ProfileFile& file, QByteArrayView key, const QString& path)
{
    return file.readString(Section, key) == PathToBytes(path);
}

}  // namespace

std::optional<qint32> ParseSettingsInteger(QByteArrayView text)
{
    QByteArray converted = text.toByteArray();
    if (converted.size() > 2 && (converted.startsWith("0x") || converted.startsWith("0X")))
        converted.replace(0, 2, "$");

    const char* first = converted.constData();
    const char* const last = first + converted.size();
    while (first != last && *first == ' ')
        ++first;

    if (first != last && *first == '$') {
        ++first;
        quint32 bits = 0;
        const auto [end, error] = std::from_chars(first, last, bits, 16);
        if (first == last || error != std::errc() || end != last)
            return std::nullopt;
        return qint32(bits);
    }

    // from_chars takes a "-" but not a "+".
    if (first != last && *first == '+' && first + 1 != last && *(first + 1) != '-')
        ++first;
    qint32 value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

void LoadSettings(AlarmState& state)
{
    const ProfileFile file(state.SettingsFileName);
    state.SoundMode = readInteger(file, "ALARM", DefaultSoundMode);
    state.IntervalMode = readInteger(file, "ALING", DefaultInterval);
    state.BeepCount = readInteger(file, "BEEPS", DefaultBeepCount);
    state.WaitMinutes = readInteger(file, "TWAIT", DefaultWaitMinutes);
    state.TaskbarOnly = readInteger(file, "TONLY", DefaultTaskbarOnly) != 0;
    state.WavePath = readPath(file, "WPATH");
    state.MidiPath = readPath(file, "MPATH");
}

bool SaveSettings(const AlarmState& state, int intervalListIndex)
{
    const ProfileFile file(state.SettingsFileName);
    return writeInteger(file, "ALARM", state.SoundMode)
        && writeInteger(file, "ALING", intervalListIndex)
        && writeInteger(file, "BEEPS", state.BeepCount)
        && writeInteger(file, "TWAIT", state.WaitMinutes)
        && writeInteger(file, "TONLY", state.TaskbarOnly ? 1 : 0)
        && file.writeString(Section, "WPATH", PathToBytes(state.WavePath))
        && file.writeString(Section, "MPATH", PathToBytes(state.MidiPath));
}

bool SettingsMatchFile(const AlarmState& state, int intervalListIndex)
{
    const ProfileFile file(state.SettingsFileName);
    return readInteger(file, "ALARM", DefaultSoundMode) == state.SoundMode
        && readInteger(file, "ALING", DefaultInterval) == intervalListIndex
        && readInteger(file, "BEEPS", DefaultBeepCount) == state.BeepCount
        && readInteger(file, "TWAIT", DefaultWaitMinutes) == state.WaitMinutes
        && (readInteger(file, "TONLY", DefaultTaskbarOnly) != 0) == state.TaskbarOnly
        && samePath(file, "WPATH", state.WavePath)
        && samePath(file, "MPATH", state.MidiPath);
}
