// An icon's figure as a scalable SVG image.
#pragma once

#include "Figure.h"

#include <string>
#include <vector>

namespace curves::icons {

// The whole SVG document: the view as a white tile, and on it the samples
// thinned to at least `icon.spacing` apart and drawn in the program's order
// and colours: a polyline for the sweep, dots, or lines.
std::string DrawSvg(const IconSpec& icon, const std::vector<Sample>& samples);

}  // namespace curves::icons
