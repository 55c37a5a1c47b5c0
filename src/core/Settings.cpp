/*
 * Carries the settings between an AlarmState and the [TAPBELL] section of its file. Loading and
 * comparing share readSettings, which reads the keys in one go and gives either a full set,
 * defaults filled in, or an error. Saving first takes a lock on a neighbouring file, then writes
 * the keys in one replacement. Paths are bytes in the file and QString in the state, converted by
 * the PathText functions on the way.
 */
#include "Settings.h"

#include "PathText.h"
#include "ProfileFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView Section = "TAPBELL";

// Defaults for keys that are missing or unreadable; they differ from the
// initial values of a run without a settings file (BEEPS 5, not 10).
constexpr qint32 DefaultSoundMode = 0;
constexpr qint32 DefaultInterval = 0;
constexpr qint32 DefaultBeepCount = 5;
constexpr qint32 DefaultWaitMinutes = 3;
constexpr qint32 DefaultTaskbarOnly = 1;

// The keys in the order they are written and read.
enum Key { ALARM, ALING, BEEPS, TWAIT, TONLY, WPATH, MPATH };
// Key values index this list and the values read with it, so the enum and the list must keep the
// same order.
const std::vector<QByteArrayView> Keys = {"ALARM", "ALING", "BEEPS", "TWAIT", "TONLY", "WPATH", "MPATH"};

// A save waits this long for another copy's save to end.
constexpr int LockPatienceMs = 1000;

// The stored fields as the file holds them, with the defaults for what is
// missing or unreadable; nothing when the file could not be read.
struct StoredSettings {
    qint32 soundMode, interval, beepCount, waitMinutes;
    bool taskbarOnly;
    QByteArray wavePath, midiPath;
};

// Exactly one of the two is set: callers use error without a test once settings is empty.
struct FileSettings {
    std::optional<StoredSettings> settings;
    std::optional<ProfileFile::ReadError> error;
};

FileSettings readSettings(const QString& fileName)
{
    const ProfileFile::Values found = ProfileFile(fileName).readStrings(Section, Keys);
    if (found.error)
        return {std::nullopt, found.error};
    // A missing key becomes empty text, which does not parse, so it takes the same default as a
    // bad number: "BEEPS=abc" and no BEEPS line both give 5.
    const auto integer = [&found](Key key, qint32 defaultValue) {
        return ParseSettingsInteger(found.values[key].value_or(QByteArray())).value_or(defaultValue);
    };
    return {StoredSettings{integer(ALARM, DefaultSoundMode), integer(ALING, DefaultInterval),
                           integer(BEEPS, DefaultBeepCount), integer(TWAIT, DefaultWaitMinutes),
                           integer(TONLY, DefaultTaskbarOnly) != 0, found.values[WPATH].value_or(QByteArray()),
                           found.values[MPATH].value_or(QByteArray())},
            std::nullopt};
}

QString describe(const ProfileFile::ReadError& error)
{
    // Tested before the general case, since EFBIG is nonzero too and would show the system's text
    // without the two sizes.
    if (error.error == EFBIG)
        return QStringLiteral("大きすぎます（%1 バイト、読めるのは %2 バイトまで）").arg(error.size).arg(ProfileFile::MaxFileSize);
    if (error.error != 0)
        return QString::fromLocal8Bit(std::strerror(error.error));
    // With no error number, the file was refused for its type alone.
    switch (error.fileType) {
    case S_IFIFO:
        return QStringLiteral("名前付きパイプで、普通のファイルではありません");
    case S_IFSOCK:
        return QStringLiteral("ソケットで、普通のファイルではありません");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("デバイスで、普通のファイルではありません");
    default:
        return QStringLiteral("普通のファイルではありません");
    }
}

QString unreadableMessage(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Tapbell.Iniファイルを読み込めませんでした．設定値は初期値のままです．\n\n%1\n%2")
        .arg(fileName, reason);
}

// An exclusive lock (flock) on a file beside the settings, made when missing
// and never removed (removing it would let two copies lock two files), held
// while the object lives. Another copy's lock is waited for up to `patienceMs`.
class SaveLock {
public:
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would keep
    // the lock held after this object is gone.
    SaveLock(const QString& path, int patienceMs)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666))
    {
        if (m_fd < 0)
            return;
        const QDeadlineTimer deadline(patienceMs);
        // flock has no time limit of its own, so it is tried without blocking every 2 ms. The
        // first try comes before the deadline is looked at.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // Only a lock held elsewhere or an interrupted call is worth another try; other errors
            // end the wait at once.
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(m_fd);
                // Marks the lock as not held and keeps the destructor from closing the same number
                // twice.
                m_fd = -1;
                return;
            }
            ::usleep(2000);
        }
    }
    ~SaveLock()
    {
        // Closing the descriptor releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

// Takes decimal, or hexadecimal after "$" or "0x", and only when the whole text is a number: "12a"
// gives nothing, not 12.
std::optional<qint32> ParseSettingsInteger(QByteArrayView text)
{
    QByteArray converted = text.toByteArray();
    // Both hexadecimal spellings share one path below: "0x1F" becomes "$1F" and gives 31.
    if (converted.size() > 2 && (converted.startsWith("0x") || converted.startsWith("0X")))
        converted.replace(0, 2, "$");

    const char* first = converted.constData();
    const char* const last = first + converted.size();
    while (first != last && *first == ' ')
        ++first;

    if (first != last && *first == '$') {
        ++first;
        // Read unsigned so that all 32 bits fit: "$FFFFFFFF" gives -1, while a ninth significant
        // digit overflows and gives nothing.
        quint32 bits = 0;
        const auto [end, error] = std::from_chars(first, last, bits, 16);
        if (first == last || error != std::errc() || end != last)
            return std::nullopt;
        return qint32(bits);
    }

    // from_chars takes a "-" but not a "+".
    if (first != last && *first == '+' && first + 1 != last && *(first + 1) != '-')
        ++first;
    // "+5" has lost its plus by now; "+-5" has kept it and fails here, as does 2147483648, which
    // is too large for qint32.
    qint32 value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Returns an empty text on success, otherwise the reason, with the state left as it was.
QString LoadSettings(AlarmState& state)
{
    const FileSettings file = readSettings(state.SettingsFileName);
    if (!file.settings)
        return describe(*file.error);
    state.SoundMode = file.settings->soundMode;
    state.IntervalMode = file.settings->interval;
    state.BeepCount = file.settings->beepCount;
    state.WaitMinutes = file.settings->waitMinutes;
    state.TaskbarOnly = file.settings->taskbarOnly;
    // Names that are not valid UTF-8 survive this, so a later save writes the same bytes back.
    state.WavePath = PathFromBytes(file.settings->wavePath);
    state.MidiPath = PathFromBytes(file.settings->midiPath);
    return {};
}

// A regular file is loaded; with nothing there, the first-run sound mode is set without complaint;
// a directory, pipe or the like counts as not found but does bring a complaint.
StartupSettings LoadStartupSettings(AlarmState& state)
{
    StartupSettings startup;
    startup.found = QFileInfo(state.SettingsFileName).isFile();
    QString reason;
    if (startup.found) {
        reason = LoadSettings(state);
    } else {
        state.SoundMode = FirstRunSoundMode;
        // No keys are asked for, as only the error matters: a missing file gives none, a directory
        // gives EISDIR.
        if (const auto error = ProfileFile(state.SettingsFileName).readStrings(Section, {}).error)
            reason = describe(*error);
    }
    if (!reason.isEmpty())
        startup.complaint = unreadableMessage(state.SettingsFileName, reason);
    return startup;
}

bool SaveSettings(const AlarmState& state, int intervalListIndex)
{
    // Such a file is never written; refused before the lock file is made, so
    // that the failed save leaves the folder as it was.
    const QFileInfo info(state.SettingsFileName);
    if (info.exists() && !info.isFile())
        return false;
    // Named so that it lives until the function returns, after the write. A separate file is
    // locked because each save replaces the settings file, and a lock on the replaced one would
    // not stop a copy that opens the new one.
    const SaveLock lock(state.SettingsFileName + QStringLiteral(".lock"), LockPatienceMs);
    if (!lock.isHeld())
        return false;
    // Entries hold only views, so these arrays and the two paths below must outlive the
    // writeStrings call. ALING is written from intervalListIndex, not from the state's
    // IntervalMode.
    const QByteArray numbers[] = {QByteArray::number(state.SoundMode), QByteArray::number(intervalListIndex),
                                  QByteArray::number(state.BeepCount), QByteArray::number(state.WaitMinutes),
                                  QByteArray(state.TaskbarOnly ? "1" : "0")};
    const QByteArray wavePath = PathToBytes(state.WavePath);
    const QByteArray midiPath = PathToBytes(state.MidiPath);
    return ProfileFile(state.SettingsFileName)
        .writeStrings(Section, {{Keys[ALARM], numbers[0]}, {Keys[ALING], numbers[1]}, {Keys[BEEPS], numbers[2]},
                                {Keys[TWAIT], numbers[3]}, {Keys[TONLY], numbers[4]}, {Keys[WPATH], wavePath},
                                {Keys[MPATH], midiPath}});
}

// A missing file compares as the defaults with empty paths, so a state holding just those matches
// it; a file that cannot be read never matches.
bool SettingsMatchFile(const AlarmState& state, int intervalListIndex)
{
    const FileSettings file = readSettings(state.SettingsFileName);
    if (!file.settings)
        return false;
    const StoredSettings& stored = *file.settings;
    // Paths are compared as the bytes a save would write.
    return stored.soundMode == state.SoundMode && stored.interval == intervalListIndex
        && stored.beepCount == state.BeepCount && stored.waitMinutes == state.WaitMinutes
        && stored.taskbarOnly == state.TaskbarOnly && stored.wavePath == PathToBytes(state.WavePath)
        && stored.midiPath == PathToBytes(state.MidiPath);
}
