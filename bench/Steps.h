// The bare arithmetic of one animation step, with no kit around it: the
// yardstick every other measurement is divided by, and the work the peer
// event loops do per message.
//
// A dots step is NextParameter, CurvePoint, DotColor and one pixel written
// into a 151 x 151 buffer; a lines step is NextParameter, CurvePoint,
// InnerCurvePoint, LineColor and a textbook Bresenham line that tests every
// pixel against the buffer's edges.  Both use the kit's pixel rule: a
// coordinate v falls in pixel floor(v + 0.5).
#pragma once

#include "Figures.h"

#include <Geometry.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace bench {

inline constexpr int64_t kSide = 151;
// The steps of a figure and of one sweep.
using curves::test::kFigureSteps;
inline constexpr uint64_t kSweepSteps = curves::test::kSweepDots;
// Steps per iteration of a step benchmark: a slice of the figure.  The next
// iteration goes on where the last one stopped, and the figure starts over
// at its end, so the repetitions walk the whole range of the parameter
// (sine and cosine cost the same all along it).
inline constexpr uint64_t kSliceSteps = 1u << 18;

inline uint32_t Pack(curves::Colour c)
{
    return (uint32_t(c.alpha) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

inline int64_t PixelOf(float v) { return static_cast<int64_t>(std::floor(double(v) + 0.5)); }

// A view's worth of pixels.
struct Buffer {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSide * kSide), 0xffffffffu);

    void Put(int64_t x, int64_t y, uint32_t colour)
    {
        if (x >= 0 && x < kSide && y >= 0 && y < kSide)
            pixels[size_t(y * kSide + x)] = colour;
    }
};

// One figure's inputs.  The caller fills them from values the optimiser
// cannot see through, so nothing of the curve is folded at compile time.
struct Figure {
    float kx = 30.0f;  // the press
    float ky = 40.0f;
    float ix = 75.0f;  // the release (lines only)
    float iy = 75.0f;
    float w = 150.0f;  // the extents
    float h = 150.0f;
    float t = 0.0f;
};

// The figure's inputs read through volatile, once per figure.
Figure OpaqueFigure();

// Advances the parameter; false once it is no longer below the limit, in
// which case nothing is drawn.  Both steps start on a 32-byte boundary
// wherever the linker places them: the bare lines step ran 8 % slower when
// it started 16 bytes off one, after a change elsewhere in the driver, and
// every ratio is divided by it.
[[gnu::aligned(32)]] inline bool DotsStep(Figure& f, Buffer& b)
{
    f.t = curves::NextParameter(f.t);
    if (!(f.t < curves::kFigureLimit))
        return false;
    const curves::Point p = curves::CurvePoint(f.t, f.kx, f.ky, f.w, f.h);
    const curves::Colour c = curves::DotColor(p, f.w, f.h, f.kx, f.ky);
    b.Put(PixelOf(p.x), PixelOf(p.y), Pack(c));
    return true;
}

// One step of the endless figure: at the end it starts over.
inline void DotsSliceStep(Figure& f, Buffer& b)
{
    if (!DotsStep(f, b)) {
        f.t = 0.0f;
        DotsStep(f, b);
    }
}

// Bresenham's line, all octants, both ends included.
inline void TextbookLine(Buffer& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour)
{
    const int64_t dx = std::llabs(x1 - x0);
    const int64_t dy = -std::llabs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1;
    const int64_t sy = y0 < y1 ? 1 : -1;
    int64_t error = dx + dy;
    for (;;) {
        b.Put(x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            break;
        const int64_t e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

[[gnu::aligned(32)]] inline bool LinesStep(Figure& f, Buffer& b)
{
    f.t = curves::NextParameter(f.t);
    if (!(f.t < curves::kFigureLimit))
        return false;
    const curves::Point outer = curves::CurvePoint(f.t, f.kx, f.ky, f.w, f.h);
    const curves::Point inner = curves::InnerCurvePoint(f.t, f.ix, f.iy, f.w, f.h);
    const curves::Colour c = curves::LineColor(outer, inner, f.w, f.h);
    TextbookLine(b, PixelOf(outer.x), PixelOf(outer.y), PixelOf(inner.x), PixelOf(inner.y), Pack(c));
    return true;
}

inline void LinesSliceStep(Figure& f, Buffer& b)
{
    if (!LinesStep(f, b)) {
        f.t = 0.0f;
        LinesStep(f, b);
    }
}

}  // namespace bench
