// Shared pieces of the geometry tests: the two wide formats every typed test
// runs under, exact binary32 literals and a bit-exact float comparison.
#pragma once

#include "Geometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace curves::test {

// ctest names each case after its format: Suite.Case<curves::Arithmetic<double>>.
using WideFormats = testing::Types<Arithmetic<double>, Arithmetic<long double>>;

// A table value written with its exact decimal expansion.  Refuses to compile
// when the decimal is not exactly a binary32, so a typo cannot round silently.
consteval float Exact32(double v)
{
    if (static_cast<double>(static_cast<float>(v)) != v)
        throw "not exactly representable as a binary32";
    return static_cast<float>(v);
}

// Hides a value from the optimiser, so that the arithmetic under test runs at
// run time with the run-time sine and cosine, as in the programs, instead of
// being folded by the compiler.
template <class T>
T Opaque(T v)
{
    volatile T copy = v;
    return copy;
}

inline std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

inline std::string Describe(float f)
{
    std::ostringstream s;
    s << std::setprecision(40) << static_cast<double>(f) << " (0x" << std::hex << Bits(f) << ")";
    return s.str();
}

// For EXPECT_PRED_FORMAT2: the same binary32, bit for bit.
inline testing::AssertionResult SameFloat(const char* actualText, const char* expectedText, float actual,
                                          float expected)
{
    if (Bits(actual) == Bits(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actualText << " is " << Describe(actual) << "\n"
                                       << expectedText << " is " << Describe(expected);
}

inline testing::AssertionResult SamePoint(const char* actualText, const char* expectedText, Point actual,
                                          Point expected)
{
    if (Bits(actual.x) == Bits(expected.x) && Bits(actual.y) == Bits(expected.y))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actualText << " is (" << Describe(actual.x) << ", " << Describe(actual.y)
                                       << ")\n"
                                       << expectedText << " is (" << Describe(expected.x) << ", "
                                       << Describe(expected.y) << ")";
}

}  // namespace curves::test

namespace curves {

inline std::ostream& operator<<(std::ostream& out, Point p)
{
    return out << '(' << std::setprecision(17) << p.x << ", " << p.y << ')';
}

inline std::ostream& operator<<(std::ostream& out, Colour c)
{
    return out << '(' << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ')';
}

}  // namespace curves
