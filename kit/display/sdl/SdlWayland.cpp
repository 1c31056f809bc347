#include "SdlWayland.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kit {

namespace {

std::mutex wayland_mutex;
std::string wayland_message;

void OnWaylandLog(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::lock_guard lock(wayland_mutex);
    wayland_message = line;
}

}  // namespace

void QuietWayland()
{
    // Loaded here so that SDL finds it loaded, with the handler in place.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr)
        return;
    using SetHandler = void (*)(void (*)(const char*, va_list));
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "wl_log_set_handler_client")))
        set(OnWaylandLog);
}

std::string LastWaylandMessage()
{
    std::lock_guard lock(wayland_mutex);
    return wayland_message;
}

}  // namespace kit
