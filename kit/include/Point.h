// A point of the plane in binary32 coordinates.
#pragma once

#include "SupportDefs.h"

// Holds a coordinate pair as a plain value: sums and differences work component by component, and
// equality is exact, so a point with a NaN coordinate never equals itself.
struct CURVES_API BPoint {
    float x = 0.0f;
    float y = 0.0f;

    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    constexpr void Set(float px, float py)
    {
        x = px;
        y = py;
    }
    constexpr BPoint operator+(BPoint o) const { return {x + o.x, y + o.y}; }
    constexpr BPoint operator-(BPoint o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(const BPoint&) const = default;
};
