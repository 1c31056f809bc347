// Posting and handling messages in a steady stream touches no heap, whether
// the looper posts to itself or another thread posts to it.  The global
// operator new is replaced here to count, per thread, every allocation.
#include "Kit.h"
#include "Port.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
thread_local uint64_t t_allocations = 0;
}

void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Test cases print as their names.
template <class T>
    requires requires(const T& t) { t.name; }
void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

constexpr uint32 kTick = 'TICK';
constexpr uint32 kHold = 'HOLD';

struct Case {
    const char* name;
    bool self;    // the looper posts to itself; otherwise the test thread posts
    bool fields;  // the messages carry fields; otherwise only a code
};

// Counts what its thread allocates between the `from`th and the `to`th
// message it handles.
class CountingLooper : public BLooper {
public:
    CountingLooper(const Case& c, int from, int to) : BLooper("counting"), case_(c), from_(from), to_(to)
    {
        message_.AddInt32("step", 0);
        message_.AddPoint("where", BPoint(1, 2));
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHold) {
            inside = true;
            while (hold.load())
                std::this_thread::yield();
            return;
        }
        const int n = handled.load() + 1;
        if (n == from_)
            start_ = t_allocations;
        if (n == to_)
            allocations = t_allocations - start_;
        if (case_.self && n < to_)
            Post();
        handled.store(n);
    }

    void Post()
    {
        if (case_.fields)
            PostMessage(&message_);
        else
            PostMessage(kTick);
    }

    std::atomic<int> handled{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    std::atomic<uint64_t> allocations{~0ull};

private:
    const Case case_;
    const int from_;
    const int to_;
    uint64_t start_ = 0;
    BMessage message_{kTick};
};

class AllocationTest : public testing::TestWithParam<Case> {};

void WaitUntil(const std::atomic<int>& handled, int n)
{
    while (handled.load() < n)
        std::this_thread::yield();
}

TEST_P(AllocationTest, SteadyStreamAllocatesNothing)
{
    const Case& c = GetParam();
    constexpr int kBatch = 200;
    constexpr int kWarm = 5 * kBatch;
    constexpr int kMeasured = 50 * kBatch;
    auto* looper = new CountingLooper(c, kWarm, kWarm + kMeasured);
    looper->Run();
    uint64_t poster = 0;
    if (c.self) {
        looper->Post();
        WaitUntil(looper->handled, kWarm + kMeasured);
    } else {
        // Each batch is queued whole while the looper is held, so the looper
        // moves it into its ring in one go: the first batches grow every
        // buffer to a batch, and the rest find them grown.
        int posted = 0;
        while (posted < kWarm + kMeasured) {
            looper->inside = false;
            looper->hold = true;
            looper->PostMessage(kHold);
            while (!looper->inside.load())
                std::this_thread::yield();
            const uint64_t before = t_allocations;
            for (int n = 0; n < kBatch; ++n)
                looper->Post();
            if (posted >= kWarm)
                poster += t_allocations - before;
            posted += kBatch;
            looper->hold = false;
            WaitUntil(looper->handled, posted);
        }
    }
    const uint64_t handler = looper->allocations.load();
    looper->PostMessage(B_QUIT_REQUESTED);
    kit::Shutdown();
    EXPECT_EQ(handler, 0u) << "allocations in the looper's thread";
    EXPECT_EQ(poster, 0u) << "allocations in the posting thread";
}

INSTANTIATE_TEST_SUITE_P(Posting, AllocationTest,
                         testing::Values(Case{"SelfCodeOnly", true, false}, Case{"SelfWithFields", true, true},
                                         Case{"ForeignCodeOnly", false, false}, Case{"ForeignWithFields", false, true}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Changes of pace that come in a row while the looper takes nothing in (a
// script's `rate` lines while the window is busy with a huge resize) are
// bounded as input is: after the first few, a million more, rates and
// steps alike, allocate nothing, and the port holds no more of them.
TEST(PaceChanges, AMillionInARowAllocateNothing)
{
    kit::Port port(BLooper::kQueueCapacity);
    port.Post(kTick, kit::Sender::kSystem);
    for (int n = 0; n < 4; ++n) {
        port.SetRate(n);
        port.Step(n);
    }
    const uint64_t before = t_allocations;
    for (int n = 0; n < 1'000'000; ++n) {
        port.SetRate(1 + n % 7);
        port.Step(n % 3);
    }
    EXPECT_EQ(t_allocations - before, 0u);
}

// The counter counts: a test that cannot fail is no test.
TEST(AllocationCounter, SeesAnAllocation)
{
    const uint64_t before = t_allocations;
    void* volatile p = ::operator new(16);
    EXPECT_EQ(t_allocations - before, 1u);
    ::operator delete(p);
}

}  // namespace
