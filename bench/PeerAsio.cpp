// Standalone Asio: each handler posts the next one to the io_context, whose
// run() works in the benchmark's thread until no handler is left.
#include "Bench.h"
#include "Steps.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace bench {

namespace {

// Asio copies handlers, so the count lives outside and each copy reaches it through a pointer. It
// must start at 1 or more, since the decrement comes before the test.
struct EmptyHandler {
    asio::io_context* context;
    uint64_t* remaining;
    void operator()() const
    {
        // asio::post queues the copy instead of calling it here, so a long chain does not deepen
        // the stack.
        if (--*remaining > 0)
            asio::post(*context, *this);
    }
};

struct DotsHandler {
    asio::io_context* context;
    Figure* figure;
    Buffer* buffer;
    uint64_t* remaining;
    void operator()() const
    {
        DotsSliceStep(*figure, *buffer);
        if (--*remaining > 0)
            asio::post(*context, *this);
    }
};

void EmptyChain(benchmark::State& state)
{
    const Pinned pinned;
    asio::io_context context;
    for (auto _ : state) {
        // May live on the stack because run() returns only after the last handler.
        uint64_t remaining = kChainLength;
        asio::post(context, EmptyHandler{&context, &remaining});
        context.run();
        // run() leaves the context stopped when it runs out of work; without this the next run()
        // would return at once.
        context.restart();
    }
    CountSteps(state, double(kChainLength));
}

void DotsChain(benchmark::State& state)
{
    const Pinned pinned;
    asio::io_context context;
    Buffer buffer;
    // Declared outside the loop, so each slice carries on with the figure and buffer the previous
    // one left.
    Figure figure = OpaqueFigure();
    for (auto _ : state) {
        uint64_t remaining = kSliceSteps;
        asio::post(context, DotsHandler{&context, &figure, &buffer, &remaining});
        context.run();
        context.restart();
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
    CountSteps(state, double(kSliceSteps));
}

}  // namespace

BENCHMARK(EmptyChain)->Name("asio/empty_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DotsChain)->Name("asio/dots_chain")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
