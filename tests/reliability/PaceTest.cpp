// CURVES_RATE, through the real executables: a paced figure is still
// running long after an unpaced one would have ended, is the same figure
// once it may go on at full speed, and does not hold up the close box.  A
// rate that is not a number ends the program with one line.
#include "Digest.h"
#include "Figures.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <string>

namespace curves::reliability {
namespace {

using namespace curves::test;

Exit RunPaced(const std::string& program, const std::string& rate, const std::string& script)
{
    Launch launch;
    launch.env = {{"CURVES_RATE", rate}};
    launch.limit = kWatchdog * TimeScale();
    return RunScript(program, script, launch);
}

// At 1000 messages a second a figure takes nearly three hours: a second
// into it, the window is still busy, however fast the machine.
TEST(Pace, APacedFigureIsStillRunningAfterASecond)
{
    const Exit exit = RunPaced("curve-dots", "1000", "press 30 40\nwait idle 1\n");
    EXPECT_EQ(exit.status, 2) << Describe(exit);
    EXPECT_EQ(exit.err, "script:2: wait idle: the window is still busy after 1 s\n") << Describe(exit);
}

// The pace changes when the dots come, not which: paced for a while, then
// let go (`rate 0`), the figure is the whole figure of the press.
TEST(Pace, APacedFigureIsTheSameFigure)
{
    const Exit exit = RunPaced("curve-dots", "1000", "record\npress 30 40\nwait 200\nrate 0\nwait idle 600\ndigest\n");
    ASSERT_EQ(exit.status, 0) << Describe(exit);
    std::string error;
    const auto digests = ParseDigests(exit.out, &error);
    ASSERT_TRUE(digests && digests->size() == 1) << error << exit.out;
    ASSERT_EQ(digests->front().size(), 2u) << exit.out;
    EXPECT_EQ(digests->front()[1].calls, DotsDigest(30, 40, 150, 150));
}

// Input and the close request are never paced: a close in the middle of a
// figure that would take 10,000 years ends the program at once, status 0.
TEST(Pace, TheCloseBoxIsNeverHeldUp)
{
    for (const char* program : {"curve-dots", "curve-lines"}) {
        SCOPED_TRACE(program);
        const Exit exit = RunPaced(program, "0.03", "click 30 40\npress 10 10\nclose\n");
        EXPECT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_FALSE(exit.timed_out) << Describe(exit);
    }
}

TEST(Pace, ARateThatIsNotANumberEndsTheProgram)
{
    for (const char* rate : {"fast", "-1", "nan", "1e999", " 5"}) {
        SCOPED_TRACE(rate);
        const Exit exit = RunPaced("curve-sweep", rate, "");
        EXPECT_EQ(exit.status, 1) << Describe(exit);
        EXPECT_EQ(exit.err,
                  std::string("curves: CURVES_RATE must be a number of messages a second, 0 or more, not \"") + rate +
                      "\"\n");
    }
}

}  // namespace
}  // namespace curves::reliability
