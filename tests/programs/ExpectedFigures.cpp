/*
 * Turns a stream of expected calls into a digest that a program's segment can be checked against.
 * Calls are fed in one at a time and in order; each updates the running digest and the remembered
 * first and last call, and may paint a pixel. The comparison then needs only the count and the
 * hash, and the remembered calls serve the failure message.
 */
#include "ExpectedFigures.h"

#include <cmath>
#include <cstdio>

namespace curves::test {

namespace {

std::string Show(const Call& c)
{
    char text[160];
    std::snprintf(text, sizeof text, "%c (%u,%u,%u,%u) %.9g %.9g %.9g %.9g", c.op, c.colour.red, c.colour.green,
                  c.colour.blue, c.colour.alpha, double(c.v[0]), double(c.v[1]), double(c.v[2]), double(c.v[3]));
    return text;
}

}  // namespace

void Expected::operator()(const Call& call)
{
    // Must precede Add: a count of 0 is what marks the first call.
    if (digest_.ops == 0)
        first_ = call;
    last_ = call;
    digest_.Add(call);
    if (picture_ != nullptr && call.op == 'E') {
        // A dot marks the pixel whose centre is nearest: floor(v + 0.5).
        const double x = std::floor(double(call.v[0]) + 0.5);
        const double y = std::floor(double(call.v[1]) + 0.5);
        // Tested as doubles, so only values inside the picture are converted to int: -0.5 rounds
        // to column 0 and is drawn, -0.6 rounds to -1 and is skipped.
        if (x >= 0 && y >= 0 && x < picture_->width && y < picture_->height)
            picture_->Set(int(x), int(y),
                          std::uint32_t(call.colour.red) << 16 | std::uint32_t(call.colour.green) << 8 |
                              call.colour.blue);
    }
}

testing::AssertionResult SegmentIs(const Segment& actual, const std::string& event, const Expected& expected)
{
    if (actual.event == event && actual.calls.ops == expected.ops() && actual.calls.hash == expected.hash())
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "segment " << actual.number << " is '" << actual.event << "' ops " << actual.calls.ops << " fnv1a64 "
            << HashText(actual.calls.hash) << "\n expected '" << event << "' ops " << expected.ops() << " fnv1a64 "
            << HashText(expected.hash());
    // With no expected calls, first and last are still zeroed placeholders.
    if (expected.ops() > 0)
        failure << "\n expected first call " << Show(expected.first()) << "\n expected last call  "
                << Show(expected.last());
    return failure;
}

}  // namespace curves::test
