// <curves/Version.h> says the version that find_package found.
#include <curves/Version.h>

#include <string_view>

static_assert(CURVES_VERSION_MAJOR == VERSION_MAJOR && CURVES_VERSION_MINOR == VERSION_MINOR &&
              CURVES_VERSION_PATCH == VERSION_PATCH);

#define TEXT(x) #x
// The extra layer expands the version macros first; TEXT applied directly would quote their names.
#define NUMBERS(a, b, c) TEXT(a) "." TEXT(b) "." TEXT(c)
// Adjacent literals join, so 1, 2, 3 compare as "1.2.3".
static_assert(std::string_view(CURVES_VERSION_STRING) ==
              NUMBERS(CURVES_VERSION_MAJOR, CURVES_VERSION_MINOR, CURVES_VERSION_PATCH));
