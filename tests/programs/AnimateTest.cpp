// `animate`: the growth of a figure as a lossless animated WebP, read back
// by libwebp's demuxer and held against snapshots of runs that `step` to
// the same message.
#include "ExpectedFigures.h"
#include "Process.h"
#include "ProgramTesting.h"
#include "Webp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

namespace curves::test {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The view after `input` and exactly `messages` of the program's messages,
// as a run that holds them shows it.
Image Stepped(const std::string& program, const std::string& input, uint64_t messages)
{
    ScratchDir dir;
    const Exit run = RunProgram(program, "step 0\n" + input + "step " + std::to_string(messages) + "\nsnapshot " +
                                             (dir / "shot.png").string() + "\n");
    EXPECT_TRUE(ExitedCleanly(run));
    return ReadPng(dir / "shot.png");
}

struct Growth {
    const char* name;
    const char* program;
    bool held;          // the program's messages held (`step 0`) from the start
    std::string input;  // the figure's input, after the animation begins
    uint64_t every;
    // The messages each frame after the first has seen: k x every, and
    // the last one's own.
    std::vector<uint64_t> frames;
    std::string run;  // how the animated run lets the figure go on, and ends it
};
void PrintTo(const Growth& g, std::ostream* os) { *os << g.name; }

Growth Grown(const char* name, const char* program, bool held, std::string input, uint64_t every,
             std::vector<uint64_t> frames, std::string run)
{
    return {name, program, held, std::move(input), every, std::move(frames), std::move(run)};
}

class AnimateGrowth : public testing::TestWithParam<Growth> {};

// Frame 0 is the view at the word, before the press; frame k is what
// `step k x EVERY` shows after the same input, and the last frame what the
// run showed when the animation ended.
TEST_P(AnimateGrowth, FrameKIsTheViewAfterKTimesEveryMessages)
{
    const Growth& g = GetParam();
    ScratchDir dir;
    const fs::path file = dir / "growth.webp";
    const Exit run = RunProgram(g.program, std::string(g.held ? "step 0\n" : "") + "animate " + file.string() + " " +
                                               std::to_string(g.every) + "\n" + g.input + g.run);
    ASSERT_TRUE(ExitedCleanly(run));
    const std::vector<Image> frames = ReadAnimationFrames(file);
    ASSERT_EQ(frames.size(), g.frames.size() + 1);
    EXPECT_TRUE(SameImage(frames[0], Image(151, 151))) << "frame 0";
    for (size_t k = 0; k < g.frames.size(); ++k)
        EXPECT_TRUE(SameImage(frames[k + 1], Stepped(g.program, g.input, g.frames[k])))
            << "frame " << k + 1 << ", after " << g.frames[k] << " messages";
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"growth.webp"});
}

INSTANTIATE_TEST_SUITE_P(Programs, AnimateGrowth,
                         testing::Values(
                             // The figure is held and let go 5,500 messages; `animate end` gives
                             // the last frame there.
                             Grown("Dots", "curve-dots", true, "press 30 40\n", 1000,
                                   {1000, 2000, 3000, 4000, 5000, 5500}, "step 5500\nanimate end\n"),
                             // Frames of one message each.
                             Grown("DotsEveryMessage", "curve-dots", true, "press 30 40\n", 1, {1, 2, 3, 4, 5, 6, 7, 7},
                                   "step 7\nanimate end\n"),
                             // A figure that ends before EVERY messages: the view at the word
                             // and the whole figure, at the window's idle after its last message.
                             Grown("DotsEndsBeforeTheFirstEvery", "curve-dots", false, "press 30 40\n", 20000000,
                                   {10552838}, "wait idle\n"),
                             Grown("Lines", "curve-lines", true, "press 5 4\nrelease 4 5\n", 700, {700, 1400, 2000},
                                   "step 2000\nanimate end\n"),
                             // A sweep draws at its press, with no message of its own; one posted
                             // after it is, and the window's idle after that ends the animation,
                             // before the view is erased.  (Input alone, such as the press before
                             // a release, does not.)
                             Grown("Sweep", "curve-sweep", false, "click 37 80\npost ABCD\n", 1, {1, 1},
                                   "wait idle\nexpose 0 0 150 150\nwait idle\n")),
                         [](const testing::TestParamInfo<Growth>& info) { return std::string(info.param.name); });

// More frames than the writer holds in one run (256 of 151 x 151): the
// runs follow one another in the file, each from a whole picture.  A figure
// one dot a frame, and frames that are all alike (messages before any
// press draw nothing), which libwebp makes one long frame of.
TEST(Animate, FramesBeyondOneRunOfTheWriter)
{
    constexpr int kMessages = 600;
    std::string posts;
    for (int n = 0; n < kMessages; ++n)
        posts += "post ABCD\n";
    for (const bool press : {true, false}) {
        SCOPED_TRACE(press ? "a dot a frame" : "alike");
        ScratchDir dir;
        const fs::path file = dir / "long.webp";
        const Exit run = RunProgram("curve-dots", "step 0\nanimate " + file.string() + " 1\n" +
                                                      (press ? "press 30 40\n" : posts) + "step " +
                                                      std::to_string(kMessages) + "\nanimate end\n");
        ASSERT_TRUE(ExitedCleanly(run));
        const std::vector<Image> frames = ReadAnimationFrames(file);
        ASSERT_EQ(frames.size(), size_t(kMessages) + 2);
        Image picture(151, 151);
        Expected expected(&picture);
        for (int k = 0; k <= kMessages; ++k) {
            if (press && k > 0)
                DotsCalls(30, 40, 150, 150, {uint64_t(k), uint64_t(k)}, expected);
            ASSERT_TRUE(SameImage(frames[size_t(k)], picture)) << "frame " << k;
        }
        EXPECT_TRUE(SameImage(frames.back(), picture)) << "the last frame";
    }
}

// The frame's duration is the third value: the animation lasts that long
// a frame.
TEST(Animate, EachFrameLastsTheGivenMilliseconds)
{
    ScratchDir dir;
    const fs::path file = dir / "slow.webp";
    const Exit run = RunProgram("curve-dots",
                                "step 0\nanimate " + file.string() + " 100 250\npress 30 40\nstep 300\nanimate end\n");
    ASSERT_TRUE(ExitedCleanly(run));
    std::string error;
    const std::optional<WebpAnimation> animation = ReadWebpAnimation(file, &error);
    ASSERT_TRUE(animation) << error;
    EXPECT_EQ(animation->Duration(), 5 * 250);
    for (const WebpAnimation::Frame& frame : animation->frames)
        EXPECT_EQ(frame.start_ms % 250, 0);
    EXPECT_EQ(animation->loops, 0) << "it plays for ever";
}

// An animation into standard output, after what the run wrote there
// before: into a pipe, which cannot seek back, the same file, whole, once
// the animation has ended; into a regular file, from where that file had
// got to, also one opened for appending (`>>`), where every write lands at
// the end, wherever the stream was put.
TEST(Animate, IntoStandardOutput)
{
    const std::string info = RunProgram("curve-dots", "info\n").out;
    ASSERT_NE(info, "");
    const std::string before = "an earlier line\n";
    for (const int flags : {0, O_TRUNC, O_APPEND}) {
        SCOPED_TRACE(flags == 0 ? "a pipe" : flags == O_TRUNC ? "a file" : "a file opened for appending");
        ScratchDir dir;
        const fs::path file = dir / "out";
        Launch launch;
        launch.limit = kWatchdog * TimeScale();
        int fd = -1;
        if (flags != 0) {
            std::ofstream(file) << before;
            fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | flags);
            ASSERT_GE(fd, 0) << strerror(errno);
            launch.out_fd = fd;
        }
        Exit run = RunScript("curve-dots",
                             "info\nstep 0\nanimate /dev/stdout 1000\npress 30 40\nstep 2000\nanimate end\n", launch);
        if (fd >= 0)
            close(fd);
        ASSERT_TRUE(ExitedCleanly(run));
        std::string out = flags == 0 ? run.out : Contents(file);
        if (flags == O_APPEND) {
            ASSERT_EQ(out.substr(0, before.size()), before);
            out.erase(0, before.size());
        }
        ASSERT_EQ(out.substr(0, info.size()), info) << "info came first";
        const std::vector<Image> frames = AnimationFrames(out.substr(info.size()));
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_TRUE(SameImage(frames[3], Stepped("curve-dots", "press 30 40\n", 2000)));
    }
}

// Bad values, and commands that cannot be carried out while an animation
// runs or before one has begun: one line naming the script's line, status
// 2, and no file (nor any other) in the folder.
struct BadAnimation {
    const char* name;
    std::string script;  // FILE stands for the animation's path
    std::string error;   // FILE likewise
};
void PrintTo(const BadAnimation& b, std::ostream* os) { *os << b.name; }

class AnimateRefuses : public testing::TestWithParam<BadAnimation> {};

std::string Replaced(std::string text, const std::string& path)
{
    for (size_t at; (at = text.find("FILE")) != std::string::npos;)
        text.replace(at, 4, path);
    return text;
}

TEST_P(AnimateRefuses, OneLineAndNoFile)
{
    const BadAnimation& b = GetParam();
    ScratchDir dir;
    const fs::path folder = dir / "out";
    fs::create_directory(folder);
    const std::string path = (folder / "a.webp").string();
    const Exit run = RunProgram("curve-dots", Replaced(b.script, path));
    EXPECT_EQ(run.status, 2) << Describe(run);
    EXPECT_EQ(run.err, Replaced(b.error, path) + "\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{});
}

const std::string kMessages = "is not a whole number of messages from 1 to 1000000000";
const std::string kMilliseconds = "is not a whole number of milliseconds from 20 to 60000";
const std::string kWanted =
    "animate: expected one file name, one whole number of messages and at most one number of milliseconds, got ";

INSTANTIATE_TEST_SUITE_P(
    Values, AnimateRefuses,
    testing::Values(BadAnimation{"NoEvery", "animate FILE\n", "script:1: " + kWanted + "1"},
                    BadAnimation{"NothingAtAll", "animate\n", "script:1: " + kWanted + "0"},
                    BadAnimation{"TooMany", "animate FILE 10 40 1\n", "script:1: " + kWanted + "4"},
                    BadAnimation{"ZeroEvery", "animate FILE 0\n", "script:1: animate: '0' " + kMessages},
                    BadAnimation{"NegativeEvery", "animate FILE -5\n", "script:1: animate: '-5' " + kMessages},
                    BadAnimation{"FractionalEvery", "animate FILE 2.5\n", "script:1: animate: '2.5' " + kMessages},
                    BadAnimation{"HugeEvery", "animate FILE 1e10\n", "script:1: animate: '1e10' " + kMessages},
                    BadAnimation{"WordEvery", "animate FILE many\n", "script:1: animate: 'many' " + kMessages},
                    BadAnimation{"ShortFrame", "animate FILE 10 19\n", "script:1: animate: '19' " + kMilliseconds},
                    BadAnimation{"LongFrame", "animate FILE 10 60001\n", "script:1: animate: '60001' " + kMilliseconds},
                    BadAnimation{"FractionalFrame", "animate FILE 10 40.5\n",
                                 "script:1: animate: '40.5' " + kMilliseconds},
                    BadAnimation{"NoFolder", "animate FILE/b.webp 10\n",
                                 "script:1: cannot write FILE/b.webp: No such file or directory"},
                    // The second while the first's figure is held, and so has not ended.
                    BadAnimation{"SecondWhileOneRuns", "step 0\nanimate FILE 10\npress 30 40\nanimate FILE.2 10\n",
                                 "script:4: animate: the animation of line 2 still runs ('animate end' ends it)"},
                    BadAnimation{"ResizeWhileOneRuns", "step 0\nanimate FILE 10\npress 30 40\nresize 300 300\n",
                                 "script:4: resize: not while the animation of line 2 runs ('animate end' first)"},
                    BadAnimation{"EndBeforeAnyBegan", "animate end\n", "script:1: animate end: no animation has begun"},
                    // A run that fails leaves no animation behind, even one that had
                    // begun.
                    BadAnimation{"RunFailsLater", "step 0\nanimate FILE 10\npress 30 40\nstep 50\nbogus\n",
                                 "script:5: unknown command 'bogus'"}),
    [](const testing::TestParamInfo<BadAnimation>& info) { return std::string(info.param.name); });

// A folder that nobody can write, root included: the animate line fails at
// once, before the figure begins.
TEST(Animate, AFolderThatCannotBeWrittenFailsTheLine)
{
    const std::string path = "/proc/curves-animation.webp";
    const Exit run = RunProgram("curve-dots", "animate " + path + " 10\npress 30 40\n");
    EXPECT_EQ(run.status, 2) << Describe(run);
    EXPECT_TRUE(run.err.starts_with("script:1: cannot write " + path + ": ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(path));
}

// A signal that ends the program while an animation runs leaves the old
// file as it was and nothing beside it; so does SIGKILL, which no handler
// sees, where the file system makes files without a name.
TEST(Animate, ASignalLeavesTheOldFileAndNoOther)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir dir;
        if (signal == SIGKILL && !TakesUnnamedFiles(dir.path()))
            continue;
        const fs::path file = dir / "a.webp";
        {
            std::ofstream(file) << "an earlier animation\n";
        }
        Launch launch;
        launch.argv = {BinPath("curve-dots")};
        launch.env = {{"CURVES_DISPLAY", "headless"}};
        launch.input = "step 0\nanimate " + file.string() + " 10\npress 30 40\nstep 100\ninfo\nwait 600000\n";
        launch.limit = kWatchdog * TimeScale();
        Process process;
        std::string error;
        ASSERT_TRUE(process.Start(launch, &error)) << error;
        ASSERT_TRUE(process.WaitForOutput("window", std::chrono::duration<double>(kWatchdog * TimeScale())));
        kill(process.Pid(), signal);
        ASSERT_TRUE(process.Wait(std::chrono::duration<double>(kWatchdog * TimeScale())).has_value());
        EXPECT_EQ(process.Result().signal, signal) << Describe(process.Result());
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.webp"});
        EXPECT_EQ(Contents(file), "an earlier animation\n");
    }
}

}  // namespace
}  // namespace curves::test
