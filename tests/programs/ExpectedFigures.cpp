#include "ExpectedFigures.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace curves::test {

namespace {

constexpr float kSweepEnd = 360.0f;
constexpr float kFigureEnd = 100000.0f;

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

std::string Show(const Call& c)
{
    char text[160];
    std::snprintf(text, sizeof text, "%c (%u,%u,%u,%u) %.9g %.9g %.9g %.9g", c.op, c.colour.red, c.colour.green,
                  c.colour.blue, c.colour.alpha, double(c.v[0]), double(c.v[1]), double(c.v[2]), double(c.v[3]));
    return text;
}

// Walks the parameter of an animation: advances before each step and stops
// at the first value that is not below the limit.
template <class Draw>
void Animate(Steps steps, Draw draw)
{
    float t = 0.0f;
    for (std::uint64_t n = 1; n <= steps.last; ++n) {
        t = NextParameter(t);
        if (!(t < kFigureEnd))
            return;
        if (n >= steps.first)
            draw(t);
    }
}

}  // namespace

void Expected::Add(const Call& call)
{
    if (ops_ == 0)
        first_ = call;
    last_ = call;
    ++ops_;
    Byte(std::uint8_t(call.op));
    Byte(call.colour.red);
    Byte(call.colour.green);
    Byte(call.colour.blue);
    Byte(call.colour.alpha);
    for (float f : call.v) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        for (int shift = 0; shift < 32; shift += 8)
            Byte(std::uint8_t(bits >> shift));
    }
    if (picture_ != nullptr && call.op == 'E') {
        // A dot marks the pixel whose centre is nearest: floor(v + 0.5).
        const double x = std::floor(double(call.v[0]) + 0.5);
        const double y = std::floor(double(call.v[1]) + 0.5);
        if (x >= 0 && y >= 0 && x < picture_->width && y < picture_->height)
            picture_->Set(int(x), int(y),
                          std::uint32_t(call.colour.red) << 16 | std::uint32_t(call.colour.green) << 8 |
                              call.colour.blue);
    }
}

void ExpectSweep(std::int32_t px, std::int32_t py, float width, float height, Expected& out)
{
    const float kx = float(px);
    const float ky = float(py);
    for (float t = 0.0f; t < kSweepEnd; t = NextParameter(t)) {
        const Point p = CurvePoint(t, kx, ky, width, height);
        out.Add({'E', SweepColor(p, width, height, px, py), {p.x, p.y, 0.0f, 0.0f}});
    }
}

void ExpectDots(float k1, float k2, float width, float height, Steps steps, Expected& out)
{
    Animate(steps, [&](float t) {
        const Point p = CurvePoint(t, k1, k2, width, height);
        out.Add({'E', DotColor(p, width, height, k1, k2), {p.x, p.y, 0.0f, 0.0f}});
    });
}

void ExpectLines(float k1, float k2, float k3, float k4, float width, float height, Steps steps, Expected& out)
{
    Animate(steps, [&](float t) {
        const Point outer = CurvePoint(t, k1, k2, width, height);
        const Point inner = InnerCurvePoint(t, k3, k4, width, height);
        out.Add({'L', LineColor(outer, inner, width, height), {outer.x, outer.y, inner.x, inner.y}});
    });
}

testing::AssertionResult SegmentIs(const Segment& actual, const std::string& event, const Expected& expected)
{
    if (actual.event == event && actual.ops == expected.ops() && actual.hash == expected.hash())
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "segment " << actual.number << " is '" << actual.event << "' ops " << actual.ops << " fnv1a64 "
            << Hex(actual.hash) << "\n expected '" << event << "' ops " << expected.ops() << " fnv1a64 "
            << Hex(expected.hash());
    if (expected.ops() > 0)
        failure << "\n expected first call " << Show(expected.first()) << "\n expected last call  "
                << Show(expected.last());
    return failure;
}

}  // namespace curves::test
