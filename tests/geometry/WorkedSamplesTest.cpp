// Known samples of a 150 × 150 figure, every coordinate and channel exact.
// The same source also builds the FMA guard executable (see CMakeLists.txt).
#include "GeometryTesting.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace curves::test {
namespace {

struct Sample {
    float t;
    float kx;
    float ky;
    Point outer;
    std::uint8_t red;
    std::uint8_t blue;
    Point inner;
    std::uint8_t green;  // LineColor's, from the inner x
};

static_assert(Exact32(90.0500030517578125) == 90.05f);
static_assert(Exact32(0.00999999977648258209228515625) == 0.01f);

// The outer and the inner curve use the same frequencies.  At t = 0 the
// frequencies do not matter, hence several rows for it.
constexpr Sample kSamples[] = {
    {0, 0, 0, {75, 150}, 127, 255, {75, 125}, 127},
    {0, 1, 1, {75, 150}, 127, 255, {75, 125}, 127},
    {0, 75, 75, {75, 150}, 127, 255, {75, 125}, 127},
    {0, -37, 80.5f, {75, 150}, 127, 255, {75, 125}, 127},
    // 3.14 instead of pi keeps x just short of the extent.
    {90,
     1,
     1,
     {Exact32(149.999969482421875), Exact32(75.059722900390625)},
     254,
     127,
     {Exact32(124.9999847412109375), Exact32(75.03981781005859375)},
     212},
    // x lands exactly on the extent; the inner x exactly on 5W/6 (green 212.5).
    {Exact32(90.0500030517578125),
     1,
     1,
     {150, Exact32(74.99430084228515625)},
     255,
     127,
     {125, Exact32(74.9962005615234375)},
     212},
    // y stays a little above 0.
    {180,
     1,
     1,
     {Exact32(75.11944580078125), Exact32(0.0000951204347074963152408599853515625)},
     127,
     0,
     {Exact32(75.0796356201171875), Exact32(25.0000629425048828125)},
     127},
    // The first sample of an animation.
    {Exact32(0.00999999977648258209228515625),
     75,
     75,
     {Exact32(75.98122406005859375), Exact32(149.9935760498046875)},
     129,
     254,
     {Exact32(75.654144287109375), Exact32(124.99571990966796875)},
     128},
};

template <class A>
class WorkedSamples : public testing::Test {
};
TYPED_TEST_SUITE(WorkedSamples, WideFormats);

TYPED_TEST(WorkedSamples, MatchTheTableExactly)
{
    using A = TypeParam;
    const float w = Opaque(150.0f), h = Opaque(150.0f);
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(testing::Message() << "t = " << Describe(s.t) << ", k = (" << s.kx << ", " << s.ky << ")");
        const float t = Opaque(s.t), kx = Opaque(s.kx), ky = Opaque(s.ky);
        const Point outer = A::CurvePoint(t, kx, ky, w, h);
        const Point inner = A::InnerCurvePoint(t, kx, ky, w, h);
        EXPECT_PRED_FORMAT2(SamePoint, outer, s.outer);
        EXPECT_PRED_FORMAT2(SamePoint, inner, s.inner);
        // Colours from the computed points, as the programs take them.
        EXPECT_EQ(int(A::ChannelFrom(outer.x, w)), s.red);
        EXPECT_EQ(int(A::ChannelFrom(outer.y, h)), s.blue);
        EXPECT_EQ(A::LineColor(outer, inner, w, h), (Colour{s.red, s.green, s.blue, 255}));
    }
}

// The samples depend on every product and sum being rounded on its own.  This
// pair tells a fused multiply-add apart: a·b is 1 − 2^-54, which rounds to 1,
// so a·b − 1 is 0; fused, the result is −2^-54.
TEST(FloatingPointBuild, RoundsTheProductBeforeTheSum)
{
    volatile double a = 1 + 0x1p-27;
    volatile double b = 1 - 0x1p-27;
    volatile double c = -1;
    const double r = a * b + c;
    EXPECT_EQ(r, 0.0);
}

}  // namespace
}  // namespace curves::test
