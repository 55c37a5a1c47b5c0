#include "MediaPlayer.h"

#include "RegularFile.h"
#include "SoundLibrary.h"
#include "PathText.h"

#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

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

// Read whole into memory, so that nothing reads a file while the sound plays.
// Six minutes of CD sound; MIDI files are far smaller, and the synthesiser
// parses one whole inside the output's callback.
constexpr qint64 WaveSizeLimit = 64 * 1024 * 1024;
constexpr qint64 MidiSizeLimit = 8 * 1024 * 1024;

// The mixer parses a MIDI file only when it plays, and then plays a broken
// one as silence, so look at the header and the first track's mark first.
bool hasHeaderOf(const QByteArray& head, bool midi)
{
    if (!midi)
        return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
    const bool standardMidi = head.startsWith(QByteArrayLiteral("MThd\0\0\0\x06")) && head.mid(14, 4) == "MTrk";
    return standardMidi || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

// The number of the playback the mixer is playing. The mixer reports the end
// on its own thread, or on the sound thread from inside a halt, so the
// report only carries this number to the GUI thread.
std::atomic<quint64> playingNow{0};
quint64 lastPlayback = 0;              // GUI thread
MediaPlayer* playingPlayer = nullptr;  // GUI thread: the player of the last playback started

}  // namespace

void MediaPlayer::musicFinished()
{
    const quint64 playback = playingNow;
    AnswerOnGuiThread([playback] { playbackEnded(playback); });
}

// On the sound thread only, after the player has handed it over.
struct MediaPlayer::Music {
    Mix_Music* music = nullptr;
    std::shared_ptr<const QByteArray> bytes;  // the mixer reads from these while it plays
};

MediaPlayer::MediaPlayer()
    : m_music(std::make_shared<Music>())
{
    m_readDeadline.setSingleShot(true);
    m_readDeadline.setInterval(ReadDeadlineMs);
    connect(&m_readDeadline, &QTimer::timeout, this, &MediaPlayer::fail);
}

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
    m_midi = kind == DeviceKind::Midi;
    // The settings keep a name's bytes as they were read; these are them.
    const QByteArray path = PathToBytes(FileName);
    const bool midi = m_midi;
    const quint64 opening = m_opening;
    const QPointer<MediaPlayer> player(this);
    const auto read = [path, midi, opening, player] {
        RegularFileContents file = ReadRegularFile(path, midi ? MidiSizeLimit : WaveSizeLimit);
        const bool usable = file.read && hasHeaderOf(file.bytes.first(qMin<qsizetype>(18, file.bytes.size())), midi);
        AnswerOnGuiThread([player, opening, usable, bytes = std::move(file.bytes)] {
            if (player)
                player->fileRead(opening, usable, bytes);
        });
    };
    // A thread of its own, which a file on a hung disk may keep for good.
    try {
        std::thread(read).detach();
    } catch (const std::system_error&) {
        throw MediaError("no thread to read the file");
    }
    m_state = State::Opening;
    m_readDeadline.start();
    m_output.request([this](bool opened) { outputAnswered(opened); });
}

void MediaPlayer::fileRead(quint64 opening, bool read, const QByteArray& bytes)
{
    if (opening != m_opening || m_state != State::Opening)
        return;
    m_readDeadline.stop();
    if (!read) {
        fail();
        return;
    }
    m_bytes = std::make_shared<const QByteArray>(bytes);
    m_fileRead = true;
    loadWhenReady();
}

void MediaPlayer::outputAnswered(bool opened)
{
    if (!opened) {
        fail();
        return;
    }
    loadWhenReady();
}

// Once the file is read and the output is open.
void MediaPlayer::loadWhenReady()
{
    if (!m_fileRead || !m_output.isHeld() || m_loading)
        return;
    m_loading = true;
    const bool play = std::exchange(m_playWhenOpen, false);
    if (play)
        m_playback = ++lastPlayback;
    const quint64 playback = m_playback;
    const quint64 opening = m_opening;
    const QPointer<MediaPlayer> player(this);
    RunOnSoundThread([music = m_music, bytes = m_bytes, midi = m_midi, play, playback, opening, player] {
        const SoundLibrary& sound = *LoadSoundLibrary();  // there once the output is
        SDL_RWops* source = sound.RWFromConstMem(bytes->constData(), int(bytes->size()));
        music->music = source ? sound.LoadMUSType_RW(source, midi ? MUS_MID : MUS_WAV, 1) : nullptr;
        music->bytes = bytes;
        bool playing = false;
        if (music->music && play) {
            playingNow = playback;
            sound.HookMusicFinished(musicFinished);
            playing = sound.PlayMusic(music->music, 0) == 0;
        }
        AnswerOnGuiThread([player, opening, loaded = music->music != nullptr, refused = play && !playing] {
            if (player)
                player->loaded(opening, loaded, refused);
        });
    });
    if (play)
        playingPlayer = this;
}

void MediaPlayer::loaded(quint64 opening, bool loaded, bool playRefused)
{
    if (opening != m_opening || m_state != State::Opening)
        return;
    if (!loaded || playRefused) {
        fail();
        return;
    }
    m_state = State::Open;
    if (std::exchange(m_playWhenOpen, false))
        startPlayback();
}

void MediaPlayer::Play()
{
    if (isOpening()) {
        m_playWhenOpen = true;
        return;
    }
    if (!isOpen())
        throw MediaError("no device is open");
    startPlayback();
}

void MediaPlayer::startPlayback()
{
    m_playback = ++lastPlayback;
    playingPlayer = this;
    const quint64 playback = m_playback;
    const quint64 opening = m_opening;
    const QPointer<MediaPlayer> player(this);
    RunOnSoundThread([music = m_music, playback, opening, player] {
        if (!music->music)
            return;
        playingNow = playback;
        LoadSoundLibrary()->HookMusicFinished(musicFinished);
        if (LoadSoundLibrary()->PlayMusic(music->music, 0) != 0) {
            AnswerOnGuiThread([player, opening] {
                if (player && player->m_opening == opening && player->isOpen())
                    player->fail();
            });
        }
    });
}

void MediaPlayer::fail()
{
    if (m_state == State::Closed)
        return;
    Close();
    Q_EMIT Failed();
}

void MediaPlayer::Close()
{
    m_playWhenOpen = false;
    m_opening += 1;
    m_readDeadline.stop();
    if (m_loading) {
        // Handed over before the output's release, so it runs before the close.
        RunOnSoundThread([music = m_music] {
            if (!music->music)
                return;
            const SoundLibrary& sound = *LoadSoundLibrary();
            sound.HaltMusic();
            sound.HookMusicFinished(nullptr);
            sound.FreeMusic(music->music);
            music->music = nullptr;
            music->bytes.reset();
        });
    }
    if (playingPlayer == this)
        playingPlayer = nullptr;
    m_state = State::Closed;
    m_fileRead = false;
    m_loading = false;
    m_bytes.reset();
    m_output.release();
}

void MediaPlayer::playbackEnded(quint64 playback)
{
    MediaPlayer* const player = playingPlayer;
    if (player && playback == player->m_playback && player->isOpen())
        Q_EMIT player->Notify();
}
