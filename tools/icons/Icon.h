// Which figure a program's icon shows; the build writes each program's, from
// cmake/Programs.cmake, into Icons.h.
//
// Every icon is a real figure of its program: the press (and, for the
// lines, the release) a user could make in the 150 x 150 view, run with the
// program's own stepping and colour rule.  The animations would retrace the
// same closed curve for 100000 units of parameter; an icon stops after one
// lap (`until`), which draws the same picture.
#pragma once

#include <Geometry.h>

#include <string_view>

namespace curves::icons {

enum class Style {
    kSweep,  // one polyline along the sweep
    kDots,   // one dot per kept step
    kLines,  // one line per kept step, outer to inner curve
};

struct Icon {
    std::string_view program;  // the executable, and the icon's name
    std::string_view title;    // the window title
    Style style;
    Point press;
    Point release;  // kLines only
    float until;    // the parameter at which the icon stops
    float spacing;  // the least distance between two kept samples, view units
};

// The view's extents (the right and bottom of its bounds).
inline constexpr float kViewExtent = 150.0f;

}  // namespace curves::icons
