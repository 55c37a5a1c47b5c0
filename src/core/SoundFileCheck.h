#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The sound library trusts a file's header: a WAVE file that declares no
// channels makes it divide by zero, one that declares 1 Hz makes it allocate
// gigabytes to resample, and a damaged MIDI file is found out only as it
// plays, and then plays as silence. So a file is read through here first,
// and the library is given only what was found sound; anything else counts
// as a file that cannot play.

// Where the part of a file that the sound library is given lies, and when
// it first and last makes itself heard.
struct MixerSound {
    bool playable = false;
    QString problem;  // why not, when not playable
    qsizetype offset = 0;  // the library is given [offset, offset + length) of the bytes
    qsizetype length = 0;
    double firstSoundSeconds = 0;  // from the start of the playback
    double lastSoundSeconds = 0;   // the start of the last audible sample or sounding note
};

namespace SoundLimits {
// What the output can play: it resamples to 44.1 kHz, and a lower rate costs
// memory in proportion (1 Hz took 833 MB for a 4 KB file).
constexpr quint32 MinWaveRate = 4000;
constexpr quint32 MaxWaveRate = 384000;
constexpr int MaxChannels = 8;
// The synthesiser plays at most this many tracks, and fails a file with more.
constexpr int MaxMidiTracks = 128;
// The synthesiser keeps every event of a file in memory, some 60 bytes each.
constexpr qint64 MaxMidiEvents = 500000;
// A sample at least this far from zero, on a 16-bit scale, is heard (-54 dBFS);
// a file with none anywhere holds nothing to hear. However late or soft
// its first sound, a file with one plays.
constexpr int AudibleLevel = 64;
}  // namespace SoundLimits

// Checks a RIFF WAVE file: its chunks against the file's length, a format the
// library plays (PCM of 8, 16, 24 or 32 bits, float of 32 or 64, A-law or
// mu-law, plain or extensible) with 1 to 8 channels at a rate it resamples
// within reason, data of at least one whole frame, and a sample that can be
// heard somewhere in it. A file cut short in its data keeps what it holds.
// A chunk of odd length is followed by its pad byte, or, as some tools write
// them, by the next chunk straight away.
// When playable, a plain header of the checked format is written in place
// just before the data (or the data copied after one, when there is no room
// for it), so that the library reads no chunk of the file but the samples:
// the result names that header and the whole frames after it.
MixerSound PrepareWaveFile(QByteArray& bytes);

// Checks a Standard MIDI File, or one in a RIFF RMID wrapper (whose inner
// file is what the result names): a header of 6 bytes, format 0 to 2, 1 to
// MaxMidiTracks tracks, metrical time; every track present within the file
// (the last one may declare more than the file holds, when its end-of-track
// event is there), each event of it whole and well formed as the synthesiser
// reads them; and a note that sounds: one with a velocity, on a channel
// whose volume and expression are not 0 at that moment. Its times are
// those of the first and last such notes, by the file's tempo.
MixerSound CheckMidiFile(QByteArrayView bytes);
