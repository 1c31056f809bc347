// Floods: ten thousand presses or posts while a figure runs.  Input is never
// refused and program posts are refused once the queue is full, so the
// window must work through the flood, close promptly and keep its memory
// bounded, whatever it holds in its queue.  Each flood runs twice: once
// with the figure running, and once with its steps held (`step 0`), so
// that the figure cannot end before the close on any machine: a run that
// ends at all was closed in the middle of it.
#include "Digest.h"
#include "Figures.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace curves::reliability {
namespace {

using namespace curves::test;

constexpr int kFlood = 10'000;
// The peak resident set a flooded program may reach, and how far above the
// same program without the flood.  The queue keeps every waiting input
// (some 5 MiB for the flood); a program that kept a canvas or a message per
// press, or a queue that never shrank its copies, goes past the second.
constexpr long kPeakMiB = 200;
constexpr long kGrowthMiB = 32;

struct Flood {
    const char* name;
    const char* program;
    const char* before;  // starts a figure
    // One line of the flood; %d is replaced by the line's number modulo 151.
    const char* line;
};

void PrintTo(const Flood& f, std::ostream* out) { *out << f.name; }

std::string Script(const Flood& f, const char* after)
{
    std::string script = std::string("record\n") + f.before;
    for (int n = 0; n < kFlood; ++n) {
        std::string line = f.line;
        if (const auto at = line.find("%d"); at != std::string::npos)
            line.replace(at, 2, std::to_string(n % 151));
        script += line + "\n";
    }
    return script + after;
}

class FloodTest : public testing::TestWithParam<std::tuple<Flood, bool>> {};

TEST_P(FloodTest, ClosesPromptlyWithBoundedMemory)
{
    const auto& [flood, held] = GetParam();
    Flood f = flood;
    const std::string before = std::string(held ? "step 0\n" : "") + f.before;
    f.before = before.c_str();
    const double limit = kWatchdog * TimeScale();
    const Exit calm = RunScript(f.program, std::string("record\n") + f.before + "close\n", limit);
    ASSERT_EQ(calm.status, 0) << Describe(calm);
    const Exit exit = RunScript(f.program, Script(f, "close\n"), limit);
    EXPECT_EQ(exit.status, 0) << Describe(exit);
    EXPECT_EQ(exit.err, "") << Describe(exit);
    EXPECT_FALSE(exit.timed_out) << Describe(exit);
    EXPECT_LT(exit.peak_kib, kPeakMiB * 1024) << Describe(exit);
    EXPECT_LT(exit.peak_kib - calm.peak_kib, kGrowthMiB * 1024) << "without the flood: " << calm.peak_kib << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, FloodTest,
    testing::Combine(testing::Values(Flood{"DotsPresses", "curve-dots", "press 30 40\n", "press %d 40"},
                                     Flood{"LinesClicks", "curve-lines", "click 30 40\n", "click %d 40"},
                                     Flood{"LinesPressesWithoutRelease", "curve-lines", "click 30 40\n", "press %d 40"},
                                     Flood{"DotsForeignPosts", "curve-dots", "press 30 40\n", "post ABCD"},
                                     Flood{"DotsRoundPosts", "curve-dots", "press 30 40\n", "post ROUN"},
                                     Flood{"LinesForeignPosts", "curve-lines", "click 30 40\n", "post ABCD"},
                                     Flood{"SweepForeignPosts", "curve-sweep", "press 30 40\n", "post ABCD"},
                                     Flood{"SweepMoves", "curve-sweep", "press 30 40\n", "move %d 40"}),
                     testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Held" : "_Running");
    });

// After a flood of presses the queue holds as many chains as it had room
// for; the last press's figure still gets every one of its dots.
TEST(FloodTest, LastFigureAfterAPressFloodIsWhole)
{
    const Flood f{"", "curve-dots", "press 30 40\n", "press %d 40"};
    const double bound = 300.0 * TimeScale();
    const Exit exit = RunScript(
        f.program, Script(f, ("press 30 40\nwait idle " + std::to_string(int(bound)) + "\ndigest\n").c_str()),
        2 * bound);
    ASSERT_EQ(exit.status, 0) << Describe(exit);
    EXPECT_LT(exit.peak_kib, kPeakMiB * 1024) << Describe(exit);
    std::string error;
    const auto digests = ParseDigests(exit.out, &error);
    ASSERT_TRUE(digests) << error;
    ASSERT_EQ(digests->size(), 1u);
    const std::vector<Segment>& segments = digests->front();
    // start, the first press, the flood, the last press.
    ASSERT_EQ(segments.size(), std::size_t(kFlood + 3));
    EXPECT_EQ(segments.back().event, "press 30 40");
    EXPECT_EQ(segments.back().calls, DotsDigest(30, 40, 150, 150)) << segments.back().calls.ops << " ops";
}

}  // namespace
}  // namespace curves::reliability
