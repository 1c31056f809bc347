// A window's framebuffer and the rasteriser that draws into it.
//
// Pixels are 32-bit values 0xAARRGGBB, row after row.  Pixel (x, y) has its
// centre at the coordinates (x, y); a coordinate v falls in pixel
// floor(v + 0.5).  Every operation is clipped to a rectangle of pixels given
// by the caller (a view's).  Coordinates that are not numbers draw nothing;
// coordinates beyond +-2^29 are clamped there first.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kit {

// Inclusive bounds of a rectangle of pixels; empty when left > right or
// top > bottom.
struct PixelRect {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = -1;
    int64_t bottom = -1;

    bool Empty() const { return left > right || top > bottom; }
    bool Contains(int64_t x, int64_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    PixelRect operator&(const PixelRect& o) const;
};

// The pixels whose centres lie inside `rect`, edges included.
PixelRect PixelsInside(BRect rect);

inline uint32_t PackColour(rgb_color c)
{
    return (uint32_t(c.alpha) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

inline rgb_color UnpackColour(uint32_t pixel)
{
    return {uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), uint8(pixel >> 24)};
}

// What a drawing call paints with: the high and low colours and a pattern.
struct Paint {
    uint32_t high;
    uint32_t low;
    pattern pat;

    bool Solid() const { return pat == B_SOLID_HIGH || pat == B_SOLID_LOW; }
    uint32_t SolidColour() const { return pat == B_SOLID_HIGH ? high : low; }
    uint32_t At(int64_t x, int64_t y) const { return (pat.data[y & 7] >> (7 - (x & 7))) & 1 ? high : low; }
};

// The memory of a canvas's pixels, not yet written.  A large one comes
// straight from the kernel, aligned to and asking for huge pages, so that a
// canvas of a gigabyte is filled and drawn into with a few hundred page
// faults and TLB entries instead of a quarter of a million.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit PixelBuffer(size_t count);
    ~PixelBuffer() { Free(); }
    PixelBuffer(PixelBuffer&& other) noexcept { *this = std::move(other); }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint32_t* data() { return data_; }
    const uint32_t* data() const { return data_; }
    uint32_t& operator[](size_t n) { return data_[n]; }
    const uint32_t& operator[](size_t n) const { return data_[n]; }

private:
    void Free();

    uint32_t* data_ = nullptr;
    size_t bytes_ = 0;  // of a mapping; 0 for memory from new[]
    void* mapping_ = nullptr;
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height, uint32_t fill);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    PixelRect Area() const { return {0, 0, width_ - 1, height_ - 1}; }
    const uint32_t* Pixels() const { return pixels_.data(); }
    uint32_t At(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Keeps the pixels that still fit; new ones get `fill`.
    void Resize(int32_t width, int32_t height, uint32_t fill);

    // The pixel that holds (x, y).
    void Point(double x, double y, const PixelRect& clip, const Paint& paint);
    // Nearly the same in one solid colour, for a clip given as doubles by
    // SolidClip().  It adds the half in double arithmetic, where Point()
    // compares it with the fraction (PixelOf(), Canvas.cpp): the sum is
    // exact, and the pixel floor(v + 0.5), for every v that is a float plus a
    // whole number, as a view's coordinates plus its origin are when the
    // view's frame lies on whole numbers (the programs' views at (0, 0)
    // among them).  With a fractional origin, a v less than 2^-54 below a
    // half can round up to the next pixel.  Comparing floor(v + 0.5) with
    // the clip's edges is then the same as comparing v + 0.5 with the edges
    // and one past them.  A value that is not a number fails the first two
    // comparisons, so the last two meet only numbers and may ask "at or
    // past the edge", which is one instruction each where "before the edge"
    // is two.  The clip lies inside the canvas, so v + 0.5 is not negative
    // there and truncation is floor.
    void SolidPoint(double x, double y, const double* clip, uint32_t colour)
    {
        x += 0.5;
        y += 0.5;
        if (!(x >= clip[0] && y >= clip[1]) || x >= clip[2] || y >= clip[3])
            return;
        pixels_[size_t(int64_t(y)) * size_t(width_) + size_t(int64_t(x))] = colour;
    }
    // left, top, right + 1 and bottom + 1 of `clip`, for SolidPoint().
    static void SolidClip(const PixelRect& clip, double* out)
    {
        out[0] = double(clip.left);
        out[1] = double(clip.top);
        out[2] = double(clip.right + 1);
        out[3] = double(clip.bottom + 1);
    }
    // A line from the pixel of (x0, y0) to the pixel of (x1, y1), both ends
    // included.  Each step along the major axis moves to the pixel nearest the
    // ideal line between the two end pixels; where the line passes exactly
    // between two pixels, the one nearer the start is taken.
    void Line(double x0, double y0, double x1, double y1, const PixelRect& clip, const Paint& paint);
    // The outline of an ellipse with radii rounded to whole pixels around the
    // centre's pixel; radii below 0.5 give the centre's pixel alone.
    void Ellipse(double cx, double cy, double rx, double ry, const PixelRect& clip, const Paint& paint);
    void Fill(const PixelRect& rect, const Paint& paint);

private:
    void Plot(int64_t x, int64_t y, const PixelRect& clip, const Paint& paint);
    void SolidLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour);
    void ClippedLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PixelRect& clip, const Paint& paint);

    int32_t width_;
    int32_t height_;
    PixelBuffer pixels_;
};

}  // namespace kit
