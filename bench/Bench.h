// What the benchmarks of this folder share with the driver that runs them
// and prints the table.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace bench {

// Messages per iteration of an empty chain, for the kit and every peer.
inline constexpr uint64_t kChainLength = 1u << 18;

// Every benchmark reports how many steps (or messages, or round trips) one
// iteration holds; the table divides the iteration's time by it.
inline void CountSteps(benchmark::State& state, double steps) { state.counters["steps"] = steps; }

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

// Ends the kit's loopers and windows that the benchmarks started.
void StopKitBenchmarks();

}  // namespace bench
