// The benchmark driver: runs every benchmark of this folder with Google
// Benchmark, counts the programs' allocations, and prints one table of
// medians with the ratios measured in this same run.
//
//   curves-bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// Any other Google Benchmark flag works too (--benchmark_filter=kit/ ...);
// rows whose benchmark did not run say so.
#include "Allocations.h"
#include "Bench.h"
#include "Programs.h"
#include "Steps.h"

#include <Application.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace {

// Set once in main, before the first scratch file is written; ScratchDir() hands it to the other
// files of the driver, so nothing may ask for a scratch path earlier than that.
std::string scratch_dir;

// One benchmark's figures as the table needs them. The steps default to 1, so a benchmark that
// reports no step count shows its whole iteration time as ns/step, and NsPerStep() has no zero to
// divide by.
struct Result {
    double ns_per_iteration = 0;
    double steps = 1;
    std::map<std::string, double> counters;
    std::string error;

    double NsPerStep() const { return ns_per_iteration / steps; }
};

// Keeps the median of each benchmark, or its only run when there were no
// repetitions, and says on stderr how far the run has got.
class MedianReporter : public benchmark::BenchmarkReporter {
public:
    // Keeps the machine's CPU count and clock for the heading that PrintTable writes. Returning
    // true lets the library go on with the run; false would stop it before the first benchmark.
    bool ReportContext(const Context& context) override
    {
        cpus_ = context.cpu_info.num_cpus;
        mhz_ = context.cpu_info.cycles_per_second / 1e6;
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The function name leaves out suffixes such as "/real_time" that UseRealTime() adds
            // to the full name. Lookups like Find("asio/dots_chain") match only because of that.
            const std::string name = run.run_name.function_name;
            // A failed run leaves its message under the benchmark's name and no figures. The
            // message is not cleared by later runs, so one failed repetition is enough to make
            // Find() return null for that benchmark.
            if (run.error_occurred) {
                results_[name].error = run.error_message;
                std::fprintf(stderr, "bench: %s: %s\n", name.c_str(), run.error_message.c_str());
                continue;
            }
            // With several repetitions only the median aggregate is taken; the single runs, the
            // mean and the deviation are skipped. With one repetition the library makes no
            // aggregates, so the plain iteration run is the figure.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single)
                continue;
            Result& r = results_[name];
            // The adjusted time comes in the benchmark's own unit, so it is turned into
            // nanoseconds here. For 5 ms the multiplier is 1e3, and 5 * 1e9 / 1e3 gives 5,000,000
            // ns.
            r.ns_per_iteration = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [key, counter] : run.counters)
                r.counters[key] = counter.value;
            // The counter must be positive to replace the default of 1, because it becomes the
            // divisor of every ns/step figure. It is read after the counters have been copied,
            // from the same run as the time.
            if (auto it = r.counters.find("steps"); it != r.counters.end() && it->second > 0)
                r.steps = it->second;
            std::fprintf(stderr, "bench: %-18s %12.1f ns/step\n", name.c_str(), r.NsPerStep());
        }
    }

    // Null stands both for a benchmark that did not run and for one that failed, so callers test
    // one pointer and then ask ErrorOf() for the reason. The pointer stays good as long as the
    // reporter lives, since a map does not move its elements.
    const Result* Find(const std::string& name) const
    {
        auto it = results_.find(name);
        return it == results_.end() || !it->second.error.empty() ? nullptr : &it->second;
    }
    // Gives the text for the notes column when Find() returned null. For a benchmark that ran
    // without error the result is an empty string.
    std::string ErrorOf(const std::string& name) const
    {
        auto it = results_.find(name);
        return it == results_.end() ? "not run" : it->second.error;
    }
    int Cpus() const { return cpus_; }
    double Mhz() const { return mhz_; }

private:
    std::map<std::string, Result> results_;
    int cpus_ = 0;
    double mhz_ = 0;
};

// Takes a format with exactly one conversion for a double; a second one would read an argument
// that is not there. Text beyond 255 characters is cut off.
std::string Format(const char* format, double v)
{
    char text[256];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string Thousands(uint64_t v)
{
    std::string digits = std::to_string(v);
    // Works from the right end to the left, so a comma already inserted does not shift the places
    // still to come. For 10552838 the commas go in at 5 and then at 2: "10552,838", then
    // "10,552,838". Up to three digits the loop does not run.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// The mean length in pixels (along the major axis, both ends counted) of the
// lines of the benchmarked lines figure, from every 97th step.
double MeanLineLength()
{
    // Uses the default figure, so the mean belongs to the benchmarked lines only while that
    // benchmark draws with the same defaults.
    const Figure f;
    uint64_t lines = 0;
    double pixels = 0;
    curves::test::ForEachAnimationStep({}, [&](uint64_t n, float t) {
        // Lets through n = 1, 98, 195 and so on. Computing both end points for a sample rather
        // than for each step keeps this short, while the samples still spread over the whole
        // animation.
        if ((n - 1) % 97 != 0)
            return;
        const curves::Point a = curves::CurvePoint(t, f.kx, f.ky, f.w, f.h);
        const curves::Point b = curves::InnerCurvePoint(t, f.ix, f.iy, f.w, f.h);
        // A Bresenham line sets one pixel for each position along its longer axis. From (10, 10)
        // to (13, 20) the distances are 3 and 10, so the line has 10 + 1 = 11 pixels.
        pixels += double(std::max(std::llabs(PixelOf(a.x) - PixelOf(b.x)), std::llabs(PixelOf(a.y) - PixelOf(b.y))) +
                         1);
        ++lines;
    });
    return pixels / double(lines);
}

// A message loop the kit is compared with. The prefix is the part before the slash in its
// benchmarks' names, so it must match the names given to BENCHMARK in the peer's own file.
struct Peer {
    const char* prefix;
    const char* label;
    const char* package;  // what builds it; empty when it is always built
    bool built;
};

// A peer that was not built stays in the list with built set to false, so that the table can name
// the package it needs instead of dropping its rows.
constexpr Peer kPeers[] = {
    {"mutex", "std::mutex + condition_variable + deque", "", true},
#ifdef CURVES_BENCH_ASIO
    {"asio", "Asio io_context, asio::post from the handler", "libasio-dev", true},
#else
    {"asio", "Asio io_context, asio::post from the handler", "libasio-dev", false},
#endif
#ifdef CURVES_BENCH_GLIB
    {"glib", "GLib idle source re-added from its callback", "libglib2.0-dev", true},
#else
    {"glib", "GLib idle source re-added from its callback", "libglib2.0-dev", false},
#endif
#ifdef CURVES_BENCH_QT
    {"qt", "Qt 5 QCoreApplication::postEvent from event()", "qtbase5-dev", true},
#else
    {"qt", "Qt 5 QCoreApplication::postEvent from event()", "qtbase5-dev", false},
#endif
};

// The table is a list of rows (Rows() below), each a description: what it
// measures, which benchmark it shows, which one its ratio divides by, the
// target it is held to, and the function that makes its cells.  Adding a row
// is adding an entry there, with a function of its own only when its cells
// are not those of Plain().

// The benchmarks that more than one row names.
constexpr const char* kDotsStep = "ref/dots_step";
constexpr const char* kLinesStep = "ref/lines_step";
constexpr const char* kKitEmptyChain = "kit/empty_chain";
constexpr const char* kStartup = "figure/startup";
constexpr const char* kWatchedHeadless = "watched/dots_headless";

// What a row shows after its name.
struct Cells {
    std::string ns = "-";
    std::string ratio = "-";
    std::string notes;
};

struct Row;

// What the cells are made from: this run's medians, the programs'
// allocation counts, and the rows themselves, whose names a row may quote.
struct Facts {
    const MedianReporter& results;
    const std::vector<AllocationCount>& allocations;
    const std::vector<Row>& rows;

    const Result* Find(const std::string& name) const { return results.Find(name); }
    // The name of the row that shows benchmark `name`, for notes that
    // refer to it.
    std::string WhatShows(const std::string& name) const;
};

Cells Plain(const Row& row, const Facts& facts);

// One row of the table.  Every member has an initializer, so that an entry
// names only the members it sets (GCC's -Wextra warns of the others
// otherwise).
struct Row {
    std::string what{};
    // The benchmark the row shows; empty for a row that shows none.
    std::string result{};
    // The benchmark whose ns/step the ratio divides by: the row's own for a
    // reference, which then says 1.00; empty for a row without a ratio.
    std::string reference{};
    // The bound the row's verdict holds its figure to; 0 for no verdict.
    double target = 0;
    // The bound when the machine was busy while the row's benchmark ran
    // (Loaded()); 0: `target` then too.
    double loaded_target = 0;
    // The program whose allocations or peak memory the row tells.
    std::string program{};
    // The notes, or the part of them that the row's function adds to.
    std::string notes{};
    Cells (*make)(const Row&, const Facts&) = Plain;
};

std::string Facts::WhatShows(const std::string& name) const
{
    for (const Row& row : rows)
        if (row.result == name)
            return row.what;
    return name;
}

std::string NsCell(const Result* r) { return r ? Format("%.1f", r->NsPerStep()) : std::string("-"); }

std::string RatioCell(const Result* r, const Result* reference)
{
    return r && reference ? Format("%.2f", r->NsPerStep() / reference->NsPerStep()) : std::string("-");
}

std::string MessagesPerSecond(const Result& r) { return Format("%.1f M messages/s", 1e3 / r.NsPerStep()); }

// The window thread's time on the CPU per step, as the watched figures
// count it; 0 when they did not.
double CpuPerStep(const Result& r)
{
    const auto it = r.counters.find("cpu_ns_per_step");
    return it != r.counters.end() ? it->second : 0.0;
}

// The peak memory of the program's first counted run, as a clause of notes;
// nothing when it was not counted.
std::string PeakMemory(const std::vector<AllocationCount>& allocations, const std::string& program)
{
    for (const AllocationCount& a : allocations)
        if (a.program == program && a.error.empty())
            return Format("; peak resident memory (VmHWM) %.1f MiB", double(a.peak_kb) / 1024.0);
    return {};
}

// A row whose benchmark did not run says why (Google Benchmark's error, or
// "not run" when the filter left it out).
Cells Missing(const Row& row, const Facts& facts) { return {"-", "-", facts.results.ErrorOf(row.result)}; }

// Most rows: the benchmark's ns/step, its ratio to the reference, and the
// notes as the row writes them.
Cells Plain(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    return {NsCell(r), RatioCell(r, facts.Find(row.reference)), row.notes};
}

// A row that shows no benchmark, such as a peer that was not built: only
// its notes.
Cells NotesOnly(const Row& row, const Facts&) { return {"-", "-", row.notes}; }

// The ratio of every lines figure depends on how long the lines are, so the
// reference says it.
Cells BareLinesStep(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    if (facts.Find(row.result))
        cells.notes += Format("; mean line %.1f pixels", MeanLineLength());
    return cells;
}

// An empty chain measures messages and nothing else, so its notes start
// with how many a second.
Cells EmptyChain(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    if (const Result* r = facts.Find(row.result))
        cells.notes = MessagesPerSecond(*r) + "; " + row.notes;
    return cells;
}

// The kit's empty chain is the peers' reference, and must be faster than
// the fastest of them that ran.
Cells KitEmptyChain(const Row& row, const Facts& facts)
{
    Cells cells = EmptyChain(row, facts);
    const Result* kit = facts.Find(row.result);
    if (!kit)
        return cells;
    const Result* fastest = nullptr;
    const char* fastest_name = nullptr;
    for (const Peer& peer : kPeers) {
        const Result* r = facts.Find(std::string(peer.prefix) + "/empty_chain");
        if (r && (!fastest || r->NsPerStep() < fastest->NsPerStep())) {
            fastest = r;
            fastest_name = peer.prefix;
        }
    }
    if (!fastest)
        cells.notes += "; faster than every peer: no peer ran";
    else
        cells.notes += std::string("; faster than every peer (fastest: ") + fastest_name + " " +
                       Format("%.1f ns", fastest->NsPerStep()) +
                       "): " + Verdict(kit->NsPerStep() < fastest->NsPerStep());
    return cells;
}

// The stream has no reference; its notes tell the rate, and how often the
// full queue refused a post when the benchmark counted it.
Cells Stream(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    const Result* r = facts.Find(row.result);
    if (!r)
        return cells;
    cells.notes = row.notes + "; " + MessagesPerSecond(*r);
    if (const auto refused = r->counters.find("refused"); refused != r->counters.end())
        cells.notes += Format("; %.0f posts refused by the full queue and retried per iteration", refused->second);
    return cells;
}

// The reference of the kit's round trip.  Its ratio says 1.00 even when it
// did not run, unlike the other references, which then say -.
Cells RoundTripReference(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    if (facts.Find(row.result))
        cells.ratio = "1.00";
    return cells;
}

// The start-up of a program, which every figure below has taken off: only
// its time, in milliseconds per run.
Cells Startup(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    return {"-", "-", Format("%.1f ms per run; ", r->ns_per_iteration / 1e6) + row.notes};
}

// A program's whole figure, timed from outside: the run's wall time less the
// start-up, per step, against the bare step, and the program's peak memory.
Cells Figure(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const Result* startup = facts.Find(kStartup);
    const double per_step = (r->ns_per_iteration - (startup ? startup->ns_per_iteration : 0)) / r->steps;
    Cells cells{Format("%.1f", per_step), "-", row.notes};
    if (const Result* reference = facts.Find(row.reference)) {
        const double q = per_step / reference->NsPerStep();
        cells.ratio = Format("%.2f", q);
        cells.notes += "; ratio to the " + facts.WhatShows(row.reference);
        if (row.target > 0)
            cells.notes += Format("; target <= %.2f: ", row.target) + Verdict(q <= row.target);
    }
    cells.notes += PeakMemory(facts.allocations, row.program);
    return cells;
}

// A machine whose load average over the last minute is at least this was
// busy: the driver's own figure adds one to it.
constexpr double kBusyLoad = 2.0;

// The load average a pair of runs met (the median of its repetitions); -1
// when the benchmark did not say.
double LoadOf(const Result& r)
{
    const auto it = r.counters.find("load");
    return it != r.counters.end() ? it->second : -1;
}

bool Loaded(const Result& r) { return LoadOf(r) >= kBusyLoad; }

// A pair's figure against its reference, run one after the other in each
// repetition (bench/Marked.cpp): the figure's ns/step, the median of the
// pairs' ratios, the reference's ns/step and the load, and the verdict
// against the target for that load.
Cells Pair(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const double ratio = r->counters.at("ratio");
    Cells cells{NsCell(r), Format("%.2f", ratio), row.notes};
    cells.notes += Format(" %.1f ns/step", r->counters.at("reference_ns_per_step"));
    cells.notes += "; median of the pairs' ratios; load average " + Format("%.1f", LoadOf(*r));
    if (row.target > 0) {
        const bool loaded = row.loaded_target > 0 && Loaded(*r);
        const double target = loaded ? row.loaded_target : row.target;
        if (row.loaded_target > 0)
            cells.notes += std::string(loaded ? " (busy" : " (quiet") + Format("; quiet below %.0f)", kBusyLoad);
        cells.notes += Format("; target <= %.2f: ", target) + Verdict(ratio <= target);
    }
    return cells;
}

// The program against the plain loop, with the least a message per step
// could cost beside the loop: the kit's empty chain, a post and a take
// per message and nothing else.
Cells AgainstLoop(const Row& row, const Facts& facts)
{
    Cells cells = Pair(row, facts);
    const Result* r = facts.Find(row.result);
    const Result* empty = facts.Find(kKitEmptyChain);
    if (r && empty) {
        const double loop = r->counters.at("reference_ns_per_step");
        cells.notes += Format("; the loop plus the kit's empty chain (%.1f ns a message) would be ",
                              empty->NsPerStep()) +
                       Format("%.2f", (loop + empty->NsPerStep()) / loop);
    }
    return cells;
}

// The resize before the large figure, from the same runs: its seconds.
Cells Resize(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const double seconds = r->counters.at("resize_seconds");
    Cells cells{"-", "-", Format("%.3f s; ", seconds) + row.notes};
    cells.notes += Format("; load average %.1f", LoadOf(*r)) + Format("; target <= %.2f s", row.target) +
                   (Loaded(*r) ? " on a quiet machine, and this one was busy: " : ": ") +
                   Verdict(seconds <= row.target);
    return cells;
}

// Start-up to the first idle: its time, in milliseconds, against the target.
Cells FirstIdle(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const double ms = r->ns_per_iteration / 1e6;
    return {"-", "-",
            Format("%.2f ms per run; ", ms) + row.notes + Format("; target <= %g ms: ", row.target) +
                Verdict(ms <= row.target)};
}

// The headless display's watched figure, the SDL display's reference: its
// notes add the window thread's time on the CPU.
Cells WatchedHeadless(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    if (const Result* r = facts.Find(row.result))
        cells.notes = row.notes + "; window thread on the CPU " + Format("%.1f", CpuPerStep(*r)) +
                      " ns/step; reference for the SDL display";
    return cells;
}

// The SDL display must cost the user no more wall time and the window
// thread no more CPU time than the headless display does, within the target.
Cells WatchedSdl(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    const Result* sdl = facts.Find(row.result);
    const Result* headless = facts.Find(row.reference);
    if (!sdl || !headless)
        return cells;
    const double wall_ratio = sdl->NsPerStep() / headless->NsPerStep();
    const double cpu_ratio = CpuPerStep(*headless) > 0 ? CpuPerStep(*sdl) / CpuPerStep(*headless) : 0;
    cells.notes += "; window thread on the CPU " + Format("%.1f", CpuPerStep(*sdl)) + " ns/step, " +
                   Format("%.2f", cpu_ratio) + " x the headless one" +
                   Format("; target <= %.2f for both: ", row.target) +
                   Verdict(wall_ratio <= row.target && cpu_ratio <= row.target);
    return cells;
}

// Two watched figures run in pairs: the medians of the pairs' ratios of
// wall time and of the window thread's time on the CPU, both held to the
// target.  The counters PREFIX_ns_per_step and PREFIX_cpu_ns_per_step hold
// the times of the figure divided by, which `other` names; `more` goes
// before the medians.
Cells WatchedPair(const Row& row, const Facts& facts, const std::string& prefix, const std::string& other,
                  const std::string& more = "")
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const double wall = r->counters.at("ratio");
    const double cpu = r->counters.at("cpu_ratio");
    Cells cells{NsCell(r), Format("%.2f", wall), row.notes};
    cells.notes += Format(" %.1f ns/step", r->counters.at(prefix + "_ns_per_step")) + "; window thread on the CPU " +
                   Format("%.1f", CpuPerStep(*r)) + " ns/step, " + Format("%.2f", cpu) + " x " + other + " " +
                   Format("%.1f", r->counters.at(prefix + "_cpu_ns_per_step")) + more +
                   "; medians of the pairs' ratios; load average " + Format("%.1f", LoadOf(*r)) +
                   Format("; target <= %.2f for both: ", row.target) + Verdict(wall <= row.target && cpu <= row.target);
    return cells;
}

// The SDL display's figure on a large window against the headless one's at
// the same size.
Cells WatchedLarge(const Row& row, const Facts& facts)
{
    return WatchedPair(row, facts, "headless", "the headless one's");
}

// A figure with an animation against the same figure without one, run in
// pairs: the window thread's time on the CPU, the wall time, the peak
// memory and the file's size, medians over the pairs.
Cells Animated(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const auto& c = r->counters;
    const double cpu = c.at("cpu_ratio");
    Cells cells{NsCell(r), Format("%.2f", cpu), row.notes};
    cells.notes += Format(" %.1f ns/step", c.at("plain_cpu_ns_per_step")) +
                   Format("; wall time %.1f ns/step", c.at("wall_ns_per_step")) +
                   Format(", %.2f x the figure's without", c.at("wall_ratio")) +
                   Format(" (%.1f)", c.at("plain_wall_ns_per_step")) +
                   Format("; peak resident memory (VmHWM) %.1f MiB", c.at("peak_kb") / 1024) +
                   Format(", without %.1f MiB", c.at("plain_peak_kb") / 1024) +
                   Format("; the file %.0f KiB", c.at("file_bytes") / 1024) + "; medians of the pairs; load average " +
                   Format("%.1f", LoadOf(*r)) + Format("; target <= %.2f: ", row.target) + Verdict(cpu <= row.target);
    return cells;
}

// The SDL display's figure recorded by Ctrl+Shift+S against the same figure
// without, and the recording's size.
Cells Recorded(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    return WatchedPair(row, facts, "plain", "that of the figure without,",
                       r ? Format("; the recording %.0f KiB", r->counters.at("file_bytes") / 1024) : "");
}

// The browser's figure against the headless display's.
Cells Browser(const Row& row, const Facts& facts)
{
    Cells cells = Plain(row, facts);
    const Result* browser = facts.Find(row.result);
    const Result* headless = facts.Find(row.reference);
    if (browser && headless)
        cells.notes += Format("; target <= %g: ", row.target) +
                       Verdict(browser->NsPerStep() <= row.target * headless->NsPerStep());
    return cells;
}

// A pace delivers what it asks for within 2 %; its ratio is delivered /
// asked.  Where the row has a target, a paced second costs less than that
// share of a core.
Cells Pace(const Row& row, const Facts& facts)
{
    const Result* r = facts.Find(row.result);
    if (!r)
        return Missing(row, facts);
    const double delivered = r->counters.at("delivered_per_asked");
    const double cpu = r->counters.at("cpu_per_second");
    Cells cells{"-", Format("%.3f", delivered), row.notes};
    cells.notes += std::string("; target within 2 %: ") + Verdict(delivered >= 0.98 && delivered <= 1.02) + "; CPU " +
                   Format("%.2f %% of a core", 100 * cpu) + " per paced second";
    if (row.target > 0)
        cells.notes += Format("; target < %g %%: ", 100 * row.target) + Verdict(cpu < row.target);
    return cells;
}

// A program's allocations per step in its window's thread, which must be
// none.
Cells Allocations(const Row& row, const Facts& facts)
{
    const auto a = std::find_if(facts.allocations.begin(), facts.allocations.end(),
                                [&](const AllocationCount& count) { return count.program == row.program; });
    if (a == facts.allocations.end())
        return {"-", "-", "not counted"};
    if (!a->error.empty())
        return {"-", "-", a->error};
    const double per_step = double(a->allocations) / double(a->steps);
    return {Format(a->allocations == 0 ? "%.0f" : "%.2g", per_step), "-",
            std::to_string(a->allocations) + " in the window's thread over " + a->counted + " (" + Thousands(a->steps) +
                " steps, presses included); " + std::to_string(a->first_total) +
                " in that thread over the run before it, start-up included; target 0: " + Verdict(a->allocations == 0)};
}

// A peer's rows: its empty chain against the kit's, its dots chain against
// the bare step, and for the mutex the round trip that the kit's is
// divided by.  A peer that was not built says what would build it.
void AddPeerRows(std::vector<Row>& rows, const Peer& peer)
{
    const std::string prefix = peer.prefix;
    const std::string label = peer.label;
    if (!peer.built) {
        rows.push_back({.what = label + ": empty chain",
                        .notes = std::string("not built: ") + peer.package + " is not installed",
                        .make = NotesOnly});
        return;
    }
    rows.push_back({.what = label + ": empty chain",
                    .result = prefix + "/empty_chain",
                    .reference = kKitEmptyChain,
                    .notes = "ratio to the kit's empty chain",
                    .make = EmptyChain});
    rows.push_back({.what = label + ": dots chain",
                    .result = prefix + "/dots_chain",
                    .reference = kDotsStep,
                    .notes = "ratio to the bare dots step; slices of the figure"});
    if (prefix == "mutex")
        rows.push_back({.what = label + ": round trip between two threads",
                        .result = "mutex/round_trip",
                        .notes = "reference for the kit's round trip",
                        .make = RoundTripReference});
}

// Every row, in the order the table prints them.
std::vector<Row> Rows(const std::vector<AllocationCount>& allocations)
{
    std::vector<Row> rows = {
        {.what = "bare dots step",
         .result = kDotsStep,
         .reference = kDotsStep,
         .notes = "reference: NextParameter, CurvePoint, DotColor, one pixel into a 151 x 151 buffer; slices of the "
                  "figure"},
        {.what = "bare lines step",
         .result = kLinesStep,
         .reference = kLinesStep,
         .notes = "reference: NextParameter, CurvePoint, InnerCurvePoint, LineColor, textbook Bresenham with a bounds "
                  "test per pixel",
         .make = BareLinesStep},

        // The kit in this process.
        {.what = "kit: empty self-posted chain (BLooper)",
         .result = kKitEmptyChain,
         .reference = kKitEmptyChain,
         .notes = "reference for the empty chains",
         .make = KitEmptyChain},
        {.what = "kit: dots chain, one step per message (BWindow + BView, StrokeEllipse)",
         .result = "kit/dots_chain",
         .reference = kDotsStep,
         .notes = "ratio to the bare dots step; slices of the figure"},
        {.what = "kit: lines chain, one step per message (BWindow + BView, StrokeLine)",
         .result = "kit/lines_chain",
         .reference = kLinesStep,
         .notes = "ratio to the bare lines step; slices of the figure"},
        {.what = "kit: round trip between two loopers' threads",
         .result = "kit/round_trip",
         .reference = "mutex/round_trip",
         .notes = "ns per round trip: two cross-thread posts, two wake-ups; ratio to the mutex + condition_variable "
                  "round trip"},
        {.what = "kit: stream from another thread into a looper",
         .result = "kit/stream",
         .notes = "ns per message posted from another thread",
         .make = Stream},
    };

    // The peers, the same work in their own loops.
    for (const Peer& peer : kPeers)
        AddPeerRows(rows, peer);

    rows.insert(
        rows.end(),
        {
            // The real programs.
            {.what = "start-up to first idle (curve-dots)",
             .result = "startup/first_idle",
             .target = 2,
             .notes = "from the spawn until the script's info after its first wait idle comes out; the exit is not "
                      "timed",
             .make = FirstIdle},
            {.what = "start-up to exit without a press (curve-dots)",
             .result = kStartup,
             .notes = "taken off every figure below",
             .make = Startup},
            {.what = "curve-sweep: press to idle",
             .result = "figure/sweep",
             .reference = kDotsStep,
             .program = "curve-sweep",
             .notes = "100 presses at (37, 80), each waited for; (wall time - start-up) / (100 x 35,996)",
             .make = Figure},
            {.what = "curve-dots: whole figure",
             .result = "figure/dots",
             .reference = kDotsStep,
             .target = 1.10,
             .program = "curve-dots",
             .notes = "press 30 40, wait idle; (wall time - start-up) / 10,552,838",
             .make = Figure},
            {.what = "curve-lines: whole figure",
             .result = "figure/lines",
             .reference = kLinesStep,
             .target = 1.2,
             .program = "curve-lines",
             .notes = "press 30 40, release 75 75, wait idle; (wall time - start-up) / 10,552,838",
             .make = Figure},

            // Figures timed between the script's marks, each against a
            // reference run beside it.
            {.what = "curve-dots: whole figure against a plain loop (curves-dots-loop)",
             .result = "loop/dots",
             .target = 1.02,
             .notes = "the program from the idle before press 30 40 to the idle after it, between two info marks, "
                      "against a process that runs the bare dots step in one loop for the whole figure, timed "
                      "between its two marks; the loop",
             .make = AgainstLoop},
            {.what = "curve-dots: whole figure after resize 16000 16000",
             .result = "resized/dots",
             .target = 1.2,
             .loaded_target = 2,
             .notes = "the figure on a 16001 x 16001 canvas, between the info marks around it, against the figure "
                      "at 151 x 151 timed the same way; the figure at 151",
             .make = Pair},
            {.what = "curve-dots: resize 16000 16000 alone",
             .result = "resized/dots",
             .target = 0.3,
             .notes = "from the first idle to the idle after the resize, in the runs of the row above",
             .make = Resize},

            // The same figure on both displays, timed by watching the window's
            // thread from outside: the wall time the user waits from the press
            // until the window is idle again, and the window thread's time on
            // the CPU.
            {.what = "curve-dots: figure on the headless display, watched",
             .result = kWatchedHeadless,
             .reference = kWatchedHeadless,
             .notes = "press 30 40 from the script; wall time from the window thread's first work on the press to its "
                      "last, sampled every 200 us from /proc",
             .make = WatchedHeadless},
            {.what = "curve-dots: figure on the SDL display under Xvfb, watched",
             .result = "watched/dots_sdl",
             .reference = kWatchedHeadless,
             .target = 1.05,
             .notes = "a real click at (30, 40) through xdotool; timed like the row above",
             .make = WatchedSdl},

            // Large windows, each against the headless display at the same
            // size.
            {.what = "curve-dots: figure on the SDL display at 4000 x 4000 under Xvfb, watched",
             .result = PresentedName(4000),
             .target = 1.1,
             .notes = "the window resized by xdotool windowsize --sync and settled, then a real click at (30, 40); "
                      "watched like the rows above, against the headless display after resize 3999 3999, watched "
                      "from its idle after the resize: the headless figure",
             .make = WatchedLarge},
            {.what = "curve-dots: figure on the SDL display at 16384 x 16384 under Xvfb, watched",
             .result = PresentedName(16384),
             .target = 1.1,
             .notes = "as the row above, at 16384 (headless: resize 16383 16383): the headless figure",
             .make = WatchedLarge},

            {.what = "curve-dots: figure on the SDL display under Xvfb, recorded with Ctrl+Shift+S",
             .result = "watched/dots_sdl_recording",
             .target = 1.10,
             .notes = "Ctrl+Shift+S, then a real click at (30, 40), a frame per refresh presented, encoded beside "
                      "the display's thread; watched like the rows above, in pairs with the same figure without "
                      "the recording: the figure without",
             .make = Recorded},

            // The growth kept as an animation, against the same figure
            // without one.
            {.what = "curve-dots: whole figure with an animation of 250 frames",
             .result = "animated/dots",
             .target = 1.10,
             .notes = "animate FILE 42500 before press 30 40, wait idle, animate end (frames of 151 x 151, encoded "
                      "on a thread beside the window's), against the same figure without it, in pairs, unpinned; "
                      "the window thread's time on the CPU per step from the idle before the press to the idle "
                      "after the figure, and its ratio to the figure's without",
             .make = Animated},

            // The web build's figure, against the same reference.
            {.what = "curve-dots: figure in a browser (headless Chromium), press to idle()",
             .result = "browser/dots",
             .reference = kWatchedHeadless,
             .target = 1.5,
             .notes = "the web build in headless Chromium: a press at (30, 40) on the page, timed in the page until "
                      "window.curves.idle() resolves",
             .make = Browser},
        });

    // The pace: what a rate delivers against what it asks for, and what a
    // paced second costs; at the lowest rates it must cost almost nothing.
    for (const double rate : kPaceRates)
        rows.push_back({.what = "curve-dots paced at " + Thousands(uint64_t(rate)) + " messages a second",
                        .result = PaceName(rate),
                        .target = rate <= 1000 ? 0.01 : 0,
                        .notes = "delivered / asked between two digests of one run on the headless display",
                        .make = Pace});

    for (const AllocationCount& a : allocations)
        rows.push_back({.what = "allocations per step: " + a.program, .program = a.program, .make = Allocations});
    return rows;
}

void PrintTable(const MedianReporter& results, const std::vector<AllocationCount>& allocations)
{
    const std::vector<Row> rows = Rows(allocations);
    const Facts facts{results, allocations, rows};
    // Every row is made before anything is printed, so that the table comes
    // out in one piece.
    std::vector<Cells> cells;
    cells.reserve(rows.size());
    for (const Row& row : rows)
        cells.push_back(row.make(row, facts));

    std::printf("curves benchmarks: medians of the repetitions, ratios from this same run; %d CPUs at %.0f MHz\n\n",
                results.Cpus(), results.Mhz());
    std::printf("| what | ns/step (median) | ratio to reference | notes |\n");
    std::printf("|---|---:|---:|---|\n");
    for (size_t n = 0; n < rows.size(); ++n)
        std::printf("| %s | %s | %s | %s |\n", rows[n].what.c_str(), cells[n].ns.c_str(), cells[n].ratio.c_str(),
                    cells[n].notes.c_str());
}

}  // namespace

const std::string& ScratchDir() { return scratch_dir; }

}  // namespace bench

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so whatever is left is unknown and ends the
    // program before anything is created.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/curves-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("curves-bench: cannot make a scratch folder");
        return 1;
    }
    bench::scratch_dir = folder;

    // The in-process windows run on the headless display, whose script only
    // waits (a day, the longest wait it takes) until the kit shuts down.
    setenv("CURVES_DISPLAY", "headless", 1);
    // The scratch folder has to be known by now, as the script is written into it. setenv copies
    // the value, so the temporary string may go away afterwards.
    setenv("CURVES_SCRIPT", bench::WriteScratch("idle.script", "wait 86400000\n").c_str(), 1);
    {
        // Its destructor ends every window and joins the kit's threads.
        BApplication application("application/x-vnd.curves-bench");
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        bench::StopKitBenchmarks();

        std::fprintf(stderr, "bench: counting allocations\n");
        // The braces evaluate their elements from left to right, so the programs are counted one
        // after another and the rows keep this order.
        std::vector<bench::AllocationCount> allocations = {bench::CountSweepAllocations(),
                                                           bench::CountDotsAllocations(),
                                                           bench::CountLinesAllocations()};
        bench::PrintTable(reporter, allocations);
        // Pushes the table out before the application object is taken down at the end of this
        // block.
        std::fflush(stdout);
    }
    benchmark::Shutdown();
    // Comes after the block, so the script and other scratch files exist for as long as the
    // application object does.
    std::filesystem::remove_all(folder);
    return 0;
}
