// The display backends, by the name CURVES_DISPLAY gives them; the first is
// used when it is unset.  A new backend is a folder of its own beside these
// and one row here.
#include <DisplayContract.h>

#include "headless/HeadlessDisplay.h"
#include "sdl/SdlDisplay.h"

namespace kit {

std::span<const DisplayBackend> DisplayBackends()
{
    static constexpr DisplayBackend kBackends[] = {
        {"sdl", OpenSdlDisplay},
        {"headless", OpenHeadlessDisplay},
    };
    return kBackends;
}

}  // namespace kit
