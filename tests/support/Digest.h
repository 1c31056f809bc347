// The headless display's digest, worked out here the long way and read back
// from a program's output: FNV-1a 64 over 21 bytes per drawing call, one
// line per segment, "segment N EVENT ops COUNT fnv1a64 HASH".
#pragma once

#include <Geometry.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace curves::test {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a 64 of `bytes`, going on from `hash`.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvOffsetBasis);

// One drawing call as a digest sees it.
struct Call {
    char op;  // 'E' StrokeEllipse, 'L' StrokeLine
    Colour colour;
    float v[4];  // cx, cy, rx, ry or x0, y0, x1, y1
};

// What a segment's line sums up: how many calls, and their hash.
struct DigestHash {
    std::uint64_t ops = 0;
    std::uint64_t hash = kFnvOffsetBasis;

    // The op byte, red, green, blue, alpha, then the four values as
    // binary32, little-endian whatever the host.
    void Add(const Call& call);
    bool operator==(const DigestHash&) const = default;
    // "segment N EVENT ops COUNT fnv1a64 HASH", without the newline.
    std::string Line(int segment, const std::string& event) const;
};

// A hash as the digest prints it: 16 lower-case hex digits.
std::string HashText(std::uint64_t hash);

// "press X Y" with X and Y printed as the recorder prints them (%g).
std::string EventText(const char* what, float x, float y);

struct Segment {
    int number = 0;
    std::string event;  // "start", "press X Y" or "release X Y"
    DigestHash calls;
};

// A program's standard output, every line of which must be a segment line,
// split into one list per digest written: each list starts again at
// segment 1.  Nothing, with the reason in `error`, when a line is not a
// well-formed segment line or the segments are out of order.
std::optional<std::vector<std::vector<Segment>>> ParseDigests(const std::string& out, std::string* error);

}  // namespace curves::test
