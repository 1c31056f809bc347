#include "Figure.h"

#include <algorithm>

namespace curves::icons {

namespace {

constexpr float W = kViewExtent;
constexpr float H = kViewExtent;

// curve-sweep: samples from 0 on, the step after each one, integer
// frequencies from the truncated press.
std::vector<Sample> Sweep(const Icon& icon)
{
    const std::int32_t px = TruncateToInt32(icon.press.x);
    const std::int32_t py = TruncateToInt32(icon.press.y);
    const float kx = static_cast<float>(px);
    const float ky = static_cast<float>(py);
    const float end = std::min(icon.until, kSweepLimit);
    std::vector<Sample> samples;
    for (float t = 0.0f; t < end; t = NextParameter(t)) {
        const Point p = CurvePoint(t, kx, ky, W, H);
        samples.push_back({p, p, SweepColor(p, W, H, px, py)});
    }
    return samples;
}

// The animations: the step comes before each sample, so the first one is
// at 0.01; the frequencies are the press (and release) as delivered.
template <class Draw>
std::vector<Sample> Animate(const Icon& icon, Draw draw)
{
    const float end = std::min(icon.until, kFigureLimit);
    std::vector<Sample> samples;
    for (float t = NextParameter(0.0f); t < end; t = NextParameter(t))
        samples.push_back(draw(t));
    return samples;
}

}  // namespace

std::vector<Sample> EvaluateFigure(const Icon& icon)
{
    const Point k = icon.press;
    const Point r = icon.release;
    switch (icon.style) {
    case Style::kSweep:
        return Sweep(icon);
    case Style::kDots:
        return Animate(icon, [&](float t) {
            const Point p = CurvePoint(t, k.x, k.y, W, H);
            return Sample{p, p, DotColor(p, W, H, k.x, k.y)};
        });
    case Style::kLines:
        return Animate(icon, [&](float t) {
            const Point outer = CurvePoint(t, k.x, k.y, W, H);
            const Point inner = InnerCurvePoint(t, r.x, r.y, W, H);
            return Sample{outer, inner, LineColor(outer, inner, W, H)};
        });
    }
    return {};
}

}  // namespace curves::icons
