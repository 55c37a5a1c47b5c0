#include "AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>
#include <malloc.h>

namespace {

int users = 0;

// A short buffer keeps the time from "play" to sound low (about 12 ms).
constexpr int SampleRate = 44100;
constexpr int BufferFrames = 512;

void ignoreSynthLog(int, const char*, void*) {}

void prepareLibrariesOnce()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // SIGINT and SIGTERM must still end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The MIDI synthesiser reports every soundfont detail on stderr.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, ignoreSynthLog, nullptr);
}

}  // namespace

bool AcquireAudioOutput()
{
    if (users > 0) {
        ++users;
        return true;
    }
    prepareLibrariesOnce();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (Mix_OpenAudio(SampleRate, MIX_DEFAULT_FORMAT, 2, BufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    users = 1;
    return true;
}

void ReleaseAudioOutput()
{
    if (users == 0 || --users > 0)
        return;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // A MIDI playback loads a soundfont of several megabytes; without this
    // the freed pages would stay with the idle program.
    malloc_trim(0);
}
