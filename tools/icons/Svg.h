// An icon's shapes as a scalable SVG image.
#pragma once

#include "Shapes.h"

#include <string>

namespace curves::icons {

// The whole SVG document, 128 pixels on each side: the tile, then the marks
// in their order and colours as polylines, circles or lines.
std::string DrawSvg(const Icon& icon, const Shapes& shapes);

}  // namespace curves::icons
