// The window every program opens, and how it ends.
#include "ProgramTesting.h"

#include <gtest/gtest.h>

namespace curves::test {
namespace {

struct Program {
    const char* name;
    const char* title;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class WindowTest : public testing::TestWithParam<Program> {};

TEST_P(WindowTest, OneUnnamedViewThatFollowsTheWindowAsItGrowsAndShrinks)
{
    const Program program = GetParam();
    const Exit run = RunProgram(program.name, std::string("info\nresize 300 200\n") + kWaitIdle +
                                                  "info\nresize 100 120\n" + kWaitIdle + "info\nclose\n");
    ASSERT_TRUE(ExitedCleanly(run));
    const std::string title = std::string("window \"") + program.title + "\" ";
    EXPECT_EQ(run.out, title +
                           "frame 50 50 200 200 bounds 0 0 150 150 type 0 flags 0x1000 workspace 0 views 1\n"
                           "view 1 name (null) frame 0 0 150 150 resizing 0x1234 flags 0x20000000\n" +
                           title +
                           "frame 50 50 350 250 bounds 0 0 300 200 type 0 flags 0x1000 workspace 0 views 1\n"
                           "view 1 name (null) frame 0 0 300 200 resizing 0x1234 flags 0x20000000\n" +
                           title +
                           "frame 50 50 150 170 bounds 0 0 100 120 type 0 flags 0x1000 workspace 0 views 1\n"
                           "view 1 name (null) frame 0 0 100 120 resizing 0x1234 flags 0x20000000\n");
}

// A figure's worth of input, then the close box: the program ends with 0.
// The end of the script stands for the close box too.
TEST_P(WindowTest, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    const Program program = GetParam();
    for (const char* ending : {"close\n", ""}) {
        SCOPED_TRACE(*ending ? "close" : "end of script");
        const Exit run = RunProgram(program.name, std::string("click 37 80\n") + ending);
        EXPECT_TRUE(ExitedCleanly(run));
        EXPECT_EQ(run.out, "");
    }
}

// A quit request posted by another program closes the window as the close
// box does: whatever the script still holds finds no window, and the program
// ends with 0 whether the window is gone before the next command or not.
TEST_P(WindowTest, AQuitRequestFromAnotherProgramEndsTheRunLikeTheCloseBox)
{
    const Program program = GetParam();
    for (const char* pause : {"", "wait idle\n"}) {
        for (int run_number = 0; run_number < 5; ++run_number) {
            SCOPED_TRACE(*pause ? "once the window has handled it" : "at once");
            const Exit run = RunProgram(program.name, std::string("post _QRQ\n") + pause +
                                                          "press 1 1\nrelease 1 1\nrecord\ninfo\ndigest\n");
            EXPECT_TRUE(ExitedCleanly(run));
        }
    }
}

// A program on the headless display never loads SDL, nor the libraries SDL
// brings: the kit loads SDL only when the real screen opens.  The dynamic
// loader says what it loads.
TEST_P(WindowTest, OnTheHeadlessDisplayNoSdlIsLoaded)
{
    const Program program = GetParam();
    Launch launch;
    launch.env = {{"LD_DEBUG", "libs"}};
    launch.limit = kWatchdog * TimeScale();
    const Exit run = RunScript(program.name, "wait idle\n", launch);
    ASSERT_EQ(run.status, 0) << Describe(run);
    ASSERT_NE(run.err.find("calling init:"), std::string::npos) << "the loader said nothing:\n" << run.err;
    EXPECT_EQ(run.err.find("libSDL2"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("libX11"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowTest,
                         testing::Values(Program{"curve-sweep", "Vell"}, Program{"curve-dots", "Vell 2"},
                                         Program{"curve-lines", "Vell 2.1"}),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name = info.param.name;
                             name.erase(0, name.find('-') + 1);
                             return name;
                         });

}  // namespace
}  // namespace curves::test
