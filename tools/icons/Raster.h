// An icon's shapes as pixels, for the window's own icon.
#pragma once

#include "Shapes.h"

#include <cstdint>
#include <vector>

namespace curves::icons {

// `size` x `size` pixels, row after row, four bytes each: red, green, blue
// and alpha, not premultiplied.
struct Pixels {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

// Paints the shapes as an SVG renderer paints the SVG image, scaled so that
// the picture's square fills `size` pixels: the tile's fill, its edge, then
// each mark, each over what is below it in proportion to the share of the
// pixel it covers.  That share is counted on kSamples x kSamples points of
// the pixel: a point lies in a stroke when its distance to one of the
// stroke's segments is at most half the width (round caps and joins), and
// in a dot when its distance to the centre is at most the radius.  Outside
// the tile the pixels are transparent.
Pixels DrawRaster(const Shapes& shapes, int size);

// 16 x 16 points a pixel: the thinnest strokes, little more than half a
// pixel wide at 64 pixels, then cover a pixel in steps of 1/256, and the
// picture comes within a few levels of what librsvg draws of the SVG.
inline constexpr int kSamples = 16;

}  // namespace curves::icons
