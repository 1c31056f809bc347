/*
 * Builds an SVG document as one string, appended to from top to bottom. DrawSvg writes the frame
 * and the tile, then hands the same string to the one helper that suits the style, which adds a
 * group holding an element per mark. Numbers and colours go through shared formatters, so equal
 * values are spelled alike throughout.
 */
#include "Svg.h"

#include <cstdio>

namespace curves::icons {

namespace {

// Coordinates with at most two decimals and no trailing zeros.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    std::string s = text;
    // "%.2f" puts a point in any finite number, so this loop stops there at the latest and zeros
    // before it survive: 10.00 becomes "10." here and "10" below.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0".
    return s == "-0" ? "0" : s;
}

std::string Hex(Colour c)
{
    // Room for '#', six digits and the NUL, which holds while each channel is at most 255.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

std::string At(Point p) { return Number(p.x) + "," + Number(p.y); }

void DrawPolylines(std::string& out, const Shapes& shapes)
{
    // The polylines inherit width, caps and joins from the group.
    out += "<g stroke-width=\"" + Number(shapes.strokeWidth) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const Mark& mark : shapes.marks) {
        std::string points;
        for (const Point& p : mark.points)
            points += (points.empty() ? "" : " ") + At(p);
        // Without fill="none" SVG would fill the area a polyline encloses with black.
        out += "<polyline fill=\"none\" stroke=\"" + Hex(mark.colour) + "\" points=\"" + points + "\"/>\n";
    }
    out += "</g>\n";
}

void DrawDots(std::string& out, const Shapes& shapes)
{
    out += "<g>\n";
    for (const Mark& mark : shapes.marks) {
        // Needs at least one point in every mark; further points are ignored.
        const Point c = mark.points[0];
        out += "<circle cx=\"" + Number(c.x) + "\" cy=\"" + Number(c.y) + "\" r=\"" + Number(shapes.dotRadius) +
               "\" fill=\"" + Hex(mark.colour) + "\"/>\n";
    }
    out += "</g>\n";
}

void DrawLines(std::string& out, const Shapes& shapes)
{
    out += "<g stroke-width=\"" + Number(shapes.strokeWidth) + "\" stroke-linecap=\"round\">\n";
    for (const Mark& mark : shapes.marks) {
        // Needs at least two points in every mark.
        const Point a = mark.points[0];
        const Point b = mark.points[1];
        out += "<line x1=\"" + Number(a.x) + "\" y1=\"" + Number(a.y) + "\" x2=\"" + Number(b.x) + "\" y2=\"" +
               Number(b.y) + "\" stroke=\"" + Hex(mark.colour) + "\"/>\n";
    }
    out += "</g>\n";
}

}  // namespace

std::string DrawSvg(const Icon& icon, const Shapes& shapes)
{
    const std::string origin = Number(shapes.origin);
    const std::string extent = Number(shapes.extent);
    const Tile& tile = shapes.tile;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // One origin and one extent serve both axes, so the view is square; an extent of 64 would give
    // two pixels per unit.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"" + origin + " " + origin +
           " " + extent + " " + extent + "\">\n";
    out += "<title>" + std::string(icon.title) + "</title>\n";
    // SVG paints in document order, so the tile must come before the marks to lie beneath them.
    out += "<rect x=\"" + Number(tile.left) + "\" y=\"" + Number(tile.top) + "\" width=\"" + Number(tile.size) +
           "\" height=\"" + Number(tile.size) + "\" rx=\"" + Number(tile.radius) + "\" fill=\"" + Hex(tile.fill) +
           "\" stroke=\"" + Hex(tile.edge) + "\" stroke-width=\"" + Number(tile.edgeWidth) + "\"/>\n";
    switch (shapes.style) {
    case Style::kSweep:
        DrawPolylines(out, shapes);
        break;
    case Style::kDots:
        DrawDots(out, shapes);
        break;
    case Style::kLines:
        DrawLines(out, shapes);
        break;
    }
    out += "</svg>\n";
    return out;
}

}  // namespace curves::icons
