// The samples of an icon's figure, in the order the program draws them.
#pragma once

#include "Icon.h"

#include <vector>

namespace curves::icons {

struct Sample {
    Point at;       // the dot, or the line's start on the outer curve
    Point to;       // the line's end on the inner curve (curve-lines)
    Colour colour;  // the program's colour for this sample
};

// Runs the program's figure for the icon's press in a view of kViewExtent
// on each side, from the first sample up to (not including) `until`.
std::vector<Sample> EvaluateFigure(const Icon& icon);

}  // namespace curves::icons
