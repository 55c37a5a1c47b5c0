// Sound files come from anywhere, and the sound library trusts what it is
// given. Whatever the bytes, the check must end without a fault, and what it
// passes on must be what the library can play: for a WAVE file a plain
// header of 1 to 8 channels at a rate within the limits, over whole frames,
// within the bytes; for a MIDI file a part of the bytes. Checked again, what
// was passed on must pass the same way.
//
// Input: the first byte chooses the kind (even: WAVE, odd: MIDI); the rest
// is the file.

#include "FuzzSupport.h"
#include "SoundFileCheck.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool midi = data[0] & 1;
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const qsizetype original = bytes.size();

    if (midi) {
        const MixerSound sound = CheckMidiFile(bytes);
        if (!sound.playable)
            return 0;
        FUZZ_CHECK(sound.offset >= 0 && sound.length >= 14 && sound.offset + sound.length <= bytes.size(),
                   "MIDI part " << sound.offset << "+" << sound.length << " of " << bytes.size() << " bytes");
        FUZZ_CHECK(sound.firstSoundSeconds >= 0 && sound.firstSoundSeconds <= sound.lastSoundSeconds,
                   "sound from " << sound.firstSoundSeconds << " to " << sound.lastSoundSeconds);
        const MixerSound again = CheckMidiFile(bytes.sliced(sound.offset, sound.length));
        FUZZ_CHECK(again.playable && again.offset == 0 && again.length == sound.length
                       && again.firstSoundSeconds == sound.firstSoundSeconds
                       && again.lastSoundSeconds == sound.lastSoundSeconds,
                   "the MIDI part checked again: " << again.problem);
        return 0;
    }

    const MixerSound sound = PrepareWaveFile(bytes);
    if (!sound.playable) {
        FUZZ_CHECK(bytes.size() == original, "a refused file was changed");
        return 0;
    }
    FUZZ_CHECK(sound.offset >= 0 && sound.length > 44 && sound.offset + sound.length <= bytes.size(),
               "WAVE part " << sound.offset << "+" << sound.length << " of " << bytes.size() << " bytes");
    QByteArray part = bytes.sliced(sound.offset, sound.length);
    const char* header = part.constData();
    const quint16 channels = qFromLittleEndian<quint16>(header + 22);
    const quint32 rate = qFromLittleEndian<quint32>(header + 24);
    const quint16 frameBytes = qFromLittleEndian<quint16>(header + 32);
    const quint32 dataBytes = qFromLittleEndian<quint32>(header + 40);
    FUZZ_CHECK(part.startsWith("RIFF") && part.sliced(8, 8) == "WAVEfmt " && part.sliced(36, 4) == "data",
               "not a plain header");
    FUZZ_CHECK(channels >= 1 && channels <= SoundLimits::MaxChannels, channels << " channels");
    FUZZ_CHECK(rate >= SoundLimits::MinWaveRate && rate <= SoundLimits::MaxWaveRate, rate << " Hz");
    FUZZ_CHECK(frameBytes > 0 && dataBytes > 0 && dataBytes % frameBytes == 0 && dataBytes == part.size() - 44,
               dataBytes << " bytes of data in frames of " << frameBytes);
    const MixerSound again = PrepareWaveFile(part);
    FUZZ_CHECK(again.playable && again.offset == 0 && again.length == sound.length
                   && again.firstSoundSeconds == sound.firstSoundSeconds
                   && again.lastSoundSeconds == sound.lastSoundSeconds,
               "the WAVE part checked again: " << again.problem);
    return 0;
}
