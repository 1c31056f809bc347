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

std::string scratch_dir;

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
    bool ReportContext(const Context& context) override
    {
        cpus_ = context.cpu_info.num_cpus;
        mhz_ = context.cpu_info.cycles_per_second / 1e6;
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                results_[name].error = run.error_message;
                std::fprintf(stderr, "bench: %s: %s\n", name.c_str(), run.error_message.c_str());
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single)
                continue;
            Result& r = results_[name];
            r.ns_per_iteration = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [key, counter] : run.counters)
                r.counters[key] = counter.value;
            if (auto it = r.counters.find("steps"); it != r.counters.end() && it->second > 0)
                r.steps = it->second;
            std::fprintf(stderr, "bench: %-18s %12.1f ns/step\n", name.c_str(), r.NsPerStep());
        }
    }

    const Result* Find(const std::string& name) const
    {
        auto it = results_.find(name);
        return it == results_.end() || !it->second.error.empty() ? nullptr : &it->second;
    }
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

std::string Format(const char* format, double v)
{
    char text[256];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string Thousands(uint64_t v)
{
    std::string digits = std::to_string(v);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

class Table {
public:
    void Row(const std::string& what, const std::string& ns, const std::string& ratio, const std::string& notes)
    {
        rows_.push_back({what, ns, ratio, notes});
    }
    void Print() const
    {
        std::printf("| what | ns/step (median) | ratio to reference | notes |\n");
        std::printf("|---|---:|---:|---|\n");
        for (const auto& r : rows_)
            std::printf("| %s | %s | %s | %s |\n", r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str());
    }

private:
    std::vector<std::array<std::string, 4>> rows_;
};

// The mean length in pixels (along the major axis, both ends counted) of the
// lines of the benchmarked lines figure, from every 97th step.
double MeanLineLength()
{
    const Figure f;
    uint64_t lines = 0;
    double pixels = 0;
    curves::test::ForEachAnimationStep({}, [&](uint64_t n, float t) {
        if ((n - 1) % 97 != 0)
            return;
        const curves::Point a = curves::CurvePoint(t, f.kx, f.ky, f.w, f.h);
        const curves::Point b = curves::InnerCurvePoint(t, f.ix, f.iy, f.w, f.h);
        pixels += double(std::max(std::llabs(PixelOf(a.x) - PixelOf(b.x)), std::llabs(PixelOf(a.y) - PixelOf(b.y))) +
                         1);
        ++lines;
    });
    return pixels / double(lines);
}

struct Peer {
    const char* prefix;
    const char* label;
    const char* package;  // what builds it; empty when it is always built
    bool built;
};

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

void PrintTable(const MedianReporter& results, const std::vector<AllocationCount>& allocations)
{
    Table table;
    const Result* dots = results.Find("ref/dots_step");
    const Result* lines = results.Find("ref/lines_step");
    auto ns = [](const Result* r) { return r ? Format("%.1f", r->NsPerStep()) : std::string("-"); };
    auto ratio = [](const Result* r, const Result* ref) {
        return r && ref ? Format("%.2f", r->NsPerStep() / ref->NsPerStep()) : std::string("-");
    };
    auto missing = [&](const std::string& name) { return results.ErrorOf(name); };

    table.Row(
        "bare dots step", ns(dots), dots ? "1.00" : "-",
        dots ? "reference: NextParameter, CurvePoint, DotColor, one pixel into a 151 x 151 buffer; slices of the figure"
             : missing("ref/dots_step"));
    table.Row("bare lines step", ns(lines), lines ? "1.00" : "-",
              lines ? "reference: NextParameter, CurvePoint, InnerCurvePoint, LineColor, textbook Bresenham with a "
                      "bounds test per pixel; mean line " +
                          Format("%.1f", MeanLineLength()) + " pixels"
                    : missing("ref/lines_step"));

    // The kit in this process.
    const Result* kit_empty = results.Find("kit/empty_chain");
    double fastest_peer = 0;
    std::string fastest_peer_name;
    for (const Peer& peer : kPeers) {
        const Result* r = results.Find(std::string(peer.prefix) + "/empty_chain");
        if (r && (fastest_peer_name.empty() || r->NsPerStep() < fastest_peer)) {
            fastest_peer = r->NsPerStep();
            fastest_peer_name = peer.prefix;
        }
    }
    if (kit_empty) {
        std::string notes = Format("%.1f M messages/s; reference for the empty chains", 1e3 / kit_empty->NsPerStep());
        if (fastest_peer_name.empty())
            notes += "; faster than every peer: no peer ran";
        else
            notes += std::string("; faster than every peer (fastest: ") + fastest_peer_name + " " +
                     Format("%.1f ns", fastest_peer) + "): " + Verdict(kit_empty->NsPerStep() < fastest_peer);
        table.Row("kit: empty self-posted chain (BLooper)", ns(kit_empty), "1.00", notes);
    } else {
        table.Row("kit: empty self-posted chain (BLooper)", "-", "-", missing("kit/empty_chain"));
    }
    const Result* kit_dots = results.Find("kit/dots_chain");
    table.Row("kit: dots chain, one step per message (BWindow + BView, StrokeEllipse)", ns(kit_dots),
              ratio(kit_dots, dots),
              kit_dots ? "ratio to the bare dots step; slices of the figure" : missing("kit/dots_chain"));
    const Result* kit_lines = results.Find("kit/lines_chain");
    table.Row("kit: lines chain, one step per message (BWindow + BView, StrokeLine)", ns(kit_lines),
              ratio(kit_lines, lines),
              kit_lines ? "ratio to the bare lines step; slices of the figure" : missing("kit/lines_chain"));
    const Result* trip = results.Find("kit/round_trip");
    const Result* mutex_trip = results.Find("mutex/round_trip");
    table.Row("kit: round trip between two loopers' threads", ns(trip), ratio(trip, mutex_trip),
              trip ? "ns per round trip: two cross-thread posts, two wake-ups; ratio to the mutex + "
                     "condition_variable round trip"
                   : missing("kit/round_trip"));
    const Result* stream = results.Find("kit/stream");
    std::string stream_notes = missing("kit/stream");
    if (stream) {
        const auto refused = stream->counters.find("refused");
        stream_notes = Format("ns per message posted from another thread; %.1f M messages/s",
                              1e3 / stream->NsPerStep());
        if (refused != stream->counters.end())
            stream_notes += Format("; %.0f posts refused by the full queue and retried per iteration", refused->second);
    }
    table.Row("kit: stream from another thread into a looper", ns(stream), "-", stream_notes);

    // The peers, the same work in their own loops.
    for (const Peer& peer : kPeers) {
        const std::string empty_name = std::string(peer.prefix) + "/empty_chain";
        const std::string dots_name = std::string(peer.prefix) + "/dots_chain";
        if (!peer.built) {
            table.Row(std::string(peer.label) + ": empty chain", "-", "-",
                      std::string("not built: ") + peer.package + " is not installed");
            continue;
        }
        const Result* empty = results.Find(empty_name);
        const Result* peer_dots = results.Find(dots_name);
        table.Row(std::string(peer.label) + ": empty chain", ns(empty), ratio(empty, kit_empty),
                  empty ? Format("%.1f M messages/s; ratio to the kit's empty chain", 1e3 / empty->NsPerStep())
                        : missing(empty_name));
        table.Row(std::string(peer.label) + ": dots chain", ns(peer_dots), ratio(peer_dots, dots),
                  peer_dots ? "ratio to the bare dots step; slices of the figure" : missing(dots_name));
        if (std::string(peer.prefix) == "mutex")
            table.Row(std::string(peer.label) + ": round trip between two threads", ns(mutex_trip), "1.00",
                      mutex_trip ? "reference for the kit's round trip" : missing("mutex/round_trip"));
    }

    // The real programs.
    const Result* startup = results.Find("figure/startup");
    const double startup_ns = startup ? startup->ns_per_iteration : 0;
    table.Row("start-up to exit without a press (curve-dots)", "-", "-",
              startup ? Format("%.1f ms per run; taken off every figure below", startup_ns / 1e6)
                      : missing("figure/startup"));
    auto peak_of = [&](const std::string& program) {
        for (const AllocationCount& a : allocations)
            if (a.program == program && a.error.empty())
                return Format("; peak resident memory (VmHWM) %.1f MiB", double(a.peak_kb) / 1024.0);
        return std::string();
    };
    auto figure = [&](const char* name, const char* program, const char* what, const Result* ref, const char* ref_name,
                      double target, const std::string& extra) {
        const Result* r = results.Find(name);
        if (!r) {
            table.Row(what, "-", "-", missing(name));
            return;
        }
        const double per_step = (r->ns_per_iteration - startup_ns) / r->steps;
        std::string notes = extra;
        std::string ratio_text = "-";
        if (ref) {
            const double q = per_step / ref->NsPerStep();
            ratio_text = Format("%.2f", q);
            notes += std::string("; ratio to the bare ") + ref_name + " step";
            if (target > 0)
                notes += Format("; target <= %.2f: ", target) + Verdict(q <= target);
        }
        notes += peak_of(program);
        table.Row(what, Format("%.1f", per_step), ratio_text, notes);
    };
    figure("figure/sweep", "curve-sweep", "curve-sweep: press to idle", dots, "dots", 0,
           "100 presses at (37, 80), each waited for; (wall time - start-up) / (100 x 35,996)");
    figure("figure/dots", "curve-dots", "curve-dots: whole figure", dots, "dots", 1.35,
           "press 30 40, wait idle; (wall time - start-up) / 10,552,838");
    figure("figure/lines", "curve-lines", "curve-lines: whole figure", lines, "lines", 1.2,
           "press 30 40, release 75 75, wait idle; (wall time - start-up) / 10,552,838");

    // The same figure on both displays, timed by watching the window's
    // thread from outside: the wall time the user waits from the press until
    // the window is idle again, and the window thread's time on the CPU.
    const Result* watched_headless = results.Find("watched/dots_headless");
    const Result* watched_sdl = results.Find("watched/dots_sdl");
    auto cpu = [](const Result* r) {
        auto it = r ? r->counters.find("cpu_ns_per_step") : decltype(r->counters.end()){};
        return r && it != r->counters.end() ? it->second : 0.0;
    };
    table.Row("curve-dots: figure on the headless display, watched", ns(watched_headless),
              watched_headless ? "1.00" : "-",
              watched_headless ? "press 30 40 from the script; wall time from the window thread's first work on the "
                                 "press to its last, sampled every 200 us from /proc; window thread on the CPU " +
                                     Format("%.1f", cpu(watched_headless)) + " ns/step; reference for the SDL display"
                               : missing("watched/dots_headless"));
    std::string sdl_notes = missing("watched/dots_sdl");
    if (watched_sdl) {
        sdl_notes = "a real click at (30, 40) through xdotool; timed like the row above";
        if (watched_headless) {
            const double wall_ratio = watched_sdl->NsPerStep() / watched_headless->NsPerStep();
            const double cpu_ratio = cpu(watched_headless) > 0 ? cpu(watched_sdl) / cpu(watched_headless) : 0;
            sdl_notes += "; window thread on the CPU " + Format("%.1f", cpu(watched_sdl)) + " ns/step, " +
                         Format("%.2f", cpu_ratio) + " x the headless one; target <= 1.05 for both: " +
                         std::string(Verdict(wall_ratio <= 1.05 && cpu_ratio <= 1.05));
        }
    }
    table.Row("curve-dots: figure on the SDL display under Xvfb, watched", ns(watched_sdl),
              ratio(watched_sdl, watched_headless), sdl_notes);

    // The web build's figure, against the same reference.
    const Result* browser = results.Find("browser/dots");
    std::string browser_notes = missing("browser/dots");
    if (browser) {
        browser_notes = "the web build in headless Chromium: a press at (30, 40) on the page, timed in the page "
                        "until window.curves.idle() resolves";
        if (watched_headless)
            browser_notes += "; target <= 2.5: " +
                             std::string(Verdict(browser->NsPerStep() <= 2.5 * watched_headless->NsPerStep()));
    }
    table.Row("curve-dots: figure in a browser (headless Chromium), press to idle()", ns(browser),
              ratio(browser, watched_headless), browser_notes);

    // The pace: what a rate delivers against what it asks for, and what a
    // paced second costs.
    for (const double rate : kPaceRates) {
        const std::string name = PaceName(rate);
        const std::string what = "curve-dots paced at " + Thousands(uint64_t(rate)) + " messages a second";
        const Result* r = results.Find(name);
        if (!r) {
            table.Row(what, "-", "-", missing(name));
            continue;
        }
        const double delivered = r->counters.at("delivered_per_asked");
        const double cpu = r->counters.at("cpu_per_second");
        std::string notes = "delivered / asked between two digests of one run on the headless display; "
                            "target within 2 %: " +
                            std::string(Verdict(delivered >= 0.98 && delivered <= 1.02)) + "; CPU " +
                            Format("%.2f %% of a core", 100 * cpu) + " per paced second";
        if (rate <= 1000)
            notes += "; target < 1 %: " + std::string(Verdict(cpu < 0.01));
        table.Row(what, "-", Format("%.3f", delivered), notes);
    }

    for (const AllocationCount& a : allocations) {
        const std::string what = "allocations per step: " + a.program;
        if (!a.error.empty()) {
            table.Row(what, "-", "-", a.error);
            continue;
        }
        const double per_step = double(a.allocations) / double(a.steps);
        table.Row(what, Format(a.allocations == 0 ? "%.0f" : "%.2g", per_step), "-",
                  std::to_string(a.allocations) + " in the window's thread over " + a.counted + " (" +
                      Thousands(a.steps) + " steps, presses included); " + std::to_string(a.first_total) +
                      " in that thread over the run before it, start-up included; target 0: " +
                      Verdict(a.allocations == 0));
    }

    std::printf("curves benchmarks: medians of the repetitions, ratios from this same run; %d CPUs at %.0f MHz\n\n",
                results.Cpus(), results.Mhz());
    table.Print();
}

}  // namespace

const std::string& ScratchDir() { return scratch_dir; }

}  // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    char folder[] = "/tmp/curves-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("curves-bench: cannot make a scratch folder");
        return 1;
    }
    bench::scratch_dir = folder;

    // The in-process windows run on the headless display, whose script only
    // waits (a day, the longest wait it takes) until the kit shuts down.
    setenv("CURVES_DISPLAY", "headless", 1);
    setenv("CURVES_SCRIPT", bench::WriteScratch("idle.script", "wait 86400000\n").c_str(), 1);
    {
        // Its destructor ends every window and joins the kit's threads.
        BApplication application("application/x-vnd.curves-bench");
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        bench::StopKitBenchmarks();

        std::fprintf(stderr, "bench: counting allocations\n");
        std::vector<bench::AllocationCount> allocations = {bench::CountSweepAllocations(),
                                                           bench::CountDotsAllocations(),
                                                           bench::CountLinesAllocations()};
        bench::PrintTable(reporter, allocations);
        std::fflush(stdout);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
