// What an icon shows, in view units, before it is written in any format: the
// tile and the marks of the figure, in the order they are painted.  The SVG
// and the PNG writer both draw exactly these, so the two pictures agree.
#pragma once

#include "Figure.h"

#include <vector>

namespace curves::icons {

// A rounded square, filled and edged by a stroke centred on its outline.
struct Tile {
    float left;
    float top;
    float size;    // width and height
    float radius;  // of the corners
    Colour fill;
    Colour edge;
    float edgeWidth;
};

// One mark of the figure in one colour: a dot (its centre), a line (its two
// ends) or a polyline (its corners), after the style of the icon.
struct Mark {
    std::vector<Point> points;
    Colour colour;
};

struct Shapes {
    // The picture is the square from (origin, origin), `extent` on each side.
    float origin;
    float extent;
    Tile tile;
    Style style;        // polylines for the sweep, dots, or lines
    float strokeWidth;  // polylines and lines: round caps; polylines also round joins
    float dotRadius;    // dots: filled circles
    std::vector<Mark> marks;
};

// The view as a tile, and on it the samples thinned to at least
// `icon.spacing` apart, in the program's order and colours.
Shapes ChooseShapes(const Icon& icon, const std::vector<Sample>& samples);

}  // namespace curves::icons
