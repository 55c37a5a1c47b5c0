#include "MediaPlayer.h"

#include "RegularFile.h"
#include "SoundFileCheck.h"
#include "SoundLibrary.h"
#include "PathText.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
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

// The number of the playback the mixer is playing. The mixer reports the end
// on its own thread, or on the sound thread from inside a halt, so the
// report only carries this number, by way of watchMix, to the GUI thread.
std::atomic<quint64> playingNow{0};
quint64 lastPlayback = 0;              // GUI thread
MediaPlayer* playingPlayer = nullptr;  // GUI thread: the player of the last playback started

// A file that starts but is never heard did not play. The mixer hands each
// buffer it has mixed to watchMix, on its own thread, while the output is
// open; a playback is heard once a sample there is loud enough, and has
// failed when none has been by the time its first sound was due, with this
// grace for the synthesiser's attack and the output's buffers, or when it
// ends first. The output is 16-bit (Mix_OpenAudio lets only the rate and
// the channels change).
constexpr double SilenceGraceSeconds = 1.5;
// Resampling may round a quiet peak of the file down a little.
constexpr int HeardLevel = SoundLimits::AudibleLevel / 2;

std::atomic<quint64> watchedPlayback{0};  // the playback not heard yet; 0 for none
std::atomic<quint64> heardPlayback{0};
std::atomic<quint64> endedPlayback{0};    // ended in the buffer being mixed; 0 for none
std::atomic<qint64> framesUntilDeadline{0};
std::atomic<int> outputChannels{2};

}  // namespace

// On the sound thread only, after the player has handed it over.
struct MediaPlayer::Music {
    Mix_Music* music = nullptr;
    std::shared_ptr<const QByteArray> bytes;  // the mixer reads from these while it plays
    double firstSoundSeconds = 0;
};

void MediaPlayer::musicFinished()
{
    endedPlayback = playingNow.load();
}

void MediaPlayer::watchMix(void*, quint8* stream, int length)
{
    quint64 playback = watchedPlayback;
    if (playback != 0) {
        const auto* samples = reinterpret_cast<const qint16*>(stream);
        const int count = length / int(sizeof(qint16));
        if (std::any_of(samples, samples + count, [](qint16 sample) { return std::abs(sample) >= HeardLevel; })) {
            heardPlayback = playback;
            watchedPlayback.compare_exchange_strong(playback, 0);
        } else if ((framesUntilDeadline -= count / outputChannels) <= 0
                   && watchedPlayback.compare_exchange_strong(playback, 0)) {
            AnswerOnGuiThread([playback] { playbackSilent(playback); });
        }
    }
    // The mixer reports an end before it hands over the buffer that ended
    // it, which may be the only one with sound in it.
    if (const quint64 ended = endedPlayback.exchange(0)) {
        const bool heard = heardPlayback == ended;
        AnswerOnGuiThread([ended, heard] { playbackEnded(ended, heard); });
    }
}

// On the sound thread: plays the music from its start as playback
// `playback`, watched until its first sound is heard.
bool MediaPlayer::startMusic(const Music& music, quint64 playback)
{
    const SoundLibrary& sound = *LoadSoundLibrary();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    const bool known = sound.QuerySpec(&rate, &format, &channels) != 0 && format == AUDIO_S16SYS && channels > 0;
    outputChannels = qMax(channels, 1);
    framesUntilDeadline = qint64((music.firstSoundSeconds + SilenceGraceSeconds) * rate);
    endedPlayback = 0;
    heardPlayback = known ? 0 : playback;  // an output of another kind is not looked at
    watchedPlayback = known ? playback : 0;
    playingNow = playback;
    sound.SetPostMix(watchMix, nullptr);
    sound.HookMusicFinished(musicFinished);
    if (sound.PlayMusic(music.music, 0) == 0)
        return true;
    watchedPlayback = 0;
    return false;
}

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
    const DeviceKind kind = FileName.isEmpty() ? DeviceKind::None : deviceFor(FileName);
    if (kind == DeviceKind::None) {
        refuse();
        return;
    }
    m_midi = kind == DeviceKind::Midi;
    // The settings keep a name's bytes as they were read; these are them.
    const QByteArray path = PathToBytes(FileName);
    const bool midi = m_midi;
    const quint64 opening = m_opening;
    const QPointer<MediaPlayer> player(this);
    const auto read = [path, midi, opening, player] {
        RegularFileContents file = ReadRegularFile(path, midi ? MidiSizeLimit : WaveSizeLimit);
        MixerSound sound;
        if (file.read)
            sound = midi ? CheckMidiFile(file.bytes) : PrepareWaveFile(file.bytes);
        AnswerOnGuiThread([player, opening, sound, bytes = std::move(file.bytes)] {
            if (player)
                player->fileRead(opening, sound, bytes);
        });
    };
    // A thread of its own, which a file on a hung disk may keep for good.
    try {
        std::thread(read).detach();
    } catch (const std::system_error&) {
        refuse();
        return;
    }
    m_state = State::Opening;
    m_readDeadline.start();
    m_output.request([this](bool opened) { outputAnswered(opened); });
}

void MediaPlayer::fileRead(quint64 opening, const MixerSound& sound, const QByteArray& bytes)
{
    if (opening != m_opening || m_state != State::Opening)
        return;
    m_readDeadline.stop();
    if (!sound.playable) {
        fail();
        return;
    }
    m_bytes = std::make_shared<const QByteArray>(bytes);
    m_sound = sound;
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
    RunOnSoundThread([music = m_music, bytes = m_bytes, part = m_sound, midi = m_midi, play, playback, opening,
                      player] {
        const SoundLibrary& sound = *LoadSoundLibrary();  // there once the output is
        SDL_RWops* source = sound.RWFromConstMem(bytes->constData() + part.offset, int(part.length));
        music->music = source ? sound.LoadMUSType_RW(source, midi ? MUS_MID : MUS_WAV, 1) : nullptr;
        music->bytes = bytes;
        music->firstSoundSeconds = part.firstSoundSeconds;
        const bool playing = music->music && play && startMusic(*music, playback);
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
    if (m_state == State::Refused)
        return;  // its Failed is on the way
    if (!isOpen()) {
        refuse();
        return;
    }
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
        if (!startMusic(*music, playback)) {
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

// Said from the event loop as a later failure is, so that whoever tries the
// next file does so from there too, never from inside this player's call.
void MediaPlayer::refuse()
{
    m_state = State::Refused;
    const quint64 opening = m_opening;
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            if (opening == m_opening && m_state == State::Refused) {
                m_state = State::Closed;
                Q_EMIT Failed();
            }
        },
        Qt::QueuedConnection);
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
            watchedPlayback = 0;
            endedPlayback = 0;  // reported by the halt itself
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

MediaPlayer* MediaPlayer::playerOf(quint64 playback)
{
    MediaPlayer* const player = playingPlayer;
    return player && playback == player->m_playback && player->isOpen() ? player : nullptr;
}

void MediaPlayer::playbackEnded(quint64 playback, bool heard)
{
    if (MediaPlayer* const player = playerOf(playback)) {
        if (heard)
            Q_EMIT player->Notify();
        else
            player->fail();
    }
}

void MediaPlayer::playbackSilent(quint64 playback)
{
    if (MediaPlayer* const player = playerOf(playback))
        player->fail();
}
