// The real screen, through SDL2.
#include "../Display.h"

namespace kit {

std::unique_ptr<Display> OpenSdlDisplay(std::string* error)
{
    *error = "the SDL display is not built yet";
    return nullptr;
}

}  // namespace kit
