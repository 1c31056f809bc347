// The curve and colour arithmetic shared by the three programs.
//
// Every operation is a pure function.  The wide format in which intermediates
// are carried is a template parameter; the programs use double
// (`curves::Wide`), and the tests check that long double gives the same
// results.  Values are
// narrowed to binary32 in exactly two places: the result of NextParameter and
// each coordinate a point function returns.
//
// The functions live in this header so that the hot loops of the programs
// inline them.  Anything that includes it must be compiled without floating
// point contraction (-ffp-contract=off) and without -ffast-math; the build
// enforces both for every target.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace curves {

struct Point {
    float x;
    float y;
};

// Same member order and size as the kit's rgb_color.
struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

inline bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(Colour a, Colour b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The end of an animation: no sample once the parameter is no longer below it.
inline constexpr float kFigureLimit = 100000.0f;
// The end of a sweep.
inline constexpr float kSweepLimit = 360.0f;

template <class W>
struct Arithmetic {
    // 3.14 and 0.01 are the double constants even when W is wider.
    static constexpr double kAngleFactor = 3.14;
    static constexpr double kParameterStep = 0.01;
    static constexpr float kHalf = 0.5f;
    static constexpr float kChannelScale = 255.0f;

    // t·k taken as degrees, turned into radians with 3.14 for pi.  The
    // grouping is fixed: the product, then the factor, then the division.
    static W CurveAngle(float t, float k)
    {
        W p = W(t) * W(k);
        p = p * W(kAngleFactor);
        return p / W(180);
    }

    static Point CurvePoint(float t, float kx, float ky, float width, float height)
    {
        W h = W(kHalf) * W(width);
        W s = std::sin(CurveAngle(t, kx)) + W(1);
        float x = static_cast<float>(h * s);
        h = W(kHalf) * W(height);
        s = std::cos(CurveAngle(t, ky)) + W(1);
        float y = static_cast<float>(h * s);
        return {x, y};
    }

    // A third of the outer curve's swing about the centre.
    static Point InnerCurvePoint(float t, float kx, float ky, float width, float height)
    {
        W p = std::sin(CurveAngle(t, kx)) * W(width);
        p = p / W(3);
        float x = static_cast<float>(p + W(kHalf) * W(width));
        p = std::cos(CurveAngle(t, ky)) * W(height);
        p = p / W(3);
        float y = static_cast<float>(p + W(kHalf) * W(height));
        return {x, y};
    }

    // Truncation toward zero into a signed 64-bit integer.  A value that is
    // not a number or whose truncation does not fit gives -2^63.  The cast
    // truncates whatever rounding mode is in force and leaves the mode alone.
    // On x86-64 a double is one instruction, whose answer for those values
    // is -2^63 already.
    static std::int64_t Truncate(W q)
    {
#if defined(__x86_64__)
        if constexpr (std::is_same_v<W, double>)
            return _mm_cvttsd_si64(_mm_set_sd(q));
#endif
        constexpr W kTwo63 = W(9223372036854775808.0);
        if (q > -kTwo63 - W(1) && q < kTwo63)
            return static_cast<std::int64_t>(q);
        return INT64_MIN;
    }

    // Truncation toward zero into a signed 32-bit integer.  A value that is
    // not a number or does not fit gives -2^31, as the x86 conversion does.
    static std::int32_t Truncate32(float v)
    {
        if (v > -2147483649.0f && v < 2147483648.0f)
            return static_cast<std::int32_t>(v);
        return INT32_MIN;
    }

    static std::uint8_t LowByte(std::int64_t n)
    {
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) & 0xFF);
    }

    static std::uint8_t ChannelFrom(float coordinate, float extent)
    {
        W q = (W(coordinate) * W(kChannelScale)) / W(extent);
        return LowByte(Truncate(q));
    }

    static Colour SweepColor(Point p, float width, float height, std::int32_t px, std::int32_t py)
    {
        return {ChannelFrom(p.x, width), SweepGreen(px, py), ChannelFrom(p.y, height), 255};
    }

    // The low byte of the 32-bit sum, wrapping like the hardware does.
    static std::uint8_t SweepGreen(std::int32_t px, std::int32_t py)
    {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(px) + static_cast<std::uint32_t>(py));
    }

    static Colour DotColor(Point p, float width, float height, float kx, float ky)
    {
        return {ChannelFrom(p.x, width), LowByte(Truncate(W(kx) + W(ky))), ChannelFrom(p.y, height), 255};
    }

    static Colour LineColor(Point outer, Point inner, float width, float height)
    {
        return {ChannelFrom(outer.x, width), ChannelFrom(inner.x, width), ChannelFrom(outer.y, height), 255};
    }

    static float NextParameter(float t) { return static_cast<float>(W(t) + W(kParameterStep)); }
};

using Wide = double;

using Exact = Arithmetic<Wide>;

// The operations under the names the programs use, in the chosen wide format.
inline Wide CurveAngle(float t, float k) { return Exact::CurveAngle(t, k); }
inline Point CurvePoint(float t, float kx, float ky, float w, float h) { return Exact::CurvePoint(t, kx, ky, w, h); }
inline Point InnerCurvePoint(float t, float kx, float ky, float w, float h)
{
    return Exact::InnerCurvePoint(t, kx, ky, w, h);
}
inline std::uint8_t ChannelFrom(float coordinate, float extent) { return Exact::ChannelFrom(coordinate, extent); }
inline Colour SweepColor(Point p, float w, float h, std::int32_t px, std::int32_t py)
{
    return Exact::SweepColor(p, w, h, px, py);
}
inline Colour DotColor(Point p, float w, float h, float kx, float ky) { return Exact::DotColor(p, w, h, kx, ky); }
inline Colour LineColor(Point outer, Point inner, float w, float h) { return Exact::LineColor(outer, inner, w, h); }
inline float NextParameter(float t) { return Exact::NextParameter(t); }
inline std::int32_t TruncateToInt32(float v) { return Exact::Truncate32(v); }

}  // namespace curves
