// CURVES_RATE, through the real executables: a paced figure is still
// running long after an unpaced one would have ended, is the same figure
// once it may go on at full speed, and does not hold up the close box.  A
// rate that is not a number ends the program with one line.
#include "Digest.h"
#include "Figures.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// What a rate delivers: dots drawn in the two seconds after the press, as
// the digest counts them.  Message k of a run is due at its start + k / R,
// so over T seconds R x T come, however many of them a single wake-up
// takes.  The band leaves room for a late digest and a busy machine;
// a sanitized build is too slow for the top rates, which there keep only
// the upper bound.
TEST(PaceKeepsItsWord, DeliveredCountsFollowTheRate)
{
    constexpr double kSeconds = 2;
    const bool slow = TimeScale() > 1;
    for (const double rate : {1e3, 2e4, 1e5, 1e6}) {
        SCOPED_TRACE(rate);
        char script[160];
        std::snprintf(script, sizeof script, "rate %.0f\nrecord\npress 30 45\nwait %.0f\ndigest\nrate 0\n", rate,
                      kSeconds * 1000);
        Launch launch;
        launch.limit = kWatchdog * TimeScale();
        const Exit exit = RunScript("curve-dots", script, launch);
        ASSERT_EQ(exit.status, 0) << Describe(exit);
        std::string error;
        const auto digests = ParseDigests(exit.out, &error);
        ASSERT_TRUE(digests && digests->size() == 1 && digests->front().size() == 2) << error << exit.out;
        const double delivered = double(digests->front()[1].calls.ops);
        const double asked = rate * kSeconds;
        EXPECT_LE(delivered, 1.05 * asked);
        if (!slow || rate <= 1e5) {
            EXPECT_GE(delivered, 0.9 * asked);
        }
    }
}

// A rate whose first turn is decades away lets nothing through, from the
// environment or from the script, down to the smallest positive double: the
// script reads a rate as the environment does, so one below a float's
// range is no more 0 (no limit) there than here.
TEST(Pace, ATinyRateDrawsNothing)
{
    struct Case {
        const char* env;
        const char* line;
    };
    for (const Case& c :
         {Case{"1e-10", ""}, Case{"4.9e-324", ""}, Case{"1e-300", ""}, Case{"1e-46", ""}, Case{"", "rate 1e-10\n"},
          Case{"", "rate 1e-40\n"}, Case{"", "rate 1e-46\n"}, Case{"", "rate 1e-300\n"}, Case{"", "rate 4.9e-324\n"}}) {
        SCOPED_TRACE(std::string(c.env) + c.line);
        const Exit exit = RunPaced("curve-dots", c.env,
                                   std::string(c.line) + "record\npress 30 40\nwait 300\ndigest\n");
        ASSERT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.out, "segment 1 start ops 0 fnv1a64 cbf29ce484222325\n"
                            "segment 2 press 30 40 ops 0 fnv1a64 cbf29ce484222325\n");
    }
}

// A step ends once nothing is left to let through, whatever input and
// posts came between it and the last one.
TEST(Pace, AStepEndsWhenNothingIsLeftToLetThrough)
{
    for (const char* program : {"curve-dots", "curve-sweep"}) {
        SCOPED_TRACE(program);
        const Exit exit = RunPaced(program, "", "step 8\nrate 0\npost ABCD\nrelease 104 9\nstep 37\n");
        EXPECT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.err, "");
    }
}

TEST(Pace, ARateThatIsNotANumberEndsTheProgram)
{
    for (const char* rate : {"fast", "-1", "nan", "1e999", " 5", "1073741825", "1e10"}) {
        SCOPED_TRACE(rate);
        const Exit exit = RunPaced("curve-sweep", rate, "");
        EXPECT_EQ(exit.status, 1) << Describe(exit);
        EXPECT_EQ(exit.err, std::string("curves: CURVES_RATE must be a number of messages a second from 0 to "
                                        "1073741824, not \"") +
                                rate + "\"\n");
    }
}

// A rate has one range wherever it comes from: the most the environment
// takes, the script takes, and what the environment refuses, the script
// refuses too, with the same words.
TEST(Pace, TheScriptReadsARateAsTheEnvironmentDoes)
{
    for (const char* rate : {"0", "2.5", "1e3", "1073741824", "1.073741824e9"}) {
        SCOPED_TRACE(rate);
        const Exit exit = RunPaced("curve-sweep", "", std::string("rate ") + rate + "\n");
        EXPECT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.err, "");
    }
    for (const char* rate : {"1073741825", "1e10", "1e-400", "-1", ".5", "5.", "+5", "0x10", "inf", "nan"}) {
        SCOPED_TRACE(rate);
        const Exit exit = RunPaced("curve-sweep", "", std::string("rate ") + rate + "\n");
        EXPECT_EQ(exit.status, 2) << Describe(exit);
        EXPECT_EQ(exit.err, std::string("script:1: rate: '") + rate +
                                "' is not a number of messages a second from 0 to 1073741824\n");
    }
}

}  // namespace
}  // namespace curves::reliability
