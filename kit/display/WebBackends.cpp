// The display backends of the web build, which has one: the browser.  The
// native build's table is Backends.cpp; the build compiles one of the two
// (kit/CMakeLists.txt).  A new backend is a folder of its own beside these
// and one row in the table of each build that has it.
#include <DisplayContract.h>

#include "web/WebDisplay.h"

namespace kit {

std::span<const DisplayBackend> DisplayBackends()
{
    static constexpr DisplayBackend kBackends[] = {
        {"web", OpenWebDisplay},
    };
    return kBackends;
}

}  // namespace kit
