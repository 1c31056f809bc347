// The colour rules and the channel conversion, including the degenerate
// extents the programs meet: zero and the default rectangle's -1.
#include "GeometryTesting.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace curves::test {
namespace {

template <class A>
class Colours : public testing::Test {
};
TYPED_TEST_SUITE(Colours, WideFormats);

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TYPED_TEST(Colours, ChannelIsTheLowByteOfTheTruncatedQuotient)
{
    struct Row {
        float coordinate;
        float extent;
        int channel;
    };
    const Row rows[] = {
        {0, 0, 0},               // 0/0 is not a number
        {150, 150, 255},         // on the extent
        {75, 150, 127},          // 127.5, not rounded to nearest
        {254.99995f, 255, 254},  // 254.99995..., not rounded up
        {-0.5f, -1, 127},        // negative extents: as for positive ones
        {-1, -1, 255},
        {-75, -150, 127},
        {-1, 150, 255},       // -1.7 truncates toward zero to -1
        {-0.5f, 150, 0},      // -0.85 to 0, not -1
        {300, 255, 44},       // 300: wraps, not clamped
        {-300, 255, 212},     // -300 modulo 256
        {16777215, 0.5f, 2},  // 8556379650, beyond 32 bits, keeps its low byte
        {1, 0, 0},            // +infinity gives -2^63, not a saturated 2^63 - 1
        {-1, 0, 0},           // -infinity
        {0x1p63f, 255, 0},    // 2^63 does not fit
        {-0x1p63f, 255, 0},   // -2^63 does
        {1e30f, 1, 0},
        {kInf, 150, 0},
        {kNaN, 150, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(int(TypeParam::ChannelFrom(r.coordinate, r.extent)), r.channel)
            << "ChannelFrom(" << r.coordinate << ", " << r.extent << ")";
}

// The conversion truncates whatever rounding mode is in force and leaves the
// mode as it was.
TYPED_TEST(Colours, ConversionIgnoresAndKeepsTheRoundingMode)
{
    using A = TypeParam;
    volatile float half = 75, negative = -1, extent = 150, kx = 30.5f, ky = 40.75f;
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        // Volatile stores keep the conversions inside the mode.
        volatile int red = A::ChannelFrom(half, extent);
        volatile int wrapped = A::ChannelFrom(negative, extent);
        volatile int green = A::DotColor({0, 0}, extent, extent, kx, ky).green;
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(red, 127) << "mode " << mode;
        EXPECT_EQ(wrapped, 255) << "mode " << mode;
        EXPECT_EQ(green, 71) << "mode " << mode;
        EXPECT_EQ(after, mode);
    }
}

TYPED_TEST(Colours, DotGreenIsTheTruncatedSumOfTheFrequencies)
{
    struct Row {
        float kx;
        float ky;
        int green;
    };
    const Row rows[] = {
        {30, 40, 70},          {200, 100, 44},    // 300 modulo 256
        {30.5f, 40.75f, 71},                      // 71.25 truncated
        {-1, 0, 255},          {-30.5f, 0, 226},  // -30, not -31
        {16777216, 1, 1},                         // a binary32 sum would round to 16777216
        {0x1p62f, 0x1p62f, 0},                    // 2^63 does not fit
        {kInf, 0, 0},          {kNaN, 0, 0},
    };
    for (const Row& r : rows) {
        const Colour c = TypeParam::DotColor({75, 150}, 150, 150, r.kx, r.ky);
        EXPECT_EQ(c, (Colour{127, std::uint8_t(r.green), 255, 255})) << "k = (" << r.kx << ", " << r.ky << ")";
    }
}

// The sum wraps in 32 bits without undefined behaviour (the sanitizer builds
// would stop on a signed overflow).
TYPED_TEST(Colours, SweepGreenIsTheLowByteOfThe32BitSum)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Row {
        std::int32_t px;
        std::int32_t py;
        int green;
    };
    const Row rows[] = {
        {150, 150, 44},    {-1, 0, 255},    {-100, -100, 56}, {kMax, 1, 0},
        {kMax, kMax, 254}, {kMin, -1, 255}, {kMin, kMin, 0},
    };
    for (const Row& r : rows) {
        const Colour c = TypeParam::SweepColor({75, 150}, 150, 150, Opaque(r.px), Opaque(r.py));
        EXPECT_EQ(c, (Colour{127, std::uint8_t(r.green), 255, 255})) << "p = (" << r.px << ", " << r.py << ")";
    }
}

TYPED_TEST(Colours, LineColourTakesGreenFromTheInnerXOnly)
{
    using A = TypeParam;
    EXPECT_EQ(A::LineColor({150, 0}, {125, 25}, 150, 150), (Colour{255, 212, 0, 255}));
    EXPECT_EQ(A::LineColor({150, 0}, {125, 125}, 150, 150), (Colour{255, 212, 0, 255}));
    EXPECT_EQ(A::LineColor({0, 150}, {25, 75}, 150, 150), (Colour{0, 42, 255, 255}));
}

// Times spread over a whole animation, where the angle is large.
constexpr float kTimes[] = {0, 0.01f, 90, 180.0703125f, 359.99002f, 12345.678f, 65536, 99999.992f};

// The platform's default rectangle (0, 0, -1, -1) with both frequencies 0.
TYPED_TEST(Colours, DefaultRectangleGivesOneDotOfOneColour)
{
    using A = TypeParam;
    for (float t : kTimes) {
        const Point p = A::CurvePoint(t, 0, 0, -1, -1);
        EXPECT_PRED_FORMAT2(SamePoint, p, (Point{-0.5f, -1}));
        EXPECT_EQ(A::DotColor(p, -1, -1, 0, 0), (Colour{127, 0, 255, 255})) << "t = " << t;
    }
}

TYPED_TEST(Colours, ZeroExtentsGivePointZeroAndChannelsZero)
{
    using A = TypeParam;
    const float frequencies[][2] = {{1, 1}, {75, 75}, {-37, 80.5f}};
    for (float t : kTimes) {
        for (const auto& k : frequencies) {
            SCOPED_TRACE(testing::Message() << "t = " << t << ", k = (" << k[0] << ", " << k[1] << ")");
            const Point outer = A::CurvePoint(t, k[0], k[1], 0, 0);
            const Point inner = A::InnerCurvePoint(t, k[0], k[1], 0, 0);
            EXPECT_EQ(outer, (Point{0, 0})) << outer;
            EXPECT_EQ(inner, (Point{0, 0})) << inner;
            EXPECT_EQ(A::SweepColor(outer, 0, 0, 1, 1), (Colour{0, 2, 0, 255}));
            EXPECT_EQ(A::DotColor(outer, 0, 0, k[0], k[1]).red, 0);
            EXPECT_EQ(A::LineColor(outer, inner, 0, 0), (Colour{0, 0, 0, 255}));
        }
    }
}

}  // namespace
}  // namespace curves::test
