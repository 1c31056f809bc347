// Which figure each program's icon shows.
//
// Every icon is a real figure of its program: the press (and, for
// curve-lines, the release) a user could make in the 150 x 150 view, run
// with the program's own stepping and colour rule.  The animations would
// retrace the same closed curve for 100000 units of parameter; an icon stops
// after one lap (`until`), which draws the same picture.
#pragma once

#include <Geometry.h>

#include <array>
#include <string_view>

namespace curves::icons {

enum class Style {
    kSweep,  // curve-sweep: one polyline along the sweep
    kDots,   // curve-dots: one dot per kept step
    kLines,  // curve-lines: one line per kept step, outer to inner curve
};

struct IconSpec {
    std::string_view program;  // the executable, and the icon's name
    std::string_view title;    // the window title
    Style style;
    Point press;
    Point release;  // curve-lines only
    float until;    // the parameter at which the icon stops
    float spacing;  // the least distance between two kept samples, view units
};

// The view's extents (the right and bottom of its bounds).
inline constexpr float kViewExtent = 150.0f;

inline constexpr std::array<IconSpec, 3> kIcons = {{
    {"curve-sweep", "Vell", Style::kSweep, {5, 4}, {0, 0}, kSweepLimit, 2.5f},
    // Frequencies 30 and 45: a 2:3 figure closed after 24.0 units.
    {"curve-dots", "Vell 2", Style::kDots, {30, 45}, {0, 0}, 24.1f, 5.0f},
    // Outer and inner curves at 3 and 2: one lap takes 360.2 units.
    {"curve-lines", "Vell 2.1", Style::kLines, {3, 2}, {3, 2}, 360.5f, 3.5f},
}};

inline const IconSpec* FindIcon(std::string_view program)
{
    for (const IconSpec& icon : kIcons)
        if (icon.program == program)
            return &icon;
    return nullptr;
}

}  // namespace curves::icons
