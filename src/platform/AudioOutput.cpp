#include "AudioOutput.h"

#include "SoundLibrary.h"

#include <malloc.h>

namespace {

int users = 0;

// A short buffer keeps the time from "play" to sound low (about 12 ms).
constexpr int SampleRate = 44100;
constexpr int BufferFrames = 512;

void ignoreSynthLog(int, const char*, void*) {}
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void prepareOnce(const SoundLibrary& sound)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // SIGINT and SIGTERM must still end the program.
    sound.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a sound card ALSA explains at length on stderr; the alarm is
    // silent then, and nothing needs saying.
    if (sound.SetAlsaErrorHandler)
        sound.SetAlsaErrorHandler(ignoreAlsaError);
    // The MIDI synthesiser reports every soundfont detail on stderr.
    if (sound.SetSynthLogFunction) {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            sound.SetSynthLogFunction(level, ignoreSynthLog, nullptr);
    }
}

}  // namespace

bool AcquireAudioOutput()
{
    if (users > 0) {
        ++users;
        return true;
    }
    const SoundLibrary* sound = Sound();
    if (!sound)
        return false;
    prepareOnce(*sound);
    if (sound->InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (sound->OpenAudio(SampleRate, MIX_DEFAULT_FORMAT, 2, BufferFrames) != 0) {
        sound->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    users = 1;
    return true;
}

void ReleaseAudioOutput()
{
    if (users == 0 || --users > 0)
        return;
    Sound()->CloseAudio();
    Sound()->QuitSubSystem(SDL_INIT_AUDIO);
    // A MIDI playback loads a soundfont of several megabytes; without this
    // the freed pages would stay with the idle program.
    malloc_trim(0);
}
