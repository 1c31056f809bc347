// The figures the programs should draw, worked out here from the point and
// colour operations alone: the loops, the parameter sequence, the counts and
// the digest bytes are this file's own, so a fault in a program's loop shows
// up as a mismatch instead of being copied into the expectation.
#pragma once

#include "Geometry.h"
#include "ProgramRunner.h"

#include <cstdint>
#include <limits>
#include <string>

namespace curves::test {

// Dots of one sweep: t = 0, 0.01, ... while below 360.
inline constexpr std::uint64_t kSweepDots = 35'996;
// Steps of an animation that get a sample: the parameter advances before
// each, and 100000 itself gets none.
inline constexpr std::uint64_t kFigureSteps = 10'552'838;
inline constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;

// One drawing call as a digest sees it.
struct Call {
    char op;  // 'E' StrokeEllipse, 'L' StrokeLine
    Colour colour;
    float v[4];  // cx, cy, rx, ry or x0, y0, x1, y1
};

// The calls a program is expected to make: their count and FNV-1a 64 hash,
// and, when a picture is given, the dots painted into it.
class Expected {
public:
    explicit Expected(Image* picture = nullptr) : picture_(picture) {}

    void Add(const Call& call);
    std::uint64_t ops() const { return ops_; }
    std::uint64_t hash() const { return hash_; }
    // The colour and place of the first and last call, for messages.
    const Call& first() const { return first_; }
    const Call& last() const { return last_; }

private:
    void Byte(std::uint8_t b) { hash_ = (hash_ ^ b) * 0x100000001b3ull; }

    Image* picture_;
    std::uint64_t ops_ = 0;
    std::uint64_t hash_ = kFnvBasis;
    Call first_{};
    Call last_{};
};

// The steps of an animation that draw, numbered from 1: step n is the n-th
// message that reaches the window's message hook after the figure starts,
// and sees the parameter advanced n times from 0.
struct Steps {
    std::uint64_t first = 1;
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
};

// A press in curve-sweep, its coordinates truncated to px, py.
void ExpectSweep(std::int32_t px, std::int32_t py, float width, float height, Expected& out);
// A figure of curve-dots with frequencies k1, k2 and the captured extents.
void ExpectDots(float k1, float k2, float width, float height, Steps steps, Expected& out);
// A figure of curve-lines: outer frequencies k1, k2, inner k3, k4.
void ExpectLines(float k1, float k2, float k3, float k4, float width, float height, Steps steps, Expected& out);

// The segment is `event` and holds exactly the expected calls.
testing::AssertionResult SegmentIs(const Segment& actual, const std::string& event, const Expected& expected);

}  // namespace curves::test
