#include "SdlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace kit {

namespace {

// SDL 2's library, as Debian's libsdl2-2.0-0 installs it.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

SdlLibrary library;

// Never closed: SDL stays loaded for the rest of the process, as it would
// be if the program were linked with it.
bool Load(std::string* error)
{
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = std::string("cannot load SDL: ") + (why ? why : kLibrary);
        return false;
    }
    std::string missing;
#define CURVES_SDL_FIND(name)                                                      \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
    if (library.name == nullptr && missing.empty())                                \
        missing = #name;
    CURVES_SDL_FUNCTIONS(CURVES_SDL_FIND)
    CURVES_SDL_FIND(SDL_GetWindowWMInfo)
#undef CURVES_SDL_FIND
    if (!missing.empty()) {
        *error = std::string("cannot load SDL: ") + kLibrary + " has no " + missing;
        return false;
    }
    return true;
}

}  // namespace

bool LoadSdl(std::string* error)
{
    static std::once_flag once;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] { loaded = Load(&why); });
    if (!loaded)
        *error = why;
    return loaded;
}

const SdlLibrary& Sdl() { return library; }

}  // namespace kit
