// Colours and patterns.
#pragma once

#include "SupportDefs.h"

#include <bit>

struct CURVES_API rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    constexpr bool operator==(const rgb_color&) const = default;
};

// An 8 x 8 pattern: a set bit draws the high colour, a clear bit the low
// colour.  Row y of the pattern is data[y & 7]; bit (7 - (x & 7)) of it
// belongs to column x.
struct CURVES_API pattern {
    uint8 data[8];

    constexpr bool operator==(const pattern& o) const
    {
        return std::bit_cast<uint64>(*this) == std::bit_cast<uint64>(o);
    }
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
