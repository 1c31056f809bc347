#include "Shapes.h"

#include <cmath>
#include <utility>

namespace curves::icons {

namespace {

// Strokes are thick enough to read at 32 pixels, where a view unit is a
// fifth of a pixel.
constexpr float kSweepStroke = 4.5f;
constexpr float kDotRadius = 2.75f;
constexpr float kLineStroke = 1.6f;

// The view spans 0 to kViewExtent; the picture around it leaves room for
// the strokes that reach past its edges.
constexpr float kMargin = 12.0f;

float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Neighbouring samples of the sweep differ in colour by a step or two; a
// run of one polyline lasts while the colour stays in one eighth of each
// channel, and takes the exact colour of its first sample.
bool SameBand(Colour a, Colour b)
{
    return (a.red >> 5) == (b.red >> 5) && (a.green >> 5) == (b.green >> 5) && (a.blue >> 5) == (b.blue >> 5);
}

void ChooseRuns(std::vector<Mark>& marks, const Icon& icon, const std::vector<Sample>& samples)
{
    std::size_t i = 0;
    while (i < samples.size()) {
        // Each run begins where the last one ended, so the curve has no gap.
        Mark run{{samples[i].at}, samples[i].colour};
        Point kept = samples[i].at;
        std::size_t j = i + 1;
        for (; j < samples.size() && SameBand(samples[j].colour, run.colour); ++j) {
            if (Distance(samples[j].at, kept) >= icon.spacing) {
                kept = samples[j].at;
                run.points.push_back(kept);
            }
        }
        const Point end = samples[j < samples.size() ? j : j - 1].at;
        if (!(end == kept))
            run.points.push_back(end);
        marks.push_back(std::move(run));
        i = j;
    }
}

// Dots and lines: a sample is kept when its start lies at least the spacing
// from the last kept one.
void ChooseSpaced(std::vector<Mark>& marks, const Icon& icon, const std::vector<Sample>& samples, bool line)
{
    const Sample* kept = nullptr;
    for (const Sample& s : samples) {
        if (kept != nullptr && Distance(s.at, kept->at) < icon.spacing)
            continue;
        kept = &s;
        if (line)
            marks.push_back({{s.at, s.to}, s.colour});
        else
            marks.push_back({{s.at}, s.colour});
    }
}

}  // namespace

Shapes ChooseShapes(const Icon& icon, const std::vector<Sample>& samples)
{
    Shapes shapes{};
    shapes.origin = -kMargin;
    shapes.extent = kViewExtent + 2 * kMargin;
    shapes.tile = {-kMargin + 2,         -kMargin + 2, shapes.extent - 4, 22.0f, {255, 255, 255, 255},
                   {180, 180, 180, 255}, 3.0f};
    shapes.style = icon.style;
    switch (icon.style) {
    case Style::kSweep:
        shapes.strokeWidth = kSweepStroke;
        ChooseRuns(shapes.marks, icon, samples);
        break;
    case Style::kDots:
        shapes.dotRadius = kDotRadius;
        ChooseSpaced(shapes.marks, icon, samples, false);
        break;
    case Style::kLines:
        shapes.strokeWidth = kLineStroke;
        ChooseSpaced(shapes.marks, icon, samples, true);
        break;
    }
    return shapes;
}

}  // namespace curves::icons
