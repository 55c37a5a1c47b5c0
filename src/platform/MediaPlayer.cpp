#include "MediaPlayer.h"

#include "SoundLibrary.h"
#include "../core/PathText.h"

#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class DeviceKind { None, Wave, Midi };

DeviceKind deviceFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        return DeviceKind::Wave;
    if (suffix == QLatin1String("mid") || suffix == QLatin1String("midi") || suffix == QLatin1String("rmi"))
        return DeviceKind::Midi;
    return DeviceKind::None;
}

// The mixer parses a MIDI file only when it plays, and then plays a broken
// one as silence, so look at the header and the first track's mark first.
bool hasHeaderOf(const QByteArray& path, DeviceKind kind)
{
    // Opened by its bytes: QFile would re-encode the name and miss a file
    // whose name is not UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray head(18, '\0');
    const ssize_t count = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    head.truncate(qMax<ssize_t>(count, 0));
    if (kind == DeviceKind::Wave)
        return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
    const bool standardMidi = head.startsWith(QByteArrayLiteral("MThd\0\0\0\x06")) && head.mid(14, 4) == "MTrk";
    return standardMidi || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

// The player whose music the mixer is playing, and the number of its
// playback. The mixer reports the end on its own thread, or on ours from
// inside a halt, so the report is only posted to the player.
std::atomic<MediaPlayer*> currentPlayer{nullptr};
std::atomic<quint64> currentPlayback{0};

}  // namespace

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer()
{
    Close();
}

void MediaPlayer::Open()
{
    Close();
    if (FileName.isEmpty())
        throw MediaError("no file name");
    const DeviceKind kind = deviceFor(FileName);
    if (kind == DeviceKind::None)
        throw MediaError("no device plays this kind of file");
    // The settings keep a name's bytes as they were read; these are them.
    const QByteArray path = PathToBytes(FileName);
    struct stat status;
    if (path.contains('\0') || ::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        throw MediaError("the file does not exist");
    if (!hasHeaderOf(path, kind))
        throw MediaError("the file is not of its device's kind");
    m_path = path;
    m_midi = kind == DeviceKind::Midi;
    m_output.request([this](bool opened) { outputAnswered(opened); });
}

void MediaPlayer::outputAnswered(bool opened)
{
    const bool play = std::exchange(m_playWhenOpen, false);
    Mix_Music* music = nullptr;
    if (opened) {
        const SoundLibrary& sound = *Sound();  // there once the output is
        SDL_RWops* source = sound.RWFromFile(m_path.constData(), "rb");
        music = source ? sound.LoadMUSType_RW(source, m_midi ? MUS_MID : MUS_WAV, 1) : nullptr;
    }
    if (!music) {
        m_output.release();
        Q_EMIT Failed();
        return;
    }
    m_music = music;
    if (play && !startPlayback()) {
        Close();
        Q_EMIT Failed();
    }
}

void MediaPlayer::Play()
{
    if (isOpening()) {
        m_playWhenOpen = true;
        return;
    }
    if (!m_music)
        throw MediaError("no device is open");
    if (!startPlayback()) {
        const std::string reason = Sound()->GetError();
        Close();
        throw MediaError(reason);
    }
}

bool MediaPlayer::startPlayback()
{
    m_playback += 1;
    currentPlayer = this;
    currentPlayback = m_playback;
    Sound()->HookMusicFinished(&MediaPlayer::musicFinished);
    return Sound()->PlayMusic(m_music, 0) == 0;
}

void MediaPlayer::Close()
{
    m_playWhenOpen = false;
    if (m_music) {
        const SoundLibrary& sound = *Sound();
        sound.HaltMusic();
        sound.HookMusicFinished(nullptr);
        sound.FreeMusic(m_music);
        m_music = nullptr;
        if (currentPlayer == this)
            currentPlayer = nullptr;
    }
    m_output.release();
}

void MediaPlayer::musicFinished()
{
    MediaPlayer* const player = currentPlayer;
    if (!player)
        return;
    const quint64 playback = currentPlayback;
    QMetaObject::invokeMethod(player, [player, playback] { player->playbackEnded(playback); }, Qt::QueuedConnection);
}

void MediaPlayer::playbackEnded(quint64 playback)
{
    if (playback == m_playback && isOpen())
        Q_EMIT Notify();
}
