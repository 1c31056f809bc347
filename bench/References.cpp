// The bare arithmetic of a dots step and of a lines step, a slice of the
// figure per iteration.
#include "Bench.h"
#include "Steps.h"

namespace bench {

// Through volatile rather than benchmark::DoNotOptimize: GCC's handling of
// DoNotOptimize's "+m,r" operand can hand back a wrong floating-point value.
Figure OpaqueFigure()
{
    static volatile float inputs[6] = {30.0f, 40.0f, 75.0f, 75.0f, 150.0f, 150.0f};
    Figure f;
    f.kx = inputs[0];
    f.ky = inputs[1];
    f.ix = inputs[2];
    f.iy = inputs[3];
    f.w = inputs[4];
    f.h = inputs[5];
    return f;
}

namespace {

template <void (*Step)(Figure&, Buffer&)>
void Slices(benchmark::State& state)
{
    const Pinned pinned;
    Buffer buffer;
    benchmark::DoNotOptimize(buffer.pixels.data());
    Figure figure = OpaqueFigure();
    for (auto _ : state) {
        for (uint64_t n = 0; n < kSliceSteps; ++n)
            Step(figure, buffer);
        benchmark::ClobberMemory();
    }
    CountSteps(state, double(kSliceSteps));
}

void BareDots(benchmark::State& state) { Slices<DotsSliceStep>(state); }
void BareLines(benchmark::State& state) { Slices<LinesSliceStep>(state); }

}  // namespace

BENCHMARK(BareDots)->Name("ref/dots_step")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareLines)->Name("ref/lines_step")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
