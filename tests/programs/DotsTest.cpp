// curve-dots: a press starts a figure that grows one dot per ROUND_MSG.
#include "ExpectedFigures.h"
#include "ProgramTesting.h"

#include <gtest/gtest.h>

namespace curves::test {
namespace {

// A single press and whatever follows it while its figure runs; the figure
// keeps the extents and frequencies of the press.
struct OnePress {
    const char* name;
    std::string input;  // after `record`
    std::string event;  // the press, as the digest names it
    float k1, k2;
    int width, height;  // of the window at the end, for the snapshot
};
void PrintTo(const OnePress& c, std::ostream* os) { *os << c.name; }

class CurveDotsOnePress : public testing::TestWithParam<OnePress> {};

TEST_P(CurveDotsOnePress, DrawsTheWholeFigureOfThePress)
{
    const OnePress& c = GetParam();
    ScratchDir dir;
    const Exit run = RunProgram("curve-dots", "record\n" + c.input + kWaitIdle + "digest\nsnapshot " +
                                                  (dir / "shot.png").string() + "\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));

    Image picture(151, 151);
    Expected expected(&picture);
    DotsCalls(c.k1, c.k2, 150, 150, {}, expected);
    ASSERT_EQ(expected.ops(), kFigureSteps);
    // The first dot is one step in, at 0.01 as a binary32.
    const Point first = CurvePoint(0.01f, c.k1, c.k2, 150, 150);
    EXPECT_EQ(expected.first().v[0], first.x);
    EXPECT_EQ(expected.first().v[1], first.y);

    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 2u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[0], "start", Expected()));
    EXPECT_TRUE(SegmentIs(segments[1], c.event, expected));
    picture.Resize(c.width + 1, c.height + 1);
    EXPECT_TRUE(SameImage(ReadPng(dir / "shot.png"), picture));
}

INSTANTIATE_TEST_SUITE_P(Figures, CurveDotsOnePress,
                         testing::Values(OnePress{"Press", "press 30 40\n", "press 30 40", 30, 40, 150, 150},
                                         // Frequencies 0 and 0: every dot on the middle of the bottom edge.
                                         OnePress{"PressAtTopLeftCorner", "press 0 0\n", "press 0 0", 0, 0, 150, 150},
                                         // The figure goes on at the size it started with.  Its
                                         // steps are held (`step`) so that the resize comes after
                                         // exactly 100 dots, and let go (`rate 0`) after it.
                                         OnePress{"ResizedWhileRunning",
                                                  "step 0\npress 30 40\nstep 100\nresize 300 200\nrate 0\n",
                                                  "press 30 40", 30, 40, 300, 200}),
                         [](const testing::TestParamInfo<OnePress>& info) { return std::string(info.param.name); });

// Before any press the figure state is the initial one: bounds (0, 0, -1, -1)
// and frequencies 0, so every dot lands at (-0.5, -1), outside the view, and
// the chain still runs to the limit.
TEST(CurveDots, RoundMessageBeforeAnyPressRunsToTheLimitOutsideTheView)
{
    ScratchDir dir;
    const Exit run = RunProgram("curve-dots", std::string("record\npost ROUN\n") + kWaitIdle + "digest\nsnapshot " +
                                                  (dir / "shot.png").string() + "\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    Expected expected;
    DotsCalls(0, 0, -1, -1, {}, expected);
    ASSERT_EQ(expected.ops(), kFigureSteps);
    const Call dot{'E', {127, 0, 255, 255}, {-0.5f, -1.0f, 0.0f, 0.0f}};
    Expected same;
    for (std::uint64_t n = 0; n < kFigureSteps; ++n)
        same(dot);
    EXPECT_EQ(expected.hash(), same.hash());

    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 1u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[0], "start", expected));
    EXPECT_TRUE(SameImage(ReadPng(dir / "shot.png"), Image(151, 151)));
}

// Each press during a running figure restarts it and adds a chain; the
// chains all step the newest figure, which therefore gets every dot, and
// they all end at the limit, so the window goes idle.  The steps are held
// and let through a known number at a time, so the presses come exactly
// 1000 and 2000 messages in.
TEST(CurveDots, PressesDuringAFigureRestartItAndAllChainsEnd)
{
    const Exit run = RunProgram(
        "curve-dots",
        std::string("record\nstep 0\npress 30 40\nstep 1000\npress 31 41\nstep 1000\npress 32 42\nrate 0\n") +
            kWaitIdle + "digest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 4u) << run.out;

    // The first two figures were cut short; what they drew is the start of
    // their own figure: one dot per message, the second figure's messages
    // shared between the two chains.
    const float k[3][2] = {{30, 40}, {31, 41}, {32, 42}};
    for (int n = 0; n < 2; ++n) {
        const Segment& s = segments[std::size_t(n) + 1];
        EXPECT_EQ(s.calls.ops, 1000u);
        Expected start;
        DotsCalls(k[n][0], k[n][1], 150, 150, {1, s.calls.ops}, start);
        EXPECT_TRUE(SegmentIs(s, s.event, start));
    }
    EXPECT_EQ(segments[1].event, "press 30 40");
    EXPECT_EQ(segments[2].event, "press 31 41");
    Expected last;
    DotsCalls(32, 42, 150, 150, {}, last);
    EXPECT_TRUE(SegmentIs(segments[3], "press 32 42", last));
}

// A message with another code advances the parameter too, and that step gets
// no dot.  The five posts are held (`step 0`) while the press passes them,
// so they wait ahead of the press's own ROUND_MSG; let go, they take steps
// 1 to 5 and the figure's first dot is step 6.
TEST(CurveDots, EveryOtherMessageUsesUpOneStep)
{
    std::string script = "record\nstep 0\n";
    for (int n = 0; n < 5; ++n)
        script += "post ABCD\n";
    script += "press 30 40\nrate 0\n";
    const Exit run = RunProgram("curve-dots", script + kWaitIdle + "digest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));

    Expected expected;
    DotsCalls(30, 40, 150, 150, {6}, expected);
    ASSERT_EQ(expected.ops(), kFigureSteps - 5);
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 2u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[1], "press 30 40", expected));
}

// A whole figure as an animation, left to run at its own pace: frame k
// holds the first k x EVERY dots, and the window's idle at the figure's end
// gives the last frame, the whole figure, before the exposure after it
// erases a part.  The figure is 10,552,839 messages: the last one advances
// the parameter past the limit and draws nothing.
TEST(CurveDots, AnAnimationOfAWholeFigureHoldsItsGrowth)
{
    constexpr std::uint64_t kEvery = 1'000'000;
    constexpr std::uint64_t kMessages = kFigureSteps + 1;
    ScratchDir dir;
    const Exit run = RunProgram("curve-dots", "animate " + (dir / "figure.webp").string() + " " +
                                                  std::to_string(kEvery) + "\npress 30 40\n" + kWaitIdle +
                                                  "expose 20 30 100 120\n" + kWaitIdle + "close\n");
    ASSERT_TRUE(ExitedCleanly(run));
    const std::vector<Image> frames = ReadAnimationFrames(dir / "figure.webp");
    ASSERT_EQ(frames.size(), 2 + kMessages / kEvery);
    Image picture(151, 151);
    Expected expected(&picture);
    for (std::uint64_t k = 0; k + 1 < frames.size(); ++k) {
        if (k > 0)
            DotsCalls(30, 40, 150, 150, {(k - 1) * kEvery + 1, k * kEvery}, expected);
        EXPECT_TRUE(SameImage(frames[k], picture)) << "frame " << k;
    }
    DotsCalls(30, 40, 150, 150, {(frames.size() - 2) * kEvery + 1}, expected);
    EXPECT_EQ(expected.ops(), kFigureSteps);
    EXPECT_TRUE(SameImage(frames.back(), picture)) << "the last frame";
}

// An exposure erases its rectangle and nothing draws it again.
TEST(CurveDots, ExposureAfterTheFigureErasesWhatItCovers)
{
    ScratchDir dir;
    const Exit run = RunProgram("curve-dots", std::string("record\npress 30 40\n") + kWaitIdle +
                                                  "expose 20 30 100 120\n" + kWaitIdle + "digest\nsnapshot " +
                                                  (dir / "shot.png").string() + "\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    Image picture(151, 151);
    Expected expected(&picture);
    DotsCalls(30, 40, 150, 150, {}, expected);
    picture.Erase(20, 30, 100, 120);
    EXPECT_TRUE(SameImage(ReadPng(dir / "shot.png"), picture));
    const std::vector<Segment> segments = ParseDigest(run.out);
    ASSERT_EQ(segments.size(), 2u) << run.out;
    EXPECT_TRUE(SegmentIs(segments[1], "press 30 40", expected));
}

// The close request is handled between two steps: the program ends with
// status 0 in the middle of a figure.  The figure's steps are held after
// the first thousand, so it cannot end first on any machine.
TEST(CurveDots, CloseDuringAFigureEndsTheProgramPromptly)
{
    const Exit cut = RunProgram("curve-dots", "record\nstep 0\npress 30 40\nstep 1000\ndigest\nclose\n");
    ASSERT_TRUE(ExitedCleanly(cut));
    const std::vector<Segment> segments = ParseDigest(cut.out);
    ASSERT_EQ(segments.size(), 2u) << cut.out;
    EXPECT_EQ(segments[1].calls.ops, 1000u);
}

}  // namespace
}  // namespace curves::test
