#include "Raster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace curves::icons {

namespace {

// The picture as premultiplied colour, and the points on which the shape
// being painted is sampled.
class Canvas {
public:
    Canvas(const Shapes& shapes, int size)
        : size_(size), origin_(shapes.origin), unit_(static_cast<double>(shapes.extent) / (size * kSamples)),
          pixels_(static_cast<std::size_t>(size) * size)
    {
    }

    // Starts a shape that lies from `left` to `right` and `top` to `bottom`
    // (view units), with none of its points marked.
    void Begin(double left, double top, double right, double bottom)
    {
        const int last = size_ * kSamples - 1;
        const int i0 = First(left), j0 = First(top), i1 = Last(right), j1 = Last(bottom);
        if (i1 < std::max(i0, 0) || j1 < std::max(j0, 0) || std::max(i0, j0) > last) {
            // Wholly outside the picture: nothing to cover or fill.
            box_ = {0, 0, -1, -1};
            width_ = 0;
            inside_.clear();
            return;
        }
        box_ = {std::max(i0, 0) / kSamples, std::max(j0, 0) / kSamples, std::min(i1, last) / kSamples,
                std::min(j1, last) / kSamples};
        width_ = (box_[2] - box_[0] + 1) * kSamples;
        inside_.assign(static_cast<std::size_t>(width_) * (box_[3] - box_[1] + 1) * kSamples, 0);
    }

    // Marks, as part of the shape, every sample point from `left` to
    // `right` and `top` to `bottom` for which `inside(x, y)` holds.
    template <class Inside>
    void Cover(double left, double top, double right, double bottom, Inside inside)
    {
        const int i0 = std::max(First(left), box_[0] * kSamples);
        const int i1 = std::min(Last(right), (box_[2] + 1) * kSamples - 1);
        const int j0 = std::max(First(top), box_[1] * kSamples);
        const int j1 = std::min(Last(bottom), (box_[3] + 1) * kSamples - 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                if (inside(At(i), At(j)))
                    inside_[Index(i, j)] = 1;
    }

    // Lays `colour` over each pixel in proportion to the share of its points
    // that the shape covers.  The colour is opaque: the SVG writes only its
    // red, green and blue, and so does this.
    void Fill(Colour colour)
    {
        constexpr double all = kSamples * kSamples;
        for (int y = box_[1]; y <= box_[3]; ++y) {
            for (int x = box_[0]; x <= box_[2]; ++x) {
                int inside = 0;
                for (int j = y * kSamples; j < (y + 1) * kSamples; ++j)
                    for (int i = x * kSamples; i < (x + 1) * kSamples; ++i)
                        inside += inside_[Index(i, j)];
                const double a = inside / all;
                Premultiplied& p = pixels_[static_cast<std::size_t>(y) * size_ + x];
                p.red = colour.red * a + p.red * (1 - a);
                p.green = colour.green * a + p.green * (1 - a);
                p.blue = colour.blue * a + p.blue * (1 - a);
                p.alpha = a + p.alpha * (1 - a);
            }
        }
    }

    Pixels Resolve() const
    {
        Pixels out{size_, std::vector<std::uint8_t>(pixels_.size() * 4)};
        for (std::size_t n = 0; n < pixels_.size(); ++n) {
            const Premultiplied& p = pixels_[n];
            const long alpha = std::lround(p.alpha * 255);
            if (alpha == 0)
                continue;
            out.rgba[4 * n] = Channel(p.red / p.alpha);
            out.rgba[4 * n + 1] = Channel(p.green / p.alpha);
            out.rgba[4 * n + 2] = Channel(p.blue / p.alpha);
            out.rgba[4 * n + 3] = static_cast<std::uint8_t>(alpha);
        }
        return out;
    }

private:
    struct Premultiplied {
        double red = 0, green = 0, blue = 0;  // 0 to 255 times alpha
        double alpha = 0;                     // 0 to 1
    };

    static std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

    // Sample point i, on either axis, lies at At(i) in view units; First and
    // Last are the first and last point at or inside v.
    double At(int i) const { return origin_ + (i + 0.5) * unit_; }
    int First(double v) const { return static_cast<int>(std::floor((v - origin_) / unit_ - 0.5)); }
    int Last(double v) const { return static_cast<int>(std::ceil((v - origin_) / unit_ - 0.5)); }
    std::size_t Index(int i, int j) const
    {
        return static_cast<std::size_t>(j - box_[1] * kSamples) * width_ + (i - box_[0] * kSamples);
    }

    int size_;
    double origin_;
    double unit_;  // view units from one sample point to the next
    std::vector<Premultiplied> pixels_;
    // The pixels the shape may cover (left, top, right, bottom), and which
    // of their sample points it does, row after row.
    std::array<int, 4> box_ = {0, 0, -1, -1};
    int width_ = 0;
    std::vector<std::uint8_t> inside_;
};

// The signed distance from (x, y) to the outline of the tile: negative
// inside.
double TileDistance(const Tile& tile, double x, double y)
{
    const double half = tile.size / 2.0;
    const double qx = std::abs(x - (tile.left + half)) - (half - tile.radius);
    const double qy = std::abs(y - (tile.top + half)) - (half - tile.radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - tile.radius;
}

void PaintTile(Canvas& canvas, const Tile& tile)
{
    const double w = tile.edgeWidth / 2.0;
    const double left = tile.left - w, top = tile.top - w;
    const double right = tile.left + tile.size + w, bottom = tile.top + tile.size + w;
    canvas.Begin(left, top, right, bottom);
    canvas.Cover(left, top, right, bottom, [&](double x, double y) { return TileDistance(tile, x, y) <= 0; });
    canvas.Fill(tile.fill);
    canvas.Begin(left, top, right, bottom);
    canvas.Cover(left, top, right, bottom, [&](double x, double y) { return std::abs(TileDistance(tile, x, y)) <= w; });
    canvas.Fill(tile.edge);
}

// The points within `r` of the segment from a to b.
void CoverSegment(Canvas& canvas, Point a, Point b, double r)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    canvas.Cover(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r,
                 [&](double x, double y) {
                     const double px = x - a.x, py = y - a.y;
                     const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                     const double ex = px - t * dx, ey = py - t * dy;
                     return ex * ex + ey * ey <= r * r;
                 });
}

}  // namespace

Pixels DrawRaster(const Shapes& shapes, int size)
{
    Canvas canvas(shapes, size);
    PaintTile(canvas, shapes.tile);
    const double half = shapes.strokeWidth / 2.0;
    const double reach = shapes.style == Style::kDots ? shapes.dotRadius : half;
    for (const Mark& mark : shapes.marks) {
        double left = mark.points[0].x, top = mark.points[0].y, right = left, bottom = top;
        for (const Point& p : mark.points) {
            left = std::min<double>(left, p.x);
            top = std::min<double>(top, p.y);
            right = std::max<double>(right, p.x);
            bottom = std::max<double>(bottom, p.y);
        }
        canvas.Begin(left - reach, top - reach, right + reach, bottom + reach);
        switch (shapes.style) {
        case Style::kSweep:
        case Style::kLines:
            // With round caps and joins a stroke is the union of its
            // segments, each with round ends.
            for (std::size_t i = 1; i < mark.points.size(); ++i)
                CoverSegment(canvas, mark.points[i - 1], mark.points[i], half);
            break;
        case Style::kDots:
            CoverSegment(canvas, mark.points[0], mark.points[0], shapes.dotRadius);
            break;
        }
        canvas.Fill(mark.colour);
    }
    return canvas.Resolve();
}

}  // namespace curves::icons
