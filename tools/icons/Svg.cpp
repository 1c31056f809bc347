#include "Svg.h"

#include <cmath>
#include <cstdio>

namespace curves::icons {

namespace {

// Strokes are thick enough to read at 32 pixels, where a view unit is a
// fifth of a pixel.
constexpr float kSweepStroke = 4.5f;
constexpr float kDotRadius = 2.75f;
constexpr float kLineStroke = 1.6f;

// Coordinates with at most two decimals and no trailing zeros.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Hex(Colour c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Neighbouring samples of the sweep differ in colour by a step or two; a
// run of one polyline lasts while the colour stays in one eighth of each
// channel, and takes the exact colour of its first sample.
bool SameBand(Colour a, Colour b)
{
    return (a.red >> 5) == (b.red >> 5) && (a.green >> 5) == (b.green >> 5) && (a.blue >> 5) == (b.blue >> 5);
}

void Polyline(std::string& out, Colour colour, const std::string& points)
{
    out += "<polyline fill=\"none\" stroke=\"" + Hex(colour) + "\" points=\"" + points + "\"/>\n";
}

std::string At(Point p) { return Number(p.x) + "," + Number(p.y); }

void DrawSweep(std::string& out, const IconSpec& icon, const std::vector<Sample>& samples)
{
    out += "<g stroke-width=\"" + Number(kSweepStroke) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    std::size_t i = 0;
    while (i < samples.size()) {
        // Each run begins where the last one ended, so the curve has no gap.
        const Colour colour = samples[i].colour;
        std::string points = At(samples[i].at);
        Point kept = samples[i].at;
        std::size_t j = i + 1;
        for (; j < samples.size() && SameBand(samples[j].colour, colour); ++j) {
            if (Distance(samples[j].at, kept) >= icon.spacing) {
                kept = samples[j].at;
                points += " " + At(kept);
            }
        }
        const Point end = samples[j < samples.size() ? j : j - 1].at;
        if (!(end == kept))
            points += " " + At(end);
        Polyline(out, colour, points);
        i = j;
    }
    out += "</g>\n";
}

void DrawDots(std::string& out, const IconSpec& icon, const std::vector<Sample>& samples)
{
    out += "<g>\n";
    const Sample* kept = nullptr;
    for (const Sample& s : samples) {
        if (kept != nullptr && Distance(s.at, kept->at) < icon.spacing)
            continue;
        kept = &s;
        out += "<circle cx=\"" + Number(s.at.x) + "\" cy=\"" + Number(s.at.y) + "\" r=\"" + Number(kDotRadius) +
               "\" fill=\"" + Hex(s.colour) + "\"/>\n";
    }
    out += "</g>\n";
}

void DrawLines(std::string& out, const IconSpec& icon, const std::vector<Sample>& samples)
{
    out += "<g stroke-width=\"" + Number(kLineStroke) + "\" stroke-linecap=\"round\">\n";
    const Sample* kept = nullptr;
    for (const Sample& s : samples) {
        if (kept != nullptr && Distance(s.at, kept->at) < icon.spacing)
            continue;
        kept = &s;
        out += "<line x1=\"" + Number(s.at.x) + "\" y1=\"" + Number(s.at.y) + "\" x2=\"" + Number(s.to.x) +
               "\" y2=\"" + Number(s.to.y) + "\" stroke=\"" + Hex(s.colour) + "\"/>\n";
    }
    out += "</g>\n";
}

}  // namespace

std::string DrawSvg(const IconSpec& icon, const std::vector<Sample>& samples)
{
    // The view spans 0 to kViewExtent; the tile around it leaves room for
    // the strokes that reach past its edges.
    const float margin = 12.0f;
    const std::string origin = Number(-margin);
    const std::string size = Number(kViewExtent + 2 * margin);
    const std::string tile = Number(kViewExtent + 2 * margin - 4);
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"" + origin + " " +
           origin + " " + size + " " + size + "\">\n";
    out += "<title>" + std::string(icon.title) + "</title>\n";
    out += "<rect x=\"" + Number(-margin + 2) + "\" y=\"" + Number(-margin + 2) + "\" width=\"" + tile +
           "\" height=\"" + tile + "\" rx=\"22\" fill=\"#ffffff\" stroke=\"#b4b4b4\" stroke-width=\"3\"/>\n";
    switch (icon.style) {
    case Style::kSweep:
        DrawSweep(out, icon, samples);
        break;
    case Style::kDots:
        DrawDots(out, icon, samples);
        break;
    case Style::kLines:
        DrawLines(out, icon, samples);
        break;
    }
    out += "</svg>\n";
    return out;
}

}  // namespace curves::icons
