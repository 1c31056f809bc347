// curve-lines: the press sets the outer curve, the release the inner one and
// starts a figure that grows one line per ROUND_MSG.
#include "ExpectedFigures.h"
#include "ProgramTesting.h"

#include <gtest/gtest.h>

namespace curves::test {
namespace {

// One gesture (or half of one) and what follows while its figure runs.  Every
// segment before the last draws nothing; the last is the release and holds
// the whole figure for k1..k4 in the extents captured at the release.
struct Gesture {
    const char* name;
    std::string input;    // after `record`
    std::string release;  // the last segment's event
    float k1, k2, k3, k4;
    float width, height;
};
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

class CurveLinesGesture : public testing::TestWithParam<Gesture> {};

TEST_P(CurveLinesGesture, ReleaseDrawsTheWholeFigure)
{
    const Gesture& g = GetParam();
    const Exit run = RunProgram("curve-lines", "record\n" + g.input + kWaitIdle + "digest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));

    Expected expected;
    LinesCalls(g.k1, g.k2, g.k3, g.k4, g.width, g.height, {}, expected);
    ASSERT_EQ(expected.ops(), kFigureSteps);
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_FALSE(segments.empty()) << run.out;
    for (std::size_t n = 0; n + 1 < segments.size(); ++n)
        EXPECT_TRUE(SegmentIs(segments[n], segments[n].event, Expected()));
    EXPECT_TRUE(SegmentIs(segments.back(), g.release, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Figures, CurveLinesGesture,
    testing::Values(
        Gesture{"PressThenRelease", "press 30 40\nrelease 75 75\n", "release 75 75", 30, 40, 75, 75, 150, 150},
        // No press before: the outer frequencies are still 0 and 0, so every
        // line starts at the middle of the bottom edge.
        Gesture{"LoneRelease", "release 12 34\n", "release 12 34", 0, 0, 12, 34, 150, 150},
        // Inner frequencies 0 and 0: every line ends at (W/2, 5H/6).
        Gesture{"ReleaseAtTopLeftCorner", "press 30 40\nrelease 0 0\n", "release 0 0", 30, 40, 0, 0, 150, 150},
        // The extents are those at the release, not at the press.
        Gesture{"ResizedBetweenPressAndRelease", "press 30 40\nresize 300 200\nrelease 75 75\n", "release 75 75", 30,
                40, 75, 75, 300, 200},
        // A running figure keeps its extents: the resize comes exactly 100
        // lines in, its steps being held (`step`) until `rate 0`.
        Gesture{"ResizedWhileRunning", "step 0\npress 30 40\nrelease 75 75\nstep 100\nresize 400 300\nrate 0\n",
                "release 75 75", 30, 40, 75, 75, 150, 150}),
    [](const testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

TEST(CurveLines, PressAloneStartsNothing)
{
    const Exit run = RunProgram("curve-lines",
                                std::string("record\npress 30 40\nwait 10\n") + kWaitIdle + "digest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 2u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[1], "press 30 40", Expected()));
}

// A press during a running figure turns its outer curve to the new
// frequencies from the next step on; the release then restarts the figure
// with a second chain, and the restarted figure is whole.  The steps are
// let through a known number at a time: 1000 before the second press, 500
// between it and its release.
TEST(CurveLines, SecondGestureDuringAFigureRedirectsThenRestartsIt)
{
    const Exit run = RunProgram("curve-lines",
                                std::string("record\nstep 0\npress 30 40\nrelease 75 75\nstep 1000\npress 33 "
                                            "44\nstep 500\nrelease 66 77\nrate 0\n") +
                                    kWaitIdle + "digest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 5u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[1], "press 30 40", Expected()));

    // Steps 1..n1 of the first figure, then steps n1+1..n1+n2 of the same
    // figure with the outer curve of the second press.
    const std::uint64_t n1 = segments[2].calls.ops;
    const std::uint64_t n2 = segments[3].calls.ops;
    ASSERT_EQ(n1, 1000u);
    ASSERT_EQ(n2, 500u);
    Expected first;
    LinesCalls(30, 40, 75, 75, 150, 150, {1, n1}, first);
    EXPECT_TRUE(SegmentIs(segments[2], "release 75 75", first));
    Expected redirected;
    LinesCalls(33, 44, 75, 75, 150, 150, {n1 + 1, n1 + n2}, redirected);
    EXPECT_TRUE(SegmentIs(segments[3], "press 33 44", redirected));

    Expected restarted;
    LinesCalls(33, 44, 66, 77, 150, 150, {}, restarted);
    EXPECT_TRUE(SegmentIs(segments[4], "release 66 77", restarted));
}

}  // namespace
}  // namespace curves::test
