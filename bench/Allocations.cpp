#include "Allocations.h"

#include "Programs.h"
#include "Steps.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// A run of one sweep uses less CPU time in the window's thread than start-up
// does in the main thread, so the sweeps come in batches.
constexpr int kSweepBatch = 10;

// The allocations of the thread that used the most CPU time, which is the
// window's: every step runs there.
bool BusyThread(const std::string& program, const std::string& name, const std::string& script, uint64_t* allocations,
                long* peak_kb, std::string* error)
{
    const std::string report = ScratchFile(name + ".allocs");
    const Exit run = RunProgram(program, WriteScratch(name + ".script", script),
                                {{"LD_PRELOAD", AllocationCounterPath()}, {"CURVES_ALLOC_REPORT", report}});
    if (std::string failed = Failure(program, run); !failed.empty()) {
        *error = failed;
        return false;
    }
    std::ifstream in(report);
    std::string word;
    // The peak line has to be consumed first, so that the loop below starts on a pair of numbers.
    if (!(in >> word >> *peak_kb) || word != "peak") {
        *error = "the allocation counter wrote no report (was it preloaded?)";
        return false;
    }
    uint64_t count, cpu, busiest = 0;
    bool any = false;
    while (in >> count >> cpu) {
        // The flag lets the first thread in even at zero CPU time. Lines "120 5000" and "900
        // 80000" yield 900; on a tie the earlier line stays.
        if (!any || cpu > busiest) {
            busiest = cpu;
            *allocations = count;
            any = true;
        }
    }
    if (!any)
        *error = "the allocation counter counted no thread";
    return any;
}

// Which thread makes a first-use allocation can depend on timing: once in
// five runs, curve-lines with one figure counted 3 in the window's thread
// instead of 5, probably a release that came in the same batch as its press
// and so grew the queue's buffers less.  So each run is made a few times,
// the run with one figure counted at its most and the run with two at its
// least: an allocation per step would still add millions, and the first
// uses cancel out.
constexpr int kRuns = 3;

AllocationCount Count(const std::string& program, const std::string& counted, const std::string& once,
                      const std::string& twice, uint64_t steps)
{
    AllocationCount result;
    result.program = program;
    result.counted = counted;
    result.steps = steps;
    uint64_t most_once = 0, least_twice = UINT64_MAX;
    for (int run = 0; run < kRuns; ++run) {
        uint64_t one = 0, two = 0;
        long peak_twice = 0;
        if (!BusyThread(program, program + "-once", once, &one, &result.peak_kb, &result.error) ||
            !BusyThread(program, program + "-twice", twice, &two, &peak_twice, &result.error))
            return result;
        most_once = std::max(most_once, one);
        least_twice = std::min(least_twice, two);
    }
    result.first_total = most_once;
    result.allocations = int64_t(least_twice) - int64_t(most_once);
    return result;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int n = 0; n < times; ++n)
        out += text;
    return out;
}

}  // namespace

AllocationCount CountDotsAllocations()
{
    const std::string figure = "press 30 40\nwait idle 600\n";
    return Count("curve-dots", "a second figure", figure + "close\n", Repeat(figure, 2) + "close\n", kFigureSteps);
}

AllocationCount CountLinesAllocations()
{
    const std::string figure = "press 30 40\nrelease 75 75\nwait idle 600\n";
    return Count("curve-lines", "a second figure", figure + "close\n", Repeat(figure, 2) + "close\n", kFigureSteps);
}

AllocationCount CountSweepAllocations()
{
    const std::string sweep = "press 37 80\nwait idle 600\n";
    // Ten sweeps against twenty leave ten in the difference, hence the steps of one batch.
    return Count("curve-sweep", "ten more sweeps", Repeat(sweep, kSweepBatch) + "close\n",
                 Repeat(sweep, 2 * kSweepBatch) + "close\n", uint64_t(kSweepBatch) * kSweepSteps);
}

}  // namespace bench
