// Checks of what must always hold, such as the invariants of the port's
// pieces.  They are compiled in debug builds and in the sanitizers' builds
// (CURVES_CHECKS, cmake/Sanitize.cmake), where a broken one aborts with its
// place and text; elsewhere a check compiles to nothing, so that it costs a
// release build no instruction.
#pragma once

#if !defined(NDEBUG) || defined(CURVES_CHECKS)

#include <cstdio>
#include <cstdlib>

#define KIT_CHECKS 1
#define KIT_CHECK(condition) ((condition) ? void(0) : ::kit::CheckFailed(#condition, __FILE__, __LINE__))

namespace kit {

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: %s does not hold\n", file, line, what);
    std::abort();
}

}  // namespace kit

#else

#define KIT_CHECKS 0
// Still compiled, never evaluated: a check cannot rot unseen.
#define KIT_CHECK(condition) static_cast<void>(sizeof((condition) ? 1 : 0))

#endif
