#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

// SDL2_mixer, with the MIDI synthesiser and the decoders it brings, is loaded
// when the first sound plays, not at start-up: linked in, it would add about
// forty libraries and a fifth to the time before the window appears.
struct SoundLibrary {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_RWFromFile) RWFromFile;
    decltype(&::SDL_RWFromConstMem) RWFromConstMem;
    decltype(&::Mix_OpenAudio) OpenAudio;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_LoadMUSType_RW) LoadMUSType_RW;
    decltype(&::Mix_FreeMusic) FreeMusic;
    decltype(&::Mix_PlayMusic) PlayMusic;
    decltype(&::Mix_HaltMusic) HaltMusic;
    decltype(&::Mix_HookMusicFinished) HookMusicFinished;
    decltype(&::Mix_SetPostMix) SetPostMix;
    decltype(&::Mix_QuerySpec) QuerySpec;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&::Mix_HaltChannel) HaltChannel;
    decltype(&::Mix_FreeChunk) FreeChunk;
    decltype(&::fluid_set_log_function) SetSynthLogFunction;  // none when the mixer has no synthesiser
    // ALSA's snd_lib_error_set_handler, none without ALSA.
    int (*SetAlsaErrorHandler)(void (*handler)(const char*, int, const char*, int, const char*, ...));
};

// Loads the library on the first call, and returns it on every call; nullptr
// when it cannot be loaded, and the program is then silent.
const SoundLibrary* LoadSoundLibrary();
// Why LoadSoundLibrary() has no library, as the loader said it.
const char* SoundLibraryProblem();
