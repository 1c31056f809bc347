// What the benchmarks of this folder share with the driver that runs them
// and prints the table.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace bench {

// Messages per iteration of an empty chain, for the kit and every peer.
inline constexpr uint64_t kChainLength = 1u << 18;

// Every benchmark reports how many steps (or messages, or round trips) one
// iteration holds; the table divides the iteration's time by it.
inline void CountSteps(benchmark::State& state, double steps) { state.counters["steps"] = steps; }

// The rates the pace is measured at, messages a second, and the name of
// each one's benchmark.
inline constexpr double kPaceRates[] = {1e3, 1e5, 1e6, 1e7};
inline std::string PaceName(double rate) { return "pace/dots_" + std::to_string(uint64_t(rate)); }

// The sides, in pixels, of the windows on which the SDL display's figure is
// set beside the headless display's at the same size, and the name of each
// one's benchmark.
inline constexpr int kPresentedSides[] = {4000, 16384};
inline std::string PresentedName(int side) { return "watched/dots_sdl_" + std::to_string(side); }

// The folder of scratch files (scripts, reports) of this run.
const std::string& ScratchDir();

// A one-shot signal from a looper's thread to the benchmark's thread.
class Done {
public:
    uint32_t Arm() const { return generation_.load(std::memory_order_acquire); }
    void Signal()
    {
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
    }
    void Wait(uint32_t armed) const
    {
        while (generation_.load(std::memory_order_acquire) == armed)
            generation_.wait(armed, std::memory_order_acquire);
    }

private:
    std::atomic<uint32_t> generation_{0};
};

// The single-threaded measurements (the bare steps, the chains, the
// programs' figures) run on one CPU: the same for a figure and for its
// reference, so that the host's other work on other CPUs stays out of their
// ratio.  It is CURVES_BENCH_CPU, or else the last CPU the driver may use.
// While a Pinned lives, the calling thread runs there, and so does every
// thread and process it starts meanwhile, for their whole lives.
class Pinned {
public:
    Pinned();
    ~Pinned();
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    cpu_set_t before_;
    bool pinned_ = false;
};
// The CPU, or -1 when none could be chosen.
int MeasuringCpu();

// Ends the kit's loopers and windows that the benchmarks started.
void StopKitBenchmarks();

}  // namespace bench
