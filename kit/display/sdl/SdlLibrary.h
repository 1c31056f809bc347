// SDL itself, loaded when the SDL display opens rather than when the
// program starts, so that a program on another display (the headless one in
// every test) never loads SDL and the fifty libraries it brings.  The kit
// is built against SDL's headers but not linked with it; every SDL call of
// the display goes through the table below, which names each function the
// display uses once.
#pragma once

#include <SDL.h>

#include <string>

struct SDL_SysWMinfo;

// The SDL functions the display calls.
#define CURVES_SDL_FUNCTIONS(F)           \
    F(SDL_CreateRGBSurfaceWithFormat)     \
    F(SDL_CreateRGBSurfaceWithFormatFrom) \
    F(SDL_CreateWindow)                   \
    F(SDL_DestroyWindow)                  \
    F(SDL_EventState)                     \
    F(SDL_FreeSurface)                    \
    F(SDL_GetCurrentDisplayMode)          \
    F(SDL_GetCurrentVideoDriver)          \
    F(SDL_GetDisplayDPI)                  \
    F(SDL_GetDisplayUsableBounds)         \
    F(SDL_GetError)                       \
    F(SDL_GetWindowDisplayIndex)          \
    F(SDL_GetWindowID)                    \
    F(SDL_GetWindowSize)                  \
    F(SDL_GetWindowSizeInPixels)          \
    F(SDL_GetWindowSurface)               \
    F(SDL_Init)                           \
    F(SDL_IntersectRect)                  \
    F(SDL_LockSurface)                    \
    F(SDL_MapRGB)                         \
    F(SDL_PollEvent)                      \
    F(SDL_PushEvent)                      \
    F(SDL_Quit)                           \
    F(SDL_RegisterEvents)                 \
    F(SDL_SetHint)                        \
    F(SDL_SetWindowIcon)                  \
    F(SDL_SetWindowMaximumSize)           \
    F(SDL_SetWindowPosition)              \
    F(SDL_SetWindowSize)                  \
    F(SDL_ShowWindow)                     \
    F(SDL_StopTextInput)                  \
    F(SDL_UnlockSurface)                  \
    F(SDL_UpdateWindowSurfaceRects)       \
    F(SDL_WaitEventTimeout)

namespace kit {

struct SdlLibrary {
// A member is named as the function is; the name cannot be parenthesised.
#define CURVES_SDL_MEMBER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
    CURVES_SDL_FUNCTIONS(CURVES_SDL_MEMBER)
#undef CURVES_SDL_MEMBER
    // Declared by SDL_syswm.h, which brings Xlib's macros with it; only the
    // files that ask X11 for more include that.
    SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window* window, ::SDL_SysWMinfo* info) = nullptr;
};

// Loads SDL and finds every function of the table, once; false with the
// reason when it cannot.  The thread that opens the display.
bool LoadSdl(std::string* error);

// The table, once LoadSdl() has succeeded.  Any thread.
const SdlLibrary& Sdl();

}  // namespace kit
