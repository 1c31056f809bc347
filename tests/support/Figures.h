// The figures the programs should draw, worked out here from the point and
// colour operations of Geometry.h alone: the walks of the parameter, the
// loops, the counts and the calls are this file's own, so that a fault in a
// program's loop shows up as a mismatch instead of being copied into the
// expectation.  The arithmetic is a template parameter, so that the
// geometry's tests walk the same parameter in every wide format.
#pragma once

#include "Digest.h"

#include <Geometry.h>

#include <cstdint>
#include <limits>

namespace curves::test {

// Dots of one sweep: t = 0, 0.01, ... while below 360.
inline constexpr std::uint64_t kSweepDots = 35'996;
// Steps of an animation that get a sample: the parameter advances before
// each, and 100000 itself gets none.
inline constexpr std::uint64_t kFigureSteps = 10'552'838;

// The steps of an animation that draw, numbered from 1: step n is the n-th
// message that reaches the window's message hook after the figure starts,
// and sees the parameter advanced n times from 0.
struct Steps {
    std::uint64_t first = 1;
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
};

// Where an animation stands: its parameter after `step` advances from 0.
struct Stage {
    std::uint64_t step = 0;
    float t = 0.0f;
};

// `visit(t)` for every value a sweep samples: 0, then each value after a
// step while it is below the limit.
template <class A = Exact, class Visit>
void ForEachSweepValue(Visit&& visit)
{
    for (float t = 0.0f; t < kSweepLimit; t = A::NextParameter(t))
        visit(t);
}

// `visit(n, t)` for each step n of `steps` that an animation draws, going
// on from `from` (whose own step is not visited again): the parameter
// advances before each step, and the first value not below the limit ends
// the figure.
template <class A = Exact, class Visit>
void ForEachAnimationStep(Steps steps, Visit&& visit, Stage from = {})
{
    float t = from.t;
    for (std::uint64_t n = from.step + 1; n <= steps.last; ++n) {
        t = A::NextParameter(t);
        if (!(t < kFigureLimit))
            return;
        if (n >= steps.first)
            visit(n, t);
    }
}

// The first stage of an animation whose parameter is at or above `value`.
template <class A = Exact>
Stage AnimationStageAt(float value)
{
    Stage stage;
    while (stage.t < value) {
        stage.t = A::NextParameter(stage.t);
        ++stage.step;
    }
    return stage;
}

// The calls of a press in curve-sweep, its coordinates truncated to px, py,
// in a view whose bounds end at width, height; `add(call)` for each.
template <class A = Exact, class Add>
void SweepCalls(std::int32_t px, std::int32_t py, float width, float height, Add&& add)
{
    const float kx = float(px), ky = float(py);
    ForEachSweepValue<A>([&](float t) {
        const Point p = A::CurvePoint(t, kx, ky, width, height);
        add(Call{'E', A::SweepColor(p, width, height, px, py), {p.x, p.y, 0.0f, 0.0f}});
    });
}

// The calls of the steps `steps` of a figure of curve-dots with
// frequencies k1, k2 and the extents it captured.
template <class A = Exact, class Add>
void DotsCalls(float k1, float k2, float width, float height, Steps steps, Add&& add)
{
    ForEachAnimationStep<A>(steps, [&](std::uint64_t, float t) {
        const Point p = A::CurvePoint(t, k1, k2, width, height);
        add(Call{'E', A::DotColor(p, width, height, k1, k2), {p.x, p.y, 0.0f, 0.0f}});
    });
}

// The same for curve-lines: outer frequencies k1, k2, inner k3, k4.
template <class A = Exact, class Add>
void LinesCalls(float k1, float k2, float k3, float k4, float width, float height, Steps steps, Add&& add)
{
    ForEachAnimationStep<A>(steps, [&](std::uint64_t, float t) {
        const Point outer = A::CurvePoint(t, k1, k2, width, height);
        const Point inner = A::InnerCurvePoint(t, k3, k4, width, height);
        add(Call{'L', A::LineColor(outer, inner, width, height), {outer.x, outer.y, inner.x, inner.y}});
    });
}

// The digests of whole figures.  Each is remembered, so asking twice, from
// any thread, costs one figure.
DigestHash SweepDigest(std::int32_t px, std::int32_t py, float width, float height);
DigestHash DotsDigest(float k1, float k2, float width, float height);
DigestHash LinesDigest(float k1, float k2, float k3, float k4, float width, float height);

}  // namespace curves::test
