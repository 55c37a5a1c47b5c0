#pragma once

#include "AudioOutput.h"
#include "SoundFileCheck.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Plays one WAVE or MIDI file at a time, once, without blocking, and says
// when it has ended. The kind of device follows the file name's extension
// (".wav" a WAVE device, ".mid" a MIDI sequencer) and the file must be of
// that kind. The file is read, and the sound output opened, in the
// background; the output is held from Open to Close.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    MediaPlayer();
    ~MediaPlayer() override;

    QString FileName;

    // Once the file is loaded and until Close.
    bool isOpen() const { return m_state == State::Open; }
    // From Open until the file is loaded or has failed.
    bool isOpening() const { return m_state == State::Opening; }

    // Closes a device still open, then begins reading FileName and opening
    // its device. A file that cannot play comes back as Failed, whether the
    // name tells it at once (none, no device for its kind) or it is found later.
    void Open();
    // Plays the open file from its start, or as soon as it has opened;
    // Notify follows when it has ended. With no device open or opening, and
    // when the mixer refuses the play, Failed follows and nothing is open.
    void Play();
    // Stops and releases the open device, if any, or gives up one still
    // opening: neither sound nor signal comes from it afterwards.
    void Close();

    // Read for longer than this, a file counts as one that cannot play.
    static constexpr int ReadDeadlineMs = 1500;

Q_SIGNALS:
    // The last playback has ended or was stopped, on the GUI thread. Comes
    // only for the current playback and only while its device is open.
    void Notify();
    // The file could not be played after all (not a regular file of a sane
    // size, not of its kind or damaged, not read in time, refused by the
    // mixer, not heard by the time its first sound was due or before it
    // ended), or the output did not open. Nothing is open any more. Never
    // from inside Open or Play: always from the event loop.
    void Failed();

private:
    // Refused: refused at once, its Failed on the way.
    enum class State { Closed, Refused, Opening, Open };
    struct Music;  // what the sound thread holds for this player

    void fileRead(quint64 opening, const MixerSound& sound, const QByteArray& bytes);
    void outputAnswered(bool opened);
    void loadWhenReady();
    void loaded(quint64 opening, bool loaded, bool playRefused);
    void startPlayback();
    void fail();
    void refuse();
    static void musicFinished();
    static void watchMix(void*, quint8* stream, int length);
    static bool startMusic(const Music& music, quint64 playback);
    static MediaPlayer* playerOf(quint64 playback);
    static void playbackEnded(quint64 playback, bool heard);
    static void playbackSilent(quint64 playback);

    AudioOutputClaim m_output;
    std::shared_ptr<Music> m_music;
    State m_state = State::Closed;
    quint64 m_opening = 0;  // the current Open; answers for earlier ones are dropped
    bool m_midi = false;
    bool m_fileRead = false;
    bool m_loading = false;
    bool m_playWhenOpen = false;
    std::shared_ptr<const QByteArray> m_bytes;
    MixerSound m_sound;  // the part of m_bytes the mixer is given
    QTimer m_readDeadline;
    quint64 m_playback = 0;
};
