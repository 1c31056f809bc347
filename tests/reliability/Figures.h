// Whole figures as a digest sees them, worked out here by a loop of this
// file's own over the point and colour operations of Geometry.h, and the
// digest lines that the programs print, read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace curves::reliability {

inline constexpr std::uint64_t kSweepDots = 35'996;
inline constexpr std::uint64_t kFigureSteps = 10'552'838;

struct Digest {
    std::uint64_t ops = 0;
    std::uint64_t hash = 0;
    bool operator==(const Digest&) const = default;
};

// One press of curve-sweep: px, py are the truncated press coordinates.
Digest SweepFigure(std::int32_t px, std::int32_t py, float width, float height);
// A whole figure of curve-dots (press at k1, k2) or curve-lines (press at
// k1, k2, release at k3, k4), with the extents captured when it started.
// Both are remembered, so asking twice costs one figure.
Digest DotsFigure(float k1, float k2, float width, float height);
Digest LinesFigure(float k1, float k2, float k3, float k4, float width, float height);

struct Segment {
    int number = 0;
    std::string event;  // "start", "press X Y" or "release X Y"
    Digest digest;
};

// The segment lines of a program's output, split into one list per digest
// written: each list starts again at segment 1.  Empty when a line is not
// a well-formed segment line, with the reason in `error`.
std::optional<std::vector<std::vector<Segment>>> ReadDigests(const std::string& out, std::string* error);

// "press X Y" with X and Y printed as the recorder prints them.
std::string EventText(const char* what, float x, float y);

}  // namespace curves::reliability
