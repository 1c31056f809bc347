// GLib: each idle callback adds a new idle source and removes its own, so
// every step is one post, as in a self-posting looper.  The loop has a main
// context of its own: the default one is shared with Qt's dispatcher in this
// process and would make GLib poll Qt's sources too.
#include "Bench.h"
#include "Steps.h"

#include <glib.h>

namespace bench {

namespace {

struct Chain {
    Chain(GMainContext* c, GMainLoop* l) : context(c), loop(l) {}

    GMainContext* context;
    GMainLoop* loop;
    uint64_t remaining = 0;
    Figure figure;
    Buffer* buffer = nullptr;
};

void Post(Chain* chain, GSourceFunc callback)
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, callback, chain, nullptr);
    g_source_attach(source, chain->context);
    g_source_unref(source);
}

gboolean EmptyStep(gpointer data)
{
    auto* chain = static_cast<Chain*>(data);
    if (--chain->remaining > 0)
        Post(chain, EmptyStep);
    else
        g_main_loop_quit(chain->loop);
    return G_SOURCE_REMOVE;
}

gboolean DotsStepCallback(gpointer data)
{
    auto* chain = static_cast<Chain*>(data);
    DotsSliceStep(chain->figure, *chain->buffer);
    if (--chain->remaining > 0)
        Post(chain, DotsStepCallback);
    else
        g_main_loop_quit(chain->loop);
    return G_SOURCE_REMOVE;
}

struct Loop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    ~Loop()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

void EmptyChain(benchmark::State& state)
{
    const Pinned pinned;
    Loop loop;
    Chain chain(loop.context, loop.loop);
    for (auto _ : state) {
        chain.remaining = kChainLength;
        Post(&chain, EmptyStep);
        g_main_loop_run(loop.loop);
    }
    CountSteps(state, double(kChainLength));
}

void DotsChain(benchmark::State& state)
{
    const Pinned pinned;
    Loop loop;
    Buffer buffer;
    Chain chain(loop.context, loop.loop);
    chain.buffer = &buffer;
    chain.figure = OpaqueFigure();
    for (auto _ : state) {
        chain.remaining = kSliceSteps;
        Post(&chain, DotsStepCallback);
        g_main_loop_run(loop.loop);
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
    CountSteps(state, double(kSliceSteps));
}

}  // namespace

BENCHMARK(EmptyChain)->Name("glib/empty_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DotsChain)->Name("glib/dots_chain")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
