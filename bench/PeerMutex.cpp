// The textbook event loop: a std::deque under a mutex, a condition variable
// to sleep on.  The loop runs in the benchmark's thread and each handler
// posts the next message, as a self-posting looper does.
#include "Bench.h"
#include "Steps.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace bench {

namespace {

class MutexQueue {
public:
    void Post(uint32_t what)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(what);
        }
        wake_.notify_one();
    }

    // Handles messages until `handle` returns false.
    template <class Handle>
    void Run(Handle handle)
    {
        for (;;) {
            uint32_t what;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                what = queue_.front();
                queue_.pop_front();
            }
            if (!handle(what))
                return;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<uint32_t> queue_;
};

constexpr uint32_t kStep = 1;

void EmptyChain(benchmark::State& state)
{
    const Pinned pinned;
    MutexQueue queue;
    for (auto _ : state) {
        uint64_t remaining = kChainLength;
        queue.Post(kStep);
        queue.Run([&](uint32_t) {
            if (--remaining == 0)
                return false;
            queue.Post(kStep);
            return true;
        });
    }
    CountSteps(state, double(kChainLength));
}

void DotsChain(benchmark::State& state)
{
    const Pinned pinned;
    MutexQueue queue;
    Buffer buffer;
    Figure figure = OpaqueFigure();
    for (auto _ : state) {
        uint64_t remaining = kSliceSteps;
        queue.Post(kStep);
        queue.Run([&](uint32_t) {
            DotsSliceStep(figure, buffer);
            if (--remaining == 0)
                return false;
            queue.Post(kStep);
            return true;
        });
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
    CountSteps(state, double(kSliceSteps));
}

// Two threads, each with its queue, answer each other's message: the
// yardstick of a round trip between two loopers.
void RoundTrip(benchmark::State& state)
{
    constexpr uint64_t kTrips = 20'000;
    constexpr uint32_t kStop = 2;
    MutexQueue mine, theirs;
    std::thread peer([&] {
        theirs.Run([&](uint32_t what) {
            if (what == kStop)
                return false;
            mine.Post(kStep);
            return true;
        });
    });
    for (auto _ : state) {
        uint64_t remaining = kTrips;
        theirs.Post(kStep);
        mine.Run([&](uint32_t) {
            if (--remaining == 0)
                return false;
            theirs.Post(kStep);
            return true;
        });
    }
    theirs.Post(kStop);
    peer.join();
    CountSteps(state, double(kTrips));
}

}  // namespace

BENCHMARK(RoundTrip)->Name("mutex/round_trip")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyChain)->Name("mutex/empty_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DotsChain)->Name("mutex/dots_chain")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
