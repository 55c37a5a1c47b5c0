/*
 * Loads SDL2_mixer at run time and fills a table of function pointers that callers use in place of
 * linked functions. The first LoadSoundLibrary() call does the work, and its result, success or
 * failure, is kept for the rest of the run. A failure leaves its reason in a string that
 * SoundLibraryProblem() returns.
 */
#include "SoundLibrary.h"

#include <dlfcn.h>

#include <string>

namespace {

std::string problem;

// Leaves the pointer null and answers false when no loaded object has the name.
template <typename Function>
bool resolve(Function& function, const char* name)
{
    // Looked up in the whole process, so a program that provides its own
    // (a benchmark timing the calls) is heard first.
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}

const SoundLibrary* load()
{
    // RTLD_GLOBAL puts the library and its dependencies where resolve()'s RTLD_DEFAULT lookup
    // finds them. It is not closed again, so the pointers stay valid.
    if (!dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        problem = dlerror();
        return nullptr;
    }
    static SoundLibrary library;
    const bool complete = resolve(library.SetHint, "SDL_SetHint")
        && resolve(library.InitSubSystem, "SDL_InitSubSystem")
        && resolve(library.QuitSubSystem, "SDL_QuitSubSystem")
        && resolve(library.GetError, "SDL_GetError")
        && resolve(library.RWFromFile, "SDL_RWFromFile")
        && resolve(library.RWFromConstMem, "SDL_RWFromConstMem")
        && resolve(library.OpenAudio, "Mix_OpenAudio")
        && resolve(library.CloseAudio, "Mix_CloseAudio")
        && resolve(library.LoadMUSType_RW, "Mix_LoadMUSType_RW")
        && resolve(library.FreeMusic, "Mix_FreeMusic")
        && resolve(library.PlayMusic, "Mix_PlayMusic")
        && resolve(library.HaltMusic, "Mix_HaltMusic")
        && resolve(library.HookMusicFinished, "Mix_HookMusicFinished")
        && resolve(library.SetPostMix, "Mix_SetPostMix")
        && resolve(library.QuerySpec, "Mix_QuerySpec")
        && resolve(library.LoadWAV_RW, "Mix_LoadWAV_RW")
        && resolve(library.PlayChannelTimed, "Mix_PlayChannelTimed")
        && resolve(library.HaltChannel, "Mix_HaltChannel")
        && resolve(library.FreeChunk, "Mix_FreeChunk");
    if (!complete) {
        problem = "libSDL2_mixer-2.0.so.0 lacks a function this program calls";
        return nullptr;
    }
    // Optional, so the result is not checked: callers must test both this pointer and
    // SetAlsaErrorHandler for null before calling.
    resolve(library.SetSynthLogFunction, "fluid_set_log_function");
    if (dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL))
        resolve(library.SetAlsaErrorHandler, "snd_lib_error_set_handler");
    return &library;
}

}  // namespace

const SoundLibrary* LoadSoundLibrary()
{
    // Initialised once, even if several threads arrive together; a failed load is not tried again.
    static const SoundLibrary* const library = load();
    return library;
}

const char* SoundLibraryProblem()
{
    // Makes sure a load has been tried; the text is empty if it succeeded.
    LoadSoundLibrary();
    return problem.c_str();
}
