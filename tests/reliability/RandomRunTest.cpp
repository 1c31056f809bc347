// Randomized scripted runs of the three programs, judged from outside: the
// exit, the time to it, standard error and every digest written.
//
// CURVES_RUNS sets how many runs (default 300); CURVES_SEED=N replays the
// run of seed N alone (or, with CURVES_RUNS, the runs from N on).  Either
// must be a whole number (a count at least 1), or the test fails.  A failing
// run prints its seed and keeps its script next to the test.
#include "Digest.h"
#include "Figures.h"
#include "Generator.h"
#include "Headless.h"
#include "ScratchDir.h"

#include <Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace curves::reliability {
namespace {

using namespace curves::test;

// What the digest of `event` must be in curve-sweep: a press draws exactly
// one sweep before anything else happens, a release draws nothing.
DigestHash SweepSegment(const InputEvent& event)
{
    if (!event.press)
        return {};
    return SweepDigest(TruncateToInt32(event.x), TruncateToInt32(event.y), event.width, event.height);
}

// The input segments of one digest, in order, must be the events posted
// from some point at or before the first record on, none lost, doubled or
// swapped, and no more than were posted before the digest.  In curve-sweep
// each must also hold exactly its sweep.
std::string CheckEvents(const Plan& plan, const std::vector<Segment>& digest, std::size_t posted, bool all)
{
    std::vector<const Segment*> inputs;
    for (const Segment& s : digest)
        if (s.event != "start")
            inputs.push_back(&s);
    const std::size_t m = inputs.size();
    for (std::size_t a = 0; a <= plan.events_before_record && a + m <= posted; ++a) {
        if (all && a + m != posted)
            continue;
        bool same = true;
        for (std::size_t j = 0; same && j < m; ++j)
            same = inputs[j]->event == plan.events[a + j].text;
        if (!same)
            continue;
        if (plan.program != Program::kSweep)
            return {};
        for (std::size_t j = 0; j < m; ++j) {
            const DigestHash expected = SweepSegment(plan.events[a + j]);
            if (!(inputs[j]->calls == expected)) {
                std::ostringstream why;
                why << "segment " << inputs[j]->number << " (" << inputs[j]->event << ") has " << inputs[j]->calls.ops
                    << " ops, hash " << std::hex << inputs[j]->calls.hash << "; the sweep at extents "
                    << plan.events[a + j].width << " x " << plan.events[a + j].height << " has " << std::dec
                    << expected.ops << " ops, hash " << std::hex << expected.hash;
                return why.str();
            }
        }
        return {};
    }
    std::ostringstream why;
    why << "the " << m << " input segments are not the posted events in order (" << posted << " posted, "
        << plan.events_before_record << " before the record)";
    return why.str();
}

std::string CheckDigests(const Plan& plan, const std::string& out)
{
    std::string error;
    const auto digests = ParseDigests(out, &error);
    if (!digests)
        return error;
    if (digests->size() != plan.events_before_digest.size())
        return std::to_string(digests->size()) + " digests written for " +
               std::to_string(plan.events_before_digest.size()) + " digest commands";
    const std::uint64_t most = plan.program == Program::kSweep ? kSweepDots : kFigureSteps;
    for (std::size_t k = 0; k < digests->size(); ++k) {
        const std::vector<Segment>& digest = (*digests)[k];
        if (digest.empty() || digest[0].event != "start")
            return "digest " + std::to_string(k + 1) + " does not begin with a start segment";
        for (const Segment& s : digest) {
            if (s.calls.ops > most)
                return "segment " + std::to_string(s.number) + " has " + std::to_string(s.calls.ops) +
                       " ops, more than a figure";
            if (plan.program == Program::kSweep && s.event == "start" && s.calls.ops != 0)
                return "a start segment of curve-sweep has drawing in it";
        }
        // A later digest repeats the earlier one, with only its last segment
        // grown.
        if (k > 0) {
            const std::vector<Segment>& before = (*digests)[k - 1];
            if (digest.size() < before.size())
                return "digest " + std::to_string(k + 1) + " has fewer segments than the one before";
            for (std::size_t j = 0; j < before.size(); ++j) {
                const Segment &a = before[j], &b = digest[j];
                const bool last = j + 1 == before.size();
                if (a.event != b.event || (!last && !(a.calls == b.calls)) || b.calls.ops < a.calls.ops ||
                    (b.calls.ops == a.calls.ops && b.calls.hash != a.calls.hash))
                    return "digest " + std::to_string(k + 1) + " changed segment " + std::to_string(a.number) +
                           " of the digest before it";
            }
        }
        const bool final = plan.finishes && k + 1 == digests->size();
        if (std::string why = CheckEvents(plan, digest, plan.events_before_digest[k], final); !why.empty())
            return "digest " + std::to_string(k + 1) + ": " + why;
    }
    if (!plan.finishes)
        return {};

    // The last figure ran to its end with nothing between its steps.
    const Segment& last = digests->back().back();
    DigestHash expected;
    std::string event;
    switch (plan.program) {
    case Program::kSweep:
        expected = SweepSegment(plan.last_press);
        event = plan.last_press.text;
        break;
    case Program::kDots: {
        const InputEvent& p = plan.last_press;
        expected = DotsDigest(p.x, p.y, p.width, p.height);
        event = p.text;
        break;
    }
    case Program::kLines: {
        const InputEvent &p = plan.last_press, &r = plan.last_release;
        expected = LinesDigest(p.x, p.y, r.x, r.y, r.width, r.height);
        event = r.text;
        break;
    }
    }
    if (last.event != event || !(last.calls == expected)) {
        std::ostringstream why;
        why << "the last figure is '" << last.event << "' with " << last.calls.ops << " ops, hash " << std::hex
            << last.calls.hash << "; expected '" << event << "' with " << std::dec << expected.ops << " ops, hash "
            << std::hex << expected.hash;
        return why.str();
    }
    return {};
}

struct Totals {
    std::mutex mutex;
    int runs[3] = {0, 0, 0};
    int finished = 0;
    int closed_early = 0;
    long commands = 0;
    long segments = 0;
    std::map<std::string, int> faults;
    std::vector<double> seconds;
    long peak_kib = 0;
};

std::string CheckRun(std::uint64_t seed, int scale, Totals& totals)
{
    const Plan plan = Generator(seed).Make(scale);
    const ScratchDir scratch;
    std::string script = plan.script;
    for (std::size_t at; (at = script.find("@/")) != std::string::npos;)
        script.replace(at, 1, scratch.path().string());
    // A watchdog: the script's own waits, then the longest `wait idle` the
    // generator writes and as long again; only a run that hangs gets there.
    const double limit = plan.waits + 600.0 * scale;
    const Exit exit = RunScript(ProgramName(plan.program), script, limit, {},
                                plan.on_stdin ? ScriptVia::kStandardInput : ScriptVia::kFile);

    std::string why;
    if (exit.status != 0 || exit.timed_out || !exit.err.empty())
        why = "the run did not end cleanly";
    else
        why = CheckDigests(plan, exit.out);

    {
        std::lock_guard lock(totals.mutex);
        ++totals.runs[int(plan.program)];
        totals.finished += plan.finishes;
        totals.closed_early += plan.closes_early;
        totals.commands += std::count(plan.script.begin(), plan.script.end(), '\n');
        totals.segments += std::count(exit.out.begin(), exit.out.end(), '\n');
        for (const auto& [kind, n] : plan.faults)
            totals.faults[kind] += n;
        totals.seconds.push_back(exit.seconds);
        totals.peak_kib = std::max(totals.peak_kib, exit.peak_kib);
    }
    if (why.empty())
        return {};
    const std::string kept = std::string(CURVES_RELIABILITY_DIR) + "/failed-" + std::to_string(seed) + ".script";
    std::ofstream(kept) << plan.script;
    return std::string(ProgramName(plan.program)) + " with seed " + std::to_string(seed) + ": " + why +
           "\nreplay: CURVES_SEED=" + std::to_string(seed) + " " +
           std::filesystem::read_symlink("/proc/self/exe").string() + "; script kept in " + kept + "\n" +
           Describe(exit);
}

// The whole number in the environment variable `name`, from `least` to
// `most`: `otherwise` when it is unset or empty, nullopt (and a failure of
// the test that says why) when it is anything else, so that a mistyped
// count never passes with no run at all.
std::optional<std::uint64_t> EnvNumber(const char* name, std::uint64_t otherwise, std::uint64_t least,
                                       std::uint64_t most)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return otherwise;
    const std::string_view word(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc() && end == word.data() + word.size() && word.front() != '+' && value >= least &&
        value <= most)
        return value;
    ADD_FAILURE() << name << " must be a whole number from " << least << " to " << most << ", not \"" << word << "\"";
    return std::nullopt;
}

TEST(RandomRuns, EndCleanlyAndDigestWhatTheyDrew)
{
    const bool replay = std::getenv("CURVES_SEED") != nullptr;
    // Seeds and counts as large as the seeds of a run can then still be
    // counted.
    constexpr std::uint64_t kMost = 1'000'000'000'000'000'000u;
    const std::optional<std::uint64_t> seed = EnvNumber("CURVES_SEED", std::random_device{}() % 1'000'000'000u, 0,
                                                        kMost);
    const std::optional<std::uint64_t> count = EnvNumber("CURVES_RUNS", replay ? 1 : 300, 1, kMost);
    if (!seed || !count)
        return;
    const std::uint64_t first = *seed, runs = *count;
    const int scale = TimeScale();
    std::printf("random runs: seeds %llu to %llu\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + runs - 1));

    Totals totals;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<std::uint64_t> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::uint64_t n; (n = next++) < runs;) {
                std::string why = CheckRun(first + n, scale, totals);
                if (!why.empty()) {
                    std::lock_guard lock(mutex);
                    failures.push_back(std::move(why));
                }
            }
        });
    for (std::thread& t : pool)
        t.join();

    std::sort(totals.seconds.begin(), totals.seconds.end());
    std::printf("random runs: %llu (sweep %d, dots %d, lines %d), %d finished a figure, %d closed early, "
                "%ld commands, %ld digest lines\n",
                static_cast<unsigned long long>(runs), totals.runs[0], totals.runs[1], totals.runs[2], totals.finished,
                totals.closed_early, totals.commands, totals.segments);
    if (!totals.seconds.empty())
        std::printf("random runs: median %.3f s, slowest %.3f s, largest peak %ld MiB\n",
                    totals.seconds[totals.seconds.size() / 2], totals.seconds.back(), totals.peak_kib / 1024);
    for (const auto& [kind, n] : totals.faults)
        std::printf("random runs: %s x%d\n", kind.c_str(), n);
    // Every failure's first line, then the first few in full.
    std::sort(failures.begin(), failures.end());
    for (const std::string& why : failures)
        std::printf("random runs: FAILED %s\n", why.substr(0, why.find('\n')).c_str());
    for (std::size_t k = 0; k < failures.size() && k < 5; ++k)
        ADD_FAILURE() << failures[k];
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs << " runs failed";
}

// A count or a seed that is not a whole number in range fails the runs at
// once and says why, instead of passing with no run at all.
TEST(RandomRuns, ABadCountOrSeedFails)
{
    struct Case {
        const char* variable;
        const char* value;
    };
    for (const Case& c :
         {Case{"CURVES_RUNS", "abc"}, Case{"CURVES_RUNS", "0"}, Case{"CURVES_RUNS", "-1"}, Case{"CURVES_RUNS", "+5"},
          Case{"CURVES_RUNS", "1e3"}, Case{"CURVES_RUNS", " 5"}, Case{"CURVES_RUNS", "99999999999999999999"},
          Case{"CURVES_SEED", "abc"}, Case{"CURVES_SEED", "12x"}, Case{"CURVES_SEED", "-1"},
          Case{"CURVES_SEED", "99999999999999999999"}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        Launch launch;
        launch.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=RandomRuns.EndCleanlyAndDigestWhatTheyDrew"};
        launch.env = {{c.variable, c.value}};
        launch.limit = kWatchdog * TimeScale();
        const Exit exit = RunChild(launch);
        EXPECT_EQ(exit.status, 1) << Describe(exit);
        EXPECT_NE(exit.out.find(std::string(c.variable) + " must be a whole number"), std::string::npos)
            << Describe(exit);
        EXPECT_EQ(exit.out.find("random runs: seeds"), std::string::npos) << "the runs began";
    }
}

// Found by the random runs: after resizes to fractional sizes the view's
// edges must still be the window's, so the next figure spans exactly the
// size asked for.
TEST(RandomRuns, FractionalResizesLeaveTheViewOnTheWindowEdges)
{
    const Exit exit = RunScript("curve-sweep",
                                "record\nresize 0.1 0.3\nresize 100.7 33.3\nresize 0.00301 2678\n"
                                "press 30 40\nwait idle 60\ndigest\n",
                                30.0 * TimeScale());
    ASSERT_EQ(exit.status, 0) << Describe(exit);
    std::string error;
    const auto digests = ParseDigests(exit.out, &error);
    ASSERT_TRUE(digests && digests->size() == 1) << error << exit.out;
    EXPECT_EQ(digests->back().back().calls, SweepDigest(30, 40, 0.00301f, 2678.0f));
}

}  // namespace
}  // namespace curves::reliability
