// The rasteriser's pixels, read back from a real framebuffer, against the
// rules written in Canvas.h and View.h: a coordinate v falls in pixel
// floor(v + 0.5); a line has one pixel per step of its major axis, the one
// nearest the ideal line, the one nearer the start on an exact tie; both end
// pixels are included; everything is clipped.
#include "Canvas.h"
#include "HiddenWindow.h"
#include "TestName.h"

#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using kit::Canvas;
using kit::PixelRect;

constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kInk = 0xff102030;
constexpr uint32_t kLow = 0xff0000ff;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const kit::Paint kSolid{kInk, kLow, B_SOLID_HIGH};

// Test cases print as their names.
template <class T>
    requires requires(const T& t) { t.name; }
void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

using Pixels = std::set<std::pair<int64_t, int64_t>>;

Pixels Painted(const Canvas& canvas)
{
    Pixels painted;
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) != kWhite)
                painted.insert({x, y});
    return painted;
}

Pixels Within(const Pixels& pixels, const PixelRect& clip)
{
    Pixels in;
    for (auto [x, y] : pixels)
        if (clip.Contains(x, y))
            in.insert({x, y});
    return in;
}

// The pixel of a coordinate by the rule, with the clamp Canvas.h documents.
int64_t PixelOf(double v) { return static_cast<int64_t>(std::floor(std::clamp(v + 0.5, -536870912.0, 536870912.0))); }

// The line from pixel (ax, ay) to pixel (bx, by) by the rule, inside `clip`.
// It visits only the major positions that lie in the clip, so ends far away
// cost nothing.
Pixels ReferenceLine(int64_t ax, int64_t ay, int64_t bx, int64_t by, const PixelRect& clip)
{
    const bool x_major = std::abs(bx - ax) >= std::abs(by - ay);
    const int64_t m0 = x_major ? ax : ay, m1 = x_major ? bx : by;
    const int64_t n0 = x_major ? ay : ax, n1 = x_major ? by : bx;
    const int64_t major = std::abs(m1 - m0), minor = std::abs(n1 - n0);
    const int64_t sign = n1 >= n0 ? 1 : -1;
    const int64_t lo = std::max(std::min(m0, m1), x_major ? clip.left : clip.top);
    const int64_t hi = std::min(std::max(m0, m1), x_major ? clip.right : clip.bottom);
    Pixels pixels;
    for (int64_t m = lo; m <= hi; ++m) {
        const int64_t i = std::abs(m - m0);
        // The ideal line is i * minor / major minor steps from the start:
        // q whole steps and a remainder r / major.  Past one half, round up;
        // at exactly one half, stay nearer the start.
        int64_t k = 0;
        if (major != 0) {
            const int64_t q = i * minor / major, r = i * minor % major;
            k = 2 * r > major ? q + 1 : q;
        }
        const int64_t n = n0 + sign * k;
        const int64_t x = x_major ? m : n, y = x_major ? n : m;
        if (clip.Contains(x, y))
            pixels.insert({x, y});
    }
    return pixels;
}

Pixels ReferenceLine(double x0, double y0, double x1, double y1, const PixelRect& clip)
{
    return ReferenceLine(PixelOf(x0), PixelOf(y0), PixelOf(x1), PixelOf(y1), clip);
}

Pixels DrawLine(int32_t size, double x0, double y0, double x1, double y1, const PixelRect& clip,
                const kit::Paint& paint = kSolid)
{
    Canvas canvas(size, size, kWhite);
    canvas.Line(x0, y0, x1, y1, clip, paint);
    return Painted(canvas);
}

// --- Points ---------------------------------------------------------------

struct PointCase {
    double v;
    int64_t pixel;  // -1 or 151: off the canvas, nothing drawn
};

void PrintTo(const PointCase& c, std::ostream* os) { *os << c.v; }

class PointTest : public testing::TestWithParam<PointCase> {};

TEST_P(PointTest, FallsInPixelFloorOfVPlusHalf)
{
    const auto [v, pixel] = GetParam();
    for (bool along_x : {true, false}) {
        Canvas canvas(151, 151, kWhite);
        if (along_x)
            canvas.Point(v, 10.0, canvas.Area(), kSolid);
        else
            canvas.Point(10.0, v, canvas.Area(), kSolid);
        Pixels want;
        if (pixel >= 0 && pixel <= 150)
            want.insert(along_x ? std::pair{pixel, int64_t(10)} : std::pair{int64_t(10), pixel});
        EXPECT_EQ(Painted(canvas), want) << "v = " << v << (along_x ? " along x" : " along y");
    }
}

INSTANTIATE_TEST_SUITE_P(Canvas, PointTest,
                         testing::Values(PointCase{0.49999997f, 0},  // 0.49999997f + 0.5f would round to 1
                                         PointCase{0.5f, 1}, PointCase{-0.5f, 0}, PointCase{1.5f, 2},
                                         PointCase{2.5f, 3},  // halves go up, not to even
                                         PointCase{149.5f, 150}, PointCase{150.49f, 150}, PointCase{-0.50000006f, -1},
                                         PointCase{150.5f, 151},
                                         // The largest double below a half: v + 0.5 would round to 1.
                                         PointCase{0.49999999999999994, 0}, PointCase{1.4999999999999998, 1}),
                         [](const testing::TestParamInfo<PointCase>& info) {
                             char text[64];
                             std::snprintf(text, sizeof text, "%.17g to %lld", info.param.v,
                                           static_cast<long long>(info.param.pixel));
                             return curves::test::TestName(text);
                         });

TEST(Canvas, PointsOffTheClipOrNotNumbersDrawNothing)
{
    Canvas canvas(20, 20, kWhite);
    const PixelRect clip{5, 5, 14, 14};
    for (auto [x, y] : {std::pair{4.0, 10.0},
                        {10.0, 4.4},
                        {14.5, 10.0},
                        {10.0, 15.0},
                        {kNaN, 10.0},
                        {10.0, kNaN},
                        {-1e30, 10.0},
                        {10.0, 1e30}})
        canvas.Point(x, y, clip, kSolid);
    EXPECT_EQ(Painted(canvas), Pixels{});
    canvas.Point(14.49, 4.5, clip, kSolid);
    EXPECT_EQ(Painted(canvas), (Pixels{{14, 5}}));
}

// --- Lines ----------------------------------------------------------------

struct LineCase {
    const char* name;
    double x0, y0, x1, y1;
    Pixels pixels;
};

class LineTest : public testing::TestWithParam<LineCase> {};

// Small lines spelled out pixel by pixel; they also check the reference.
TEST_P(LineTest, Pixels)
{
    const LineCase& c = GetParam();
    const PixelRect area{0, 0, 15, 15};
    EXPECT_EQ(DrawLine(16, c.x0, c.y0, c.x1, c.y1, area), c.pixels);
    EXPECT_EQ(ReferenceLine(c.x0, c.y0, c.x1, c.y1, area), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, LineTest,
    testing::Values(LineCase{"SinglePixel", 3, 3, 3, 3, {{3, 3}}},
                    LineCase{"EndsRoundToTheirPixels", 0.4, 0.6, 0.49999997f, 0.5, {{0, 1}}},
                    LineCase{"Horizontal", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
                    LineCase{"HorizontalBackwards", 6, 5, 2, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
                    LineCase{"Vertical", 5, 6, 5, 3, {{5, 3}, {5, 4}, {5, 5}, {5, 6}}},
                    LineCase{"Diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
                    LineCase{"AntiDiagonal", 4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
                    LineCase{"Shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
                    LineCase{"Steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
                    LineCase{"TieGoesToTheStart", 0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
                    LineCase{"TieGoesToTheStartBackwards", 2, 1, 0, 0, {{2, 1}, {1, 1}, {0, 0}}},
                    LineCase{"SteepTieGoesToTheStart", 0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
                    LineCase{"SteepTieGoesToTheStartBackwards", 1, 2, 0, 0, {{1, 2}, {1, 1}, {0, 0}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Every octant, in both directions: both end pixels, one pixel per major
// step, the rule's pixels.
TEST(Canvas, LinesInEveryOctant)
{
    const PixelRect area{0, 0, 39, 39};
    for (auto [a, b] : {std::pair{7, 3}, {3, 7}, {7, 7}, {7, 0}, {0, 7}, {6, 3}}) {
        for (int sx : {1, -1}) {
            for (int sy : {1, -1}) {
                const double x1 = 20 + sx * a, y1 = 20 + sy * b;
                const Pixels drawn = DrawLine(40, 20, 20, x1, y1, area);
                SCOPED_TRACE(testing::Message() << "(20, 20) to (" << x1 << ", " << y1 << ")");
                EXPECT_EQ(drawn, ReferenceLine(20.0, 20.0, x1, y1, area));
                EXPECT_EQ(drawn.size(), size_t(std::max(a, b) + 1));
                EXPECT_TRUE(drawn.count({20, 20}) && drawn.count({int64_t(x1), int64_t(y1)}));
            }
        }
    }
}

// A line drawn against a clip has exactly the pixels of the same line drawn
// without one, restricted to the clip: the clipped walk starts where the
// whole walk would be.  Ends inside the canvas take the unclipped path when
// the clip is the whole canvas; ends beyond it, or a pattern, take the
// clipped path.
TEST(Canvas, ClippedLinesKeepThePixelsOfTheWholeLine)
{
    constexpr int32_t kSize = 64;
    const PixelRect area{0, 0, kSize - 1, kSize - 1};
    const PixelRect clip{8, 8, 47, 39};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> inside(0, kSize - 1), around(-40, kSize + 40);
    for (int n = 0; n < 3000; ++n) {
        const bool far = n % 2 == 1;
        auto pick = [&] { return double(far ? around(random) : inside(random)); };
        const double x0 = pick(), y0 = pick(), x1 = pick(), y1 = pick();
        SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
        const Pixels whole = DrawLine(kSize, x0, y0, x1, y1, area);
        ASSERT_EQ(whole, ReferenceLine(x0, y0, x1, y1, area));
        ASSERT_EQ(DrawLine(kSize, x0, y0, x1, y1, clip), Within(whole, clip));
    }
}

TEST(Canvas, PatternedLinesPaintHighAndLowOnTheSamePixels)
{
    const PixelRect area{0, 0, 31, 31};
    const kit::Paint mixed{kInk, kLow, B_MIXED_COLORS};
    for (auto [x1, y1] : {std::pair{30.0, 7.0}, {3.0, 29.0}, {30.0, 30.0}, {-5.0, 12.0}}) {
        Canvas canvas(32, 32, kWhite);
        canvas.Line(2, 3, x1, y1, area, mixed);
        EXPECT_EQ(Painted(canvas), ReferenceLine(2.0, 3.0, x1, y1, area));
        for (auto [x, y] : Painted(canvas))
            EXPECT_EQ(canvas.At(int32_t(x), int32_t(y)), ((x + y) % 2 == 0 ? kInk : kLow)) << x << ", " << y;
    }
}

// The longest lines a window can hold, both ends inside, so that the
// unclipped path walks every step.
TEST(Canvas, LongestLinesInTheLargestWindow)
{
    constexpr int32_t kLong = 16384, kShort = 160;
    for (bool wide : {true, false}) {
        Canvas canvas(wide ? kLong : kShort, wide ? kShort : kLong, kWhite);
        const PixelRect area = canvas.Area();
        for (auto [a0, b0, a1, b1] : std::vector<std::array<double, 4>>{{0, 0, kLong - 1, kShort - 1},
                                                                        {kLong - 1, 0, 0, kShort - 1},
                                                                        {0, 100, kLong - 1, 101},
                                                                        {5, kShort - 1, kLong - 4, 0},
                                                                        {0, 0, kLong - 1, kShort / 2.0},
                                                                        {kLong - 1, kShort - 1, 1, 76}}) {
            const double x0 = wide ? a0 : b0, y0 = wide ? b0 : a0, x1 = wide ? a1 : b1, y1 = wide ? b1 : a1;
            SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
            canvas.Fill(area, kit::Paint{kWhite, kWhite, B_SOLID_HIGH});
            canvas.Line(x0, y0, x1, y1, area, kSolid);
            EXPECT_EQ(Painted(canvas), ReferenceLine(x0, y0, x1, y1, area));
        }
    }
}

// Ends far outside are walked only where they cross the clip, with the
// slope of the whole line; ends beyond 2^29 are clamped there first.
TEST(Canvas, LinesWithFarEnds)
{
    const PixelRect area{0, 0, 63, 63};
    for (auto [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
             {1e6, 30, 10, 20},
             {10, 20, 1e6, 30},
             {-1e9, 5, 30, 40},
             {20, -1e9, 25, 1e9},
             {-1e6, 31.5, 1e6, 31.5},
             {-7e5, -3e5, 7e5, 3e5},
             {3e8, -1e9, -1e9, 3e8},
         }) {
        SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
        EXPECT_EQ(DrawLine(64, x0, y0, x1, y1, area), ReferenceLine(x0, y0, x1, y1, area));
    }
    Pixels diagonal;
    for (int64_t k = 0; k < 64; ++k)
        diagonal.insert({k, k});
    EXPECT_EQ(DrawLine(64, -1e9, -1e9, 1e9, 1e9, area), diagonal);
    EXPECT_EQ(DrawLine(64, -1e30, -1e30, 1e30, 1e30, area), diagonal);
}

TEST(Canvas, LinesThatDrawNothing)
{
    const PixelRect area{0, 0, 31, 31};
    const PixelRect clip{10, 10, 20, 20};
    for (auto [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
             {kNaN, 5, 10, 10}, {5, kNaN, 10, 10}, {5, 5, kNaN, 10}, {5, 5, 10, kNaN}, {kNaN, kNaN, kNaN, kNaN}}) {
        EXPECT_EQ(DrawLine(32, x0, y0, x1, y1, area), Pixels{}) << x0 << " " << y0 << " " << x1 << " " << y1;
    }
    // Wholly outside the clip, on each side and across a corner.
    for (auto [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
             {0, 0, 31, 9}, {0, 21, 31, 31}, {9, 0, 9, 31}, {21, 0, 25, 31}, {0, 15, 15, 0}, {5, 5, 5, 5}})
        EXPECT_EQ(DrawLine(32, x0, y0, x1, y1, clip), Pixels{}) << x0 << " " << y0 << " " << x1 << " " << y1;
    EXPECT_EQ(DrawLine(32, 0, 0, 31, 31, PixelRect{}), Pixels{});
}

// --- Rectangles and ellipses ---------------------------------------------

TEST(Canvas, FillCoversThePixelCentresInside)
{
    struct Case {
        BRect rect;
        PixelRect want;
    };
    const PixelRect clip{2, 2, 17, 17};
    for (const Case& c :
         {Case{BRect(0.5, 0.5, 3.5, 2.5), PixelRect{2, 2, 3, 2}}, Case{BRect(4, 5, 6, 7), PixelRect{4, 5, 6, 7}},
          Case{BRect(4.2, 5.8, 6.9, 7.1), PixelRect{5, 6, 6, 7}}, Case{BRect(-100, -100, 1e9, 1e9), clip},
          Case{BRect(5, 5, 5, 5), PixelRect{5, 5, 5, 5}}, Case{BRect(5.1, 5, 5.9, 9), PixelRect{}},
          Case{BRect(), PixelRect{}}, Case{BRect(float(kNaN), 0, 10, 10), PixelRect{}}}) {
        Canvas canvas(20, 20, kWhite);
        canvas.Fill(kit::PixelsInside(c.rect) & clip, kSolid);
        Pixels want;
        for (int64_t y = c.want.top; y <= c.want.bottom; ++y)
            for (int64_t x = c.want.left; x <= c.want.right; ++x)
                want.insert({x, y});
        EXPECT_EQ(Painted(canvas), want) << c.rect.left << " " << c.rect.top << " " << c.rect.right << " "
                                         << c.rect.bottom;
    }
}

TEST(Canvas, EllipseWithRadiiBelowOneHalfIsTheCentrePixel)
{
    const PixelRect area{0, 0, 19, 19};
    for (auto [rx, ry] : {std::pair{0.0, 0.0}, {0.49, 0.0}, {0.0, -0.49}, {-0.0, 0.3}}) {
        Canvas canvas(20, 20, kWhite);
        canvas.Ellipse(10.4, 10.5, rx, ry, area, kSolid);
        EXPECT_EQ(Painted(canvas), (Pixels{{10, 11}})) << rx << " " << ry;
    }
    Canvas canvas(20, 20, kWhite);
    canvas.Ellipse(kNaN, 5, 0, 0, area, kSolid);
    canvas.Ellipse(5, 5, kNaN, 0, area, kSolid);
    canvas.Ellipse(-0.6, 5, 0, 0, area, kSolid);
    EXPECT_EQ(Painted(canvas), Pixels{});
}

TEST(Canvas, EllipseOutlineIsSymmetricAndHollow)
{
    Canvas canvas(20, 20, kWhite);
    canvas.Ellipse(10, 10, 4, 2, canvas.Area(), kSolid);
    const Pixels drawn = Painted(canvas);
    for (auto [x, y] : drawn) {
        EXPECT_TRUE(drawn.count({20 - x, y}) && drawn.count({x, 20 - y})) << x << ", " << y;
        EXPECT_TRUE(std::abs(x - 10) <= 4 && std::abs(y - 10) <= 2) << x << ", " << y;
    }
    for (auto p : {std::pair<int64_t, int64_t>{14, 10}, {6, 10}, {10, 12}, {10, 8}})
        EXPECT_TRUE(drawn.count(p)) << p.first << ", " << p.second;
    EXPECT_FALSE(drawn.count({10, 10}));
}

// Radii round to the nearest whole pixel, halves up: a radius just below one
// half is no radius, however the sum r + 0.5 would round in a double.
TEST(Canvas, EllipseRadiiRoundToTheNearestPixel)
{
    auto drawn = [](double rx, double ry) {
        Canvas canvas(20, 20, kWhite);
        canvas.Ellipse(10, 10, rx, ry, canvas.Area(), kSolid);
        return Painted(canvas);
    };
    EXPECT_EQ(drawn(0.49999999999999994, 3), drawn(0, 3));
    EXPECT_EQ(drawn(3, -0.49999999999999994), drawn(3, 0));
    EXPECT_EQ(drawn(0.5, 3), drawn(1, 3));
    EXPECT_EQ(drawn(2.4999999999999996, 1), drawn(2, 1));
    EXPECT_NE(drawn(0.5, 3), drawn(0, 3));
}

// --- Through a view -------------------------------------------------------

// A view draws in its own coordinates, offset by its frame, and never
// outside its frame.
TEST(View, DrawsInItsOwnCoordinatesClippedToItsFrame)
{
    auto* window = new curves::test::HiddenWindow(BRect(0, 0, 99, 79));
    auto* view = new BView(BRect(10, 20, 59, 49), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(view);
    view->SetHighColor(rgb_color{0x10, 0x20, 0x30, 0xff});

    view->StrokeEllipse(BPoint(0.49999997f, -0.5f), 0, 0);
    EXPECT_EQ(Painted(window->Internals().canvas), (Pixels{{10, 20}}));
    view->StrokeEllipse(BPoint(-0.51f, 3), 0, 0);  // left of the frame
    view->StrokeEllipse(BPoint(49.5f, 3), 0, 0);   // right of it
    view->StrokeEllipse(BPoint(std::nanf(""), 3), 0, 0);
    view->StrokeEllipse(BPoint(3, -std::numeric_limits<float>::infinity()), 0, 0);
    EXPECT_EQ(Painted(window->Internals().canvas), (Pixels{{10, 20}}));

    view->StrokeLine(BPoint(-100, 5), BPoint(200, 5));
    Pixels want{{10, 20}};
    for (int64_t x = 10; x <= 59; ++x)
        want.insert({x, 25});
    EXPECT_EQ(Painted(window->Internals().canvas), want);

    view->FillRect(BRect(-5, -5, 1000, 1000));
    Pixels frame;
    for (int64_t y = 20; y <= 49; ++y)
        for (int64_t x = 10; x <= 59; ++x)
            frame.insert({x, y});
    EXPECT_EQ(Painted(window->Internals().canvas), frame);
    delete window;
}

// The high colour reads back as it was set, and its pixels are 0xAARRGGBB.
TEST(View, HighColourKeepsEveryChannel)
{
    auto* window = new curves::test::HiddenWindow(BRect(0, 0, 9, 9));
    auto* view = new BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(view);
    const struct {
        rgb_color colour;
        uint32_t pixel;
    } cases[] = {
        {{0x10, 0x20, 0x30, 0xff}, 0xff102030},
        {{0xff, 0x00, 0x80, 0x7f}, 0x7fff0080},
        {{0x01, 0x02, 0x03, 0x04}, 0x04010203},
        {{0x00, 0x00, 0x00, 0x00}, 0x00000000},
    };
    for (const auto& c : cases) {
        view->SetHighColor(c.colour);
        EXPECT_EQ(view->HighColor(), c.colour);
        view->StrokeEllipse(BPoint(3, 4), 0, 0);
        EXPECT_EQ(window->Internals().canvas.At(3, 4), c.pixel);
        view->StrokeLine(BPoint(0, 7), BPoint(9, 7));
        EXPECT_EQ(window->Internals().canvas.At(5, 7), c.pixel);
    }
    delete window;
}

}  // namespace
