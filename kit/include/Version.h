// The version of the kit a program is compiled against.  While the major
// version is 0, a new minor version may change the API: a program that
// needs this one can say so with
//
//     static_assert(CURVES_VERSION_MAJOR == 0 && CURVES_VERSION_MINOR == 3);
//
// The build checks these numbers against the project's own version.
#pragma once

#define CURVES_VERSION_MAJOR 0
#define CURVES_VERSION_MINOR 3
#define CURVES_VERSION_PATCH 0
// "MAJOR.MINOR.PATCH"
#define CURVES_VERSION_STRING "0.3.0"
