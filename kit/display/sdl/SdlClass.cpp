#include "SdlClass.h"

#include "SdlIcon.h"

#include <cstdlib>
#include <string>

namespace kit {

void NameWindowClass()
{
    const std::string name = ProgramName();
    if (name.empty())
        return;
    // A variable inherited from a launcher names another program's windows;
    // this program's windows carry its own name.
    setenv("SDL_VIDEO_X11_WMCLASS", name.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", name.c_str(), 1);
}

}  // namespace kit
