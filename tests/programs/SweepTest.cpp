// curve-sweep: every press draws one whole figure of 35,996 dots at once.
#include "ExpectedFigures.h"
#include "ProgramTesting.h"

#include <gtest/gtest.h>

namespace curves::test {
namespace {

struct Press {
    const char* at;  // as written in the script and echoed by the digest
    std::int32_t px, py;
    std::uint8_t green;  // the low byte of px + py
};

// Fractions and negatives are truncated toward zero; the green channel wraps.
constexpr Press kPresses[] = {
    {"37.9 80.2", 37, 80, 117}, {"37 80", 37, 80, 117},    {"0.5 0.5", 0, 0, 0},
    {"-1.2 -0.7", -1, 0, 255},  {"150 150", 150, 150, 44},
};

// The presses are posted without waiting, so all but the first arrive while
// a sweep runs; each still gets a whole sweep of its own, in order.
TEST(CurveSweep, EveryPressDrawsAWholeFigureInTheOrderMade)
{
    std::string script = "record\n";
    for (const Press& press : kPresses)
        script += std::string("press ") + press.at + "\n";
    script += std::string(kWaitIdle) + "digest\nclose\n";
    const Exit run = RunProgram("curve-sweep", script);
    ASSERT_TRUE(ExitedCleanly(run));

    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 1 + std::size(kPresses)) << run.out;
    EXPECT_EQ(segments[0].event, "start");
    EXPECT_EQ(segments[0].calls.ops, 0u);
    for (std::size_t n = 0; n < std::size(kPresses); ++n) {
        const Press& press = kPresses[n];
        SCOPED_TRACE(std::string("press ") + press.at);
        Expected expected;
        SweepCalls(press.px, press.py, 150, 150, expected);
        ASSERT_EQ(expected.ops(), kSweepDots);
        // The first dot of every sweep: the middle of the bottom edge.
        const Call& first = expected.first();
        EXPECT_EQ(first.v[0], 75.0f);
        EXPECT_EQ(first.v[1], 150.0f);
        EXPECT_TRUE(first.colour == (Colour{127, press.green, 255, 255}));
        EXPECT_TRUE(SegmentIs(segments[n + 1], std::string("press ") + press.at, expected));
    }
}

TEST(CurveSweep, PressBelowOneInBothCoordinatesPutsEveryDotOnOnePixel)
{
    ScratchDir dir;
    const Exit run = RunProgram("curve-sweep", std::string("press 0.5 0.5\n") + kWaitIdle + "snapshot " +
                                                   (dir / "shot.png").string() + "\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    Image expected(151, 151);
    expected.Set(75, 150, 0x7F00FF);
    EXPECT_TRUE(SameImage(ReadPng(dir / "shot.png"), expected));
}

// After a resize the next figure spans the new extents; the old one stays as
// it was drawn, neither redrawn nor rescaled.
TEST(CurveSweep, FigureAfterAResizeSpansTheNewExtentsOverTheOldOne)
{
    ScratchDir dir;
    const std::string before = (dir / "before.png").string();
    const std::string after = (dir / "after.png").string();
    const Exit run = RunProgram("curve-sweep", std::string("record\npress 37 80\n") + kWaitIdle + "snapshot " + before +
                                                   "\nresize 300 200\npress 37 80\n" + kWaitIdle + "snapshot " + after +
                                                   "\ndigest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));

    Image picture(151, 151);
    Expected small(&picture);
    SweepCalls(37, 80, 150, 150, small);
    EXPECT_TRUE(SameImage(ReadPng(before), picture));
    picture.Resize(301, 201);
    Expected large(&picture);
    SweepCalls(37, 80, 300, 200, large);
    EXPECT_TRUE(SameImage(ReadPng(after), picture));

    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 3u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[1], "press 37 80", small));
    EXPECT_TRUE(SegmentIs(segments[2], "press 37 80", large));
}

// The close box waits behind the sweeps in the queue and then ends the
// program normally.
TEST(CurveSweep, CloseDuringASweepEndsTheProgramAfterItWithStatusZero)
{
    const Exit run = RunProgram("curve-sweep", "press 37 80\npress 150 150\nclose\n");
    EXPECT_TRUE(ExitedCleanly(run));
}

}  // namespace
}  // namespace curves::test
