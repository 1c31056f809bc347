// The kit's message loops: an empty self-posted chain, chains that do one
// dots or lines step per message through a real window and view, and
// messages between threads.
//
// The loopers and windows live for the whole run, so a benchmark's
// iterations measure messages, not thread starts.  The headless display
// plays a script that only waits (the driver sets it up); nothing here
// depends on it but the window's existence.
#include "Bench.h"
#include "Steps.h"

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <sched.h>

#include <mutex>
#include <vector>

namespace bench {

namespace {

constexpr uint32 kStep = 'STEP';
constexpr uint64_t kRoundTrips = 20'000;
constexpr uint64_t kStreamLength = 1u << 20;

std::mutex started_mutex;
std::vector<BLooper*> started;

template <class T>
T* Start(T* looper)
{
    looper->Run();
    std::lock_guard lock(started_mutex);
    started.push_back(looper);
    return looper;
}

// Posts itself the next message until the chain's length is reached.
class ChainLooper : public BLooper {
public:
    ChainLooper() : BLooper("bench chain") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kStep)
            return BLooper::MessageReceived(message);
        if (--remaining_ > 0)
            PostMessage(kStep);
        else
            done_.Signal();
    }

    // Another thread: one chain of `length` messages, start to end.
    void RunChain(uint64_t length)
    {
        const uint32_t armed = done_.Arm();
        remaining_ = length;  // published to the looper by the post
        PostMessage(kStep);
        done_.Wait(armed);
    }

private:
    uint64_t remaining_ = 0;
    Done done_;
};

// Answers every message by posting one to its peer.  The first of a pair
// counts the round trips.
class PingLooper : public BLooper {
public:
    PingLooper() : BLooper("bench ping") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kStep)
            return BLooper::MessageReceived(message);
        if (counting_ && --remaining_ == 0)
            done_.Signal();
        else
            peer_->PostMessage(kStep);
    }

    void Pair(PingLooper* peer, bool counting)
    {
        peer_ = peer;
        counting_ = counting;
    }
    void RunTrips(uint64_t trips)
    {
        const uint32_t armed = done_.Arm();
        remaining_ = trips;
        peer_->PostMessage(kStep);
        done_.Wait(armed);
    }

private:
    PingLooper* peer_ = nullptr;
    bool counting_ = false;
    uint64_t remaining_ = 0;
    Done done_;
};

// Counts what another thread posts to it.
class SinkLooper : public BLooper {
public:
    SinkLooper() : BLooper("bench sink") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kStep)
            return BLooper::MessageReceived(message);
        if (--remaining_ == 0)
            done_.Signal();
    }

    // Posts `length` messages from the calling thread; a post the full queue
    // refuses is tried again.  Returns how many were refused.
    uint64_t Stream(uint64_t length)
    {
        const uint32_t armed = done_.Arm();
        remaining_ = length;
        uint64_t refused = 0;
        for (uint64_t n = 0; n < length; ++n) {
            while (PostMessage(kStep) != B_OK) {
                ++refused;
                sched_yield();
            }
        }
        done_.Wait(armed);
        return refused;
    }

private:
    uint64_t remaining_ = 0;  // the looper's; set before the first post
    Done done_;
};

// A window with one view over its whole content, like the programs': every
// step message advances the parameter, draws one step and posts the next.
// The figure starts over at its end; a slice ends after its length.
template <class Draw>
class StepWindow : public BWindow {
public:
    StepWindow() : BWindow(BRect(50.0f, 50.0f, 200.0f, 200.0f), "bench", B_TITLED_WINDOW, 0)
    {
        view_ = new BView(Bounds(), "bench", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        AddChild(view_);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kStep)
            return BWindow::MessageReceived(message);
        figure_.t = curves::NextParameter(figure_.t);
        if (!(figure_.t < curves::kFigureLimit)) [[unlikely]]
            figure_.t = curves::NextParameter(0.0f);
        Draw()(figure_, view_);
        if (--remaining_ > 0)
            PostMessage(kStep);
        else
            done_.Signal();
    }

    // Another thread: the next slice of the figure.
    void RunSlice(uint64_t steps)
    {
        const uint32_t armed = done_.Arm();
        if (!started_) {
            figure_ = OpaqueFigure();
            figure_.w = view_->Bounds().right;
            figure_.h = view_->Bounds().bottom;
            started_ = true;
        }
        remaining_ = steps;
        PostMessage(kStep);
        done_.Wait(armed);
    }

private:
    BView* view_;
    Figure figure_;
    bool started_ = false;
    uint64_t remaining_ = 0;
    Done done_;
};

struct DrawDot {
    void operator()(const Figure& f, BView* view) const
    {
        const curves::Point p = curves::CurvePoint(f.t, f.kx, f.ky, f.w, f.h);
        const curves::Colour c = curves::DotColor(p, f.w, f.h, f.kx, f.ky);
        view->SetHighColor(rgb_color{c.red, c.green, c.blue, c.alpha});
        view->StrokeEllipse(BPoint(p.x, p.y), 0.0f, 0.0f, B_SOLID_HIGH);
    }
};

struct DrawLine {
    void operator()(const Figure& f, BView* view) const
    {
        const curves::Point outer = curves::CurvePoint(f.t, f.kx, f.ky, f.w, f.h);
        const curves::Point inner = curves::InnerCurvePoint(f.t, f.ix, f.iy, f.w, f.h);
        const curves::Colour c = curves::LineColor(outer, inner, f.w, f.h);
        view->SetHighColor(rgb_color{c.red, c.green, c.blue, c.alpha});
        view->StrokeLine(BPoint(outer.x, outer.y), BPoint(inner.x, inner.y), B_SOLID_HIGH);
    }
};

template <class W>
W& TheWindow()
{
    // Windows belong to the kit once shown; its shutdown ends them.
    static W* window = [] {
        W* w = new W();
        w->Show();
        return w;
    }();
    return *window;
}

void EmptyChain(benchmark::State& state)
{
    // The looper's thread, started at the first call, inherits the CPU.
    const Pinned pinned;
    static ChainLooper* looper = Start(new ChainLooper());
    for (auto _ : state)
        looper->RunChain(kChainLength);
    CountSteps(state, double(kChainLength));
}

template <class Draw>
void WindowSlices(benchmark::State& state)
{
    const Pinned pinned;
    auto& window = TheWindow<StepWindow<Draw>>();
    for (auto _ : state)
        window.RunSlice(kSliceSteps);
    CountSteps(state, double(kSliceSteps));
}

void DotsChain(benchmark::State& state) { WindowSlices<DrawDot>(state); }
void LinesChain(benchmark::State& state) { WindowSlices<DrawLine>(state); }

void RoundTrip(benchmark::State& state)
{
    static PingLooper* first = [] {
        PingLooper* a = Start(new PingLooper());
        PingLooper* b = Start(new PingLooper());
        a->Pair(b, true);
        b->Pair(a, false);
        return a;
    }();
    for (auto _ : state)
        first->RunTrips(kRoundTrips);
    CountSteps(state, double(kRoundTrips));
}

void Stream(benchmark::State& state)
{
    static SinkLooper* sink = Start(new SinkLooper());
    uint64_t refused = 0;
    for (auto _ : state)
        refused += sink->Stream(kStreamLength);
    CountSteps(state, double(kStreamLength));
    state.counters["refused"] = double(refused) / double(state.iterations());
}

}  // namespace

void StopKitBenchmarks()
{
    std::lock_guard lock(started_mutex);
    for (BLooper* looper : started)
        looper->Quit();  // from another thread: the looper ends and deletes itself
    started.clear();
}

BENCHMARK(EmptyChain)->Name("kit/empty_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DotsChain)->Name("kit/dots_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LinesChain)->Name("kit/lines_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTrip)->Name("kit/round_trip")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Stream)->Name("kit/stream")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
