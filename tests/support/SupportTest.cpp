// The helpers every other test trusts: the process runner, with /bin/sh as
// its child, and the digest parser, on lines the programs could print and
// lines they must not.
#include "Digest.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace curves::test {
namespace {

Launch Shell(const std::string& command)
{
    Launch launch;
    launch.argv = {"/bin/sh", "-c", command};
    launch.limit = 60;
    return launch;
}

TEST(Process, ReportsHowTheChildEnded)
{
    const Exit status = RunChild(Shell("exit 3"));
    EXPECT_EQ(status.status, 3);
    EXPECT_EQ(status.Code(), 3);
    EXPECT_FALSE(status.timed_out);

    const Exit signalled = RunChild(Shell("kill -TERM $$"));
    EXPECT_EQ(signalled.status, -1);
    EXPECT_EQ(signalled.signal, 15);
    EXPECT_EQ(signalled.Code(), 128 + 15);

    // The child would sleep for good: only the limit ends it.
    Launch endless = Shell("exec sleep 100000");
    endless.limit = 0.2;
    const Exit killed = RunChild(endless);
    EXPECT_TRUE(killed.timed_out);
    EXPECT_EQ(killed.signal, 9);

    Launch missing;
    missing.argv = {"/nonexistent/program"};
    const Exit never = RunChild(missing);
    EXPECT_EQ(never.Code(), -1);
    EXPECT_NE(never.err.find("cannot run /nonexistent/program"), std::string::npos) << never.err;
}

// Far more than a pipe holds, on both outputs at once and on the input: a
// runner that read one stream after the other, or wrote the input before
// reading, would hang until the limit.
TEST(Process, MovesMoreThanAPipeHoldsBothWays)
{
    const Exit both = RunChild(
        Shell("head -c 300000 /dev/zero | tr '\\0' o & head -c 300000 /dev/zero | tr '\\0' e >&2; "
              "wait"));
    EXPECT_EQ(both.status, 0) << Describe(both);
    EXPECT_EQ(both.out, std::string(300000, 'o'));
    EXPECT_EQ(both.err, std::string(300000, 'e'));

    Launch echo = Shell("cat");
    for (int n = 0; n < 30000; ++n)
        echo.input += "line " + std::to_string(n) + "\n";
    const Exit echoed = RunChild(echo);
    EXPECT_EQ(echoed.status, 0) << Describe(echoed);
    EXPECT_EQ(echoed.out, echo.input);

    // A child that reads none of its input still ends, and so does the test.
    Launch deaf = Shell("exit 0");
    deaf.input = std::string(1 << 20, 'x');
    EXPECT_EQ(RunChild(deaf).status, 0);
}

TEST(Process, GivesTheEnvironmentAsked)
{
    setenv("CURVES_SUPPORT_TEST", "inherited", 1);
    setenv("SUPPORT_TEST_KEPT", "kept", 1);
    setenv("SUPPORT_TEST_REMOVED", "there", 1);
    Launch launch = Shell(
        "echo \"[$CURVES_SUPPORT_TEST][$SUPPORT_TEST_KEPT][$SUPPORT_TEST_REMOVED][$SUPPORT_TEST_SET]\"");
    launch.env = {{"SUPPORT_TEST_REMOVED", std::nullopt}, {"SUPPORT_TEST_SET", "set"}};
    EXPECT_EQ(RunChild(launch).out, "[][kept][][set]\n");
    unsetenv("CURVES_SUPPORT_TEST");
    unsetenv("SUPPORT_TEST_KEPT");
    unsetenv("SUPPORT_TEST_REMOVED");
}

TEST(Process, WaitsForOutputAndStops)
{
    Process process;
    std::string error;
    // Says it is ready, then goes only when asked.
    ASSERT_TRUE(process.Start(Shell("trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done"), &error)) << error;
    ASSERT_TRUE(process.WaitForOutput("ready\n", std::chrono::seconds(60)));
    EXPECT_FALSE(process.Ended());
    process.Stop(std::chrono::seconds(60));
    EXPECT_TRUE(process.Ended());
    EXPECT_EQ(process.Result().status, 7);
}

TEST(Digest, ReadsTheLinesTheRecorderWrites)
{
    DigestHash dot;
    dot.Add({'E', {1, 2, 3, 255}, {0.5f, -1, 0, 0}});
    const std::string out = DigestHash().Line(1, "start") + "\n" + dot.Line(2, "press 0.5 -1") + "\n" +
                            DigestHash().Line(1, "start") + "\n" + dot.Line(2, "release 1e+06 3") + "\n";
    std::string error;
    const auto digests = ParseDigests(out, &error);
    ASSERT_TRUE(digests) << error;
    ASSERT_EQ(digests->size(), 2u);
    ASSERT_EQ((*digests)[0].size(), 2u);
    EXPECT_EQ((*digests)[0][1].event, "press 0.5 -1");
    EXPECT_EQ((*digests)[0][1].calls, dot);
    EXPECT_EQ((*digests)[1][1].event, "release 1e+06 3");
    EXPECT_EQ((*digests)[1][0].calls, DigestHash());
}

TEST(Digest, RefusesWhatTheRecorderNeverWrites)
{
    const char* const lines[] = {
        "info",
        "segment 1 start ops 0 fnv1a64 cbf29ce48422232",    // 15 digits
        "segment 1 start ops 0 fnv1a64 CBF29CE484222325",   // upper case
        "segment 1 start ops 0 fnv1a64 cbf29ce484222325 ",  // trailing space
        "segment 1  start ops 0 fnv1a64 cbf29ce484222325",  // two spaces
        "segment 01 start ops 0 fnv1a64 cbf29ce484222325",  // leading zero
        "segment 1 start ops -1 fnv1a64 cbf29ce484222325",  // negative count
        "segment 1 click 1 2 ops 0 fnv1a64 cbf29ce484222325",
        "segment 1 press 1 ops 0 fnv1a64 cbf29ce484222325",
        "segment 1 start ops 0 fnv1a32 cbf29ce484222325",
        "segment 2 start ops 0 fnv1a64 cbf29ce484222325",  // no segment 1
    };
    for (const char* line : lines) {
        std::string error;
        EXPECT_FALSE(ParseDigests(std::string(line) + "\n", &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    std::string error;
    EXPECT_FALSE(ParseDigests("segment 1 start ops 0 fnv1a64 cbf29ce484222325\n"
                              "segment 3 start ops 0 fnv1a64 cbf29ce484222325\n",
                              &error));
}

}  // namespace
}  // namespace curves::test
