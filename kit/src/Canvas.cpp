#include "Canvas.h"

#include "Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

namespace kit {

namespace {

constexpr double kLimit = 536870912.0;  // 2^29

// The pixel that holds coordinate v: floor(v + 0.5), clamped to +-2^29.
// False for a coordinate that is not a number.  The half is compared with
// v's fraction rather than added to v, since the sum could round up to the
// next integer for a v just below a half.
bool PixelOf(double v, int64_t& pixel)
{
    if (std::isnan(v))
        return false;
    v = std::clamp(v, -kLimit, kLimit);
    auto whole = static_cast<int64_t>(v);
    if (static_cast<double>(whole) > v)
        --whole;
    pixel = whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
    return true;
}

// Buffers from this size on are mapped, aligned to a huge page.  Not in
// WebAssembly: its memory is one linear block with no pages of its own, and
// Emscripten's mmap is an allocation that cannot be given back in part, so
// every canvas there comes from new[].
#ifdef __EMSCRIPTEN__
constexpr size_t kMapFrom = SIZE_MAX;
#else
constexpr size_t kMapFrom = size_t(2) << 20;
#endif
constexpr size_t kHugePage = size_t(2) << 20;

// The pixels of a canvas, not yet written.  A large canvas is first weighed
// against the memory the system can still give: granted on credit
// (overcommitted), it would end the process once its pixels were filled in,
// with everything drawn so far.  Throws std::bad_alloc instead, which the
// window reports and survives.
PixelBuffer NewPixels(size_t count)
{
    constexpr size_t kWeighFrom = size_t(64) << 20;
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes >= kWeighFrom)
        if (const std::optional<uint64_t> can = MemoryThatCanBeHad(); can && bytes > *can)
            throw std::bad_alloc();
    return PixelBuffer(count);
}

// Smallest integer not below n / d, for d > 0.
int64_t CeilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

}  // namespace

PixelRect PixelRect::operator&(const PixelRect& o) const
{
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
}

PixelRect PixelsInside(BRect rect)
{
    auto edge = [](double v, bool up) {
        if (std::isnan(v))
            return up ? int64_t(1) : int64_t(0);
        v = std::clamp(v, -kLimit, kLimit);
        return static_cast<int64_t>(up ? std::ceil(v) : std::floor(v));
    };
    PixelRect r{edge(rect.left, true), edge(rect.top, true), edge(rect.right, false), edge(rect.bottom, false)};
    if (std::isnan(rect.left) || std::isnan(rect.right) || std::isnan(rect.top) || std::isnan(rect.bottom))
        return {};
    return r;
}

PixelBuffer::PixelBuffer(size_t count)
{
    if (count == 0)
        return;
    if (count > SIZE_MAX / sizeof(uint32_t) - kHugePage)
        throw std::bad_alloc();
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes < kMapFrom) {
        data_ = new uint32_t[count];
        return;
    }
    // A huge page's worth more than needed, so that the pixels can start on
    // a huge page's boundary; the ends that are not needed go back.
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* const mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* const begin = static_cast<char*>(mapped);
    char* const aligned = begin + (kHugePage - reinterpret_cast<uintptr_t>(begin) % kHugePage) % kHugePage;
    if (aligned > begin)
        munmap(begin, size_t(aligned - begin));
    if (const size_t tail = size_t(begin + length + kHugePage - (aligned + length)); tail > 0)
        munmap(aligned + length, tail);
    // Only a hint: a kernel without transparent huge pages uses small ones.
    madvise(aligned, length, MADV_HUGEPAGE);
    mapping_ = aligned;
    bytes_ = length;
    data_ = reinterpret_cast<uint32_t*>(aligned);
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
    }
    return *this;
}

void PixelBuffer::Free()
{
    if (mapping_ != nullptr)
        munmap(mapping_, bytes_);
    else
        delete[] data_;
    data_ = nullptr;
    mapping_ = nullptr;
    bytes_ = 0;
}

Canvas::Canvas(int32_t width, int32_t height, uint32_t fill)
    : width_(width), height_(height), pixels_(NewPixels(size_t(width) * size_t(height)))
{
    std::fill_n(pixels_.data(), size_t(width) * size_t(height), fill);
}

// Every pixel is written once: what still fits is copied, the rest of each
// row and every new row filled.
void Canvas::Resize(int32_t width, int32_t height, uint32_t fill)
{
    if (width == width_ && height == height_)
        return;
    PixelBuffer pixels = NewPixels(size_t(width) * size_t(height));
    const int32_t keep_w = std::min(width, width_);
    const int32_t keep_h = std::min(height, height_);
    for (int32_t y = 0; y < keep_h; ++y) {
        uint32_t* row = &pixels[size_t(y) * size_t(width)];
        std::copy_n(&pixels_[size_t(y) * size_t(width_)], keep_w, row);
        std::fill(row + keep_w, row + width, fill);
    }
    std::fill(pixels.data() + size_t(keep_h) * size_t(width), pixels.data() + size_t(width) * size_t(height), fill);
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
}

void Canvas::Plot(int64_t x, int64_t y, const PixelRect& clip, const Paint& paint)
{
    if (clip.Contains(x, y))
        pixels_[size_t(y) * size_t(width_) + size_t(x)] = paint.At(x, y);
}

void Canvas::Point(double x, double y, const PixelRect& clip, const Paint& paint)
{
    int64_t px, py;
    if (!PixelOf(x, px) || !PixelOf(y, py) || !clip.Contains(px, py))
        return;
    pixels_[size_t(py) * size_t(width_) + size_t(px)] = paint.Solid() ? paint.SolidColour() : paint.At(px, py);
}

void Canvas::Line(double x0, double y0, double x1, double y1, const PixelRect& clip, const Paint& paint)
{
    int64_t ax, ay, bx, by;
    if (!PixelOf(x0, ax) || !PixelOf(y0, ay) || !PixelOf(x1, bx) || !PixelOf(y1, by) || clip.Empty())
        return;
    if (paint.Solid() && clip.Contains(ax, ay) && clip.Contains(bx, by))
        SolidLine(ax, ay, bx, by, paint.SolidColour());
    else
        ClippedLine(ax, ay, bx, by, clip, paint);
}

// Both ends inside the clip, so every pixel between them is too: no test per
// pixel.  After i steps along the major axis the line has taken
// k = ceil(i * minor / major - 1/2) = floor((2 i minor + major - 1) / (2 major))
// minor steps.  k is kept as a 32.32 fixed-point sum whose increment and start
// are rounded up: the sum then never falls below the exact quotient and stays
// less than (i + 1) / 2^32 above it, while a quotient that is not whole lies
// at least 1 / (2 major) below the next integer.  As long as
// (major + 1) * 2 major < 2^32, which holds for any line inside a canvas, the
// integer part is exactly k, and each pixel's place follows from the sum
// alone, with no branch and no dependency but one addition.
void Canvas::SolidLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour)
{
    const int64_t dx = std::abs(x1 - x0);
    const int64_t dy = std::abs(y1 - y0);
    const ptrdiff_t sx = x1 >= x0 ? 1 : -1;
    const ptrdiff_t sy = y1 >= y0 ? ptrdiff_t(width_) : -ptrdiff_t(width_);
    const bool x_major = dx >= dy;
    const uint64_t major = uint64_t(x_major ? dx : dy);
    const uint64_t minor = uint64_t(x_major ? dy : dx);
    const ptrdiff_t major_step = x_major ? sx : sy;
    const ptrdiff_t minor_step = x_major ? sy : sx;

    uint32_t* const start = pixels_.data() + ptrdiff_t(y0) * ptrdiff_t(width_) + ptrdiff_t(x0);
    if (major == 0) {
        *start = colour;
        return;
    }
    const uint64_t denominator = 2 * major;
    const uint64_t increment = ((2 * minor << 32) + denominator - 1) / denominator;
    uint64_t sum = (((major - 1) << 32) + denominator - 1) / denominator;
    ptrdiff_t along = 0;
    for (uint64_t n = 0; n <= major; ++n) {
        start[along + ptrdiff_t(sum >> 32) * minor_step] = colour;
        along += major_step;
        sum += increment;
    }
}

// The general case: only the stretch of the major axis that lies inside the
// clip is walked, starting from the minor position the line has there, and
// each pixel is tested against the clip.
void Canvas::ClippedLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PixelRect& clip, const Paint& paint)
{
    const int64_t dx = std::abs(x1 - x0);
    const int64_t dy = std::abs(y1 - y0);
    const int64_t sx = x1 >= x0 ? 1 : -1;
    const int64_t sy = y1 >= y0 ? 1 : -1;
    const bool x_major = dx >= dy;
    const int64_t major = x_major ? dx : dy;
    const int64_t minor = x_major ? dy : dx;
    const int64_t m0 = x_major ? x0 : y0;
    const int64_t n0 = x_major ? y0 : x0;
    const int64_t ms = x_major ? sx : sy;
    const int64_t ns = x_major ? sy : sx;
    const int64_t clip_lo = x_major ? clip.left : clip.top;
    const int64_t clip_hi = x_major ? clip.right : clip.bottom;

    // Steps i = 0 .. major whose major coordinate m0 + ms * i lies in the clip.
    int64_t first = ms > 0 ? clip_lo - m0 : m0 - clip_hi;
    int64_t last = ms > 0 ? clip_hi - m0 : m0 - clip_lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, major);
    if (first > last)
        return;

    // After i steps the line has taken k = ceil(i * minor / major - 1/2)
    // minor steps, and the doubled error is major - 2 i minor + 2 k major.
    int64_t k = major == 0 ? 0 : CeilDiv(2 * first * minor - major, 2 * major);
    int64_t error = major - 2 * first * minor + 2 * k * major;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t m = m0 + ms * i;
        const int64_t n = n0 + ns * k;
        const int64_t x = x_major ? m : n;
        const int64_t y = x_major ? n : m;
        if (clip.Contains(x, y))
            pixels_[size_t(y) * size_t(width_) + size_t(x)] = paint.At(x, y);
        error -= 2 * minor;
        if (error < 0) {
            ++k;
            error += 2 * major;
        }
    }
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, const PixelRect& clip, const Paint& paint)
{
    if (std::fabs(rx) < 0.5 && std::fabs(ry) < 0.5) {
        Point(cx, cy, clip, paint);
        return;
    }
    int64_t px, py;
    if (!PixelOf(cx, px) || !PixelOf(cy, py) || std::isnan(rx) || std::isnan(ry))
        return;
    // Rounded halves up, exactly: r + 0.5 would round 0.49999999999999994
    // up to 1 in a double.
    const int64_t a = std::llround(std::min(std::fabs(rx), 65536.0));
    const int64_t b = std::llround(std::min(std::fabs(ry), 65536.0));
    if (a == 0 && b == 0) {
        Plot(px, py, clip, paint);
        return;
    }
    // Walk each quarter along both axes so that the outline has no gaps.
    auto four = [&](int64_t dx, int64_t dy) {
        Plot(px + dx, py + dy, clip, paint);
        Plot(px - dx, py + dy, clip, paint);
        Plot(px + dx, py - dy, clip, paint);
        Plot(px - dx, py - dy, clip, paint);
    };
    for (int64_t dx = 0; dx <= a; ++dx) {
        const double f = a == 0 ? 0.0 : double(dx) / double(a);
        four(dx, static_cast<int64_t>(std::lround(double(b) * std::sqrt(std::max(0.0, 1.0 - f * f)))));
    }
    for (int64_t dy = 0; dy <= b; ++dy) {
        const double f = b == 0 ? 0.0 : double(dy) / double(b);
        four(static_cast<int64_t>(std::lround(double(a) * std::sqrt(std::max(0.0, 1.0 - f * f)))), dy);
    }
}

void Canvas::Fill(const PixelRect& rect, const Paint& paint)
{
    const PixelRect r = rect & Area();
    // A rectangle empty across but not down would hand std::fill a range
    // that runs backwards.
    if (r.Empty())
        return;
    for (int64_t y = r.top; y <= r.bottom; ++y) {
        uint32_t* row = &pixels_[size_t(y) * size_t(width_)];
        if (paint.Solid()) {
            std::fill(row + r.left, row + r.right + 1, paint.SolidColour());
        } else {
            for (int64_t x = r.left; x <= r.right; ++x)
                row[x] = paint.At(x, y);
        }
    }
}

}  // namespace kit
