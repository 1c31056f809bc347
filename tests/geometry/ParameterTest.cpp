// The parameter step: 0.01 as a double added wide, the sum narrowed to binary32
// at every step, so the step actually taken follows the binary32 grid.
#include "GeometryTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace curves::test {
namespace {

template <class A>
class Parameter : public testing::Test {
};
TYPED_TEST_SUITE(Parameter, WideFormats);

TYPED_TEST(Parameter, FirstStepsFromZero)
{
    const float expected[] = {
        Exact32(0.00999999977648258209228515625), Exact32(0.0199999995529651641845703125),
        Exact32(0.02999999932944774627685546875), Exact32(0.039999999105930328369140625),
        Exact32(0.0500000007450580596923828125),
    };
    float t = 0;
    for (float e : expected) {
        t = TypeParam::NextParameter(t);
        EXPECT_PRED_FORMAT2(SameFloat, t, e);
    }
}

TYPED_TEST(Parameter, DriftsFromTheDecimalSteps)
{
    float t = 0;
    for (int n = 0; n < 100; ++n)
        t = TypeParam::NextParameter(t);
    EXPECT_PRED_FORMAT2(SameFloat, t, Exact32(0.999999344348907470703125));
    for (int n = 100; n < 9000; ++n)
        t = TypeParam::NextParameter(t);
    EXPECT_PRED_FORMAT2(SameFloat, t, Exact32(90.00081634521484375));
}

// A sweep samples at 0 and after each step while the value is below 360.
TYPED_TEST(Parameter, SweepVisits35996Values)
{
    std::int64_t count = 0;
    float t = 0;
    float last = 0;
    for (; t < kSweepLimit; t = TypeParam::NextParameter(t)) {
        last = t;
        ++count;
    }
    EXPECT_EQ(count, 35996);
    EXPECT_PRED_FORMAT2(SameFloat, last, Exact32(359.990020751953125));
    EXPECT_PRED_FORMAT2(SameFloat, t, Exact32(360.000030517578125));
}

// An animation steps before each sample and samples while below 100000.
TYPED_TEST(Parameter, AnimationTakes10552838StepsBelowTheLimit)
{
    std::int64_t below = 0;
    float t = TypeParam::NextParameter(0);
    for (; t < kFigureLimit; t = TypeParam::NextParameter(t))
        ++below;
    EXPECT_EQ(below, 10552838);
    EXPECT_PRED_FORMAT2(SameFloat, t, 100000.0f);
}

TYPED_TEST(Parameter, StepFollowsTheBinary32Grid)
{
    struct Range {
        float from;
        float below;
        double step;
    };
    const Range ranges[] = {
        {0x1p7f, 0x1p8f, 0.0099945068359375}, {0x1p8f, 0x1p12f, 0.010009765625}, {0x1p12f, 0x1p15f, 0.009765625},
        {0x1p15f, 0x1p16f, 0.01171875},       {0x1p16f, 100000, 0.0078125},
    };
    for (const Range& r : ranges) {
        // The start and an inner value of every binade in the range, and one
        // close below its end.
        std::vector<float> times;
        for (float binade = r.from; binade < r.below; binade *= 2) {
            times.push_back(binade);
            if (binade * 1.37f < r.below)
                times.push_back(binade * 1.37f);
        }
        times.push_back(r.below - 0.25f);
        for (float t : times) {
            const double taken = double(TypeParam::NextParameter(t)) - double(t);
            EXPECT_EQ(taken, r.step) << "t = " << Describe(t);
        }
    }
}

}  // namespace
}  // namespace curves::test
