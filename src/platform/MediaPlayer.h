#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

struct _Mix_Music;

// Refusal to open or play a sound file, with the reason.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plays one WAVE or MIDI file at a time, once, without blocking, and says
// when it has ended. The kind of device follows the file name's extension
// (".wav" a WAVE device, ".mid" a MIDI sequencer) and the file must be of
// that kind. The sound output is held from Open to Close.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    MediaPlayer();
    ~MediaPlayer() override;

    QString FileName;

    bool isOpen() const { return m_music != nullptr; }

    // Closes a device still open, then opens FileName. Throws MediaError.
    void Open();
    // Plays the open file from its start; Notify follows when it has ended.
    // Throws MediaError without an open device, and closes the device and
    // throws when the mixer refuses to play.
    void Play();
    // Stops and releases the open device, if any.
    void Close();

Q_SIGNALS:
    // The last playback has ended or was stopped, on the GUI thread. Comes
    // only for the current playback and only while its device is open.
    void Notify();

private:
    void playbackEnded(quint64 playback);
    static void musicFinished();

    _Mix_Music* m_music = nullptr;
    quint64 m_playback = 0;
};
