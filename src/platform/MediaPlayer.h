#pragma once

#include "AudioOutput.h"

#include <QByteArray>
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
// that kind. The sound output is held from Open to Close; it may take
// seconds to open, and the device opens in the background meanwhile.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    MediaPlayer();
    ~MediaPlayer() override;

    QString FileName;

    bool isOpen() const { return m_music != nullptr; }
    // From Open until the device has opened or failed.
    bool isOpening() const { return m_output.isPending(); }

    // Closes a device still open, then begins opening FileName's device.
    // Throws MediaError for what can be told at once (no file, not of its
    // device's kind); what the opening finds later comes as Failed.
    void Open();
    // Plays the open file from its start, or as soon as its device has
    // opened; Notify follows when it has ended. Throws MediaError with no
    // device open or opening, and closes the device and throws when the
    // mixer refuses to play.
    void Play();
    // Stops and releases the open device, if any, or gives up one still
    // opening: neither sound nor signal comes from it afterwards.
    void Close();

Q_SIGNALS:
    // The last playback has ended or was stopped, on the GUI thread. Comes
    // only for the current playback and only while its device is open.
    void Notify();
    // The device being opened could not open after all (no sound output, a
    // file the mixer refuses), or refused a play asked for while it opened.
    // Nothing is open any more.
    void Failed();

private:
    void outputAnswered(bool opened);
    bool startPlayback();
    void playbackEnded(quint64 playback);
    static void musicFinished();

    AudioOutputClaim m_output;
    QByteArray m_path;           // of the device being opened
    bool m_midi = false;
    bool m_playWhenOpen = false;
    _Mix_Music* m_music = nullptr;
    quint64 m_playback = 0;
};
