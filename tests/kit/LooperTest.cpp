// Loopers through their public face: posting from the looper's own thread
// and from others, the bounded queue, and the lock that the looper keeps
// while it works and lends out between two messages.
#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a looper's hooks saw.  It outlives the looper, which deletes itself
// when it quits.
struct Journal {
    std::mutex mutex;
    std::vector<uint32> codes;
    std::atomic<int> count{0};
    std::atomic<bool> faults{false};
    std::atomic<bool> gone{false};

    std::vector<uint32> Codes()
    {
        std::lock_guard lock(mutex);
        return codes;
    }
    // Waits until `n` messages have been handled.
    bool WaitFor(int n)
    {
        for (int k = 0; k < 30000 && count.load() < n; ++k)
            std::this_thread::sleep_for(1ms);
        return count.load() >= n;
    }
};

class TestLooper : public BLooper {
public:
    using Hook = std::function<void(TestLooper&, BMessage&)>;

    TestLooper(Journal& journal, Hook hook) : BLooper("test"), journal_(journal), hook_(std::move(hook)) {}
    ~TestLooper() override { journal_.gone = true; }

    void MessageReceived(BMessage* message) override
    {
        if (!IsLocked() || LooperForThisThread() != this || Thread() != std::this_thread::get_id())
            journal_.faults = true;
        if (hook_)
            hook_(*this, *message);
        {
            std::lock_guard lock(journal_.mutex);
            journal_.codes.push_back(message->what);
        }
        ++journal_.count;
    }

    status_t PostSystem(uint32 what) { return Shared().port.Post(what, kit::Sender::kSystem); }
    kit::Port& Port() const { return Shared().port; }

private:
    Journal& journal_;
    Hook hook_;
};

class LooperTest : public testing::Test {
protected:
    TestLooper* Start(TestLooper::Hook hook = {})
    {
        auto* looper = new TestLooper(journal_, std::move(hook));
        looper->Run();
        return looper;
    }
    // The looper quits and deletes itself; every thread of the kit ends.
    void Finish(TestLooper* looper)
    {
        looper->PostMessage(B_QUIT_REQUESTED);
        kit::Shutdown();
        EXPECT_TRUE(journal_.gone);
        EXPECT_FALSE(journal_.faults) << "a hook ran outside the looper's thread or without its lock";
    }

    Journal journal_;
};

TEST_F(LooperTest, SelfPostsKeepTheirOrder)
{
    TestLooper* looper = Start([](TestLooper& self, BMessage& m) {
        if (m.what != 'GO')
            return;
        for (uint32 n = 1; n <= 300; ++n)
            ASSERT_EQ(self.PostMessage(n), B_OK);
    });
    looper->PostMessage('GO');
    ASSERT_TRUE(journal_.WaitFor(301));
    std::vector<uint32> want{'GO'};
    for (uint32 n = 1; n <= 300; ++n)
        want.push_back(n);
    EXPECT_EQ(journal_.Codes(), want);
    Finish(looper);
}

// A message from another thread, posted while the looper is inside a hook,
// comes after what the hook posted before and before what it posts after.
TEST_F(LooperTest, PostsFromBothSidesKeepTheirOrder)
{
    std::atomic<int> step{0};
    TestLooper* looper = Start([&](TestLooper& self, BMessage& m) {
        if (m.what != 'F1')
            return;
        int32 value = 0;
        EXPECT_EQ(m.FindInt32("value", &value), B_OK);
        EXPECT_EQ(value, 41);
        self.PostMessage('S1');
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        BMessage s2('S2');
        s2.AddInt32("value", 42);
        self.PostMessage(&s2);
    });
    BMessage f1('F1');
    f1.AddInt32("value", 41);
    ASSERT_EQ(looper->PostMessage(&f1), B_OK);
    while (step.load() != 1)
        std::this_thread::yield();
    ASSERT_EQ(looper->PostMessage('F2'), B_OK);
    step = 2;
    ASSERT_TRUE(journal_.WaitFor(4));
    EXPECT_EQ(journal_.Codes(), (std::vector<uint32>{'F1', 'S1', 'F2', 'S2'}));
    EXPECT_EQ(looper->PostMessage(nullptr), B_BAD_VALUE);
    Finish(looper);
}

// While the looper is held inside a hook, other threads fill its queue: the
// posts return at once, kQueueCapacity of them are taken and the rest are
// refused, but a system message still gets in, after them.  Then the looper
// fills its own queue just as far.
TEST_F(LooperTest, QueueTakesCapacityProgramMessagesAndEverySystemMessage)
{
    constexpr uint32 kCapacity = BLooper::kQueueCapacity;
    std::atomic<bool> inside{false}, hold{true};
    std::atomic<uint32> self_taken{0}, self_refused{0};
    TestLooper* looper = Start([&](TestLooper& self, BMessage& m) {
        if (m.what == 'HOLD') {
            inside = true;
            while (hold.load())
                std::this_thread::yield();
        } else if (m.what == 'SYS') {
            for (uint32 n = 0; n < kCapacity + 5; ++n)
                (self.PostMessage('SELF') == B_OK ? self_taken : self_refused)++;
        }
    });
    looper->PostMessage('HOLD');
    while (!inside.load())
        std::this_thread::yield();
    for (uint32 n = 0; n < kCapacity; ++n)
        ASSERT_EQ(looper->PostMessage('FILL'), B_OK) << n;
    EXPECT_EQ(looper->PostMessage('FILL'), B_WOULD_BLOCK);
    BMessage with_fields('FILL');
    with_fields.AddInt32("n", 1);
    EXPECT_EQ(looper->PostMessage(&with_fields), B_WOULD_BLOCK);
    EXPECT_EQ(looper->PostSystem('SYS'), B_OK);
    EXPECT_EQ(looper->PostSystem('SYS2'), B_OK);
    hold = false;

    const size_t total = 1 + kCapacity + 2 + kCapacity;
    ASSERT_TRUE(journal_.WaitFor(int(total)));
    const std::vector<uint32> codes = journal_.Codes();
    ASSERT_EQ(codes.size(), total);
    std::vector<uint32> want{'HOLD'};
    want.insert(want.end(), kCapacity, 'FILL');
    want.push_back('SYS');
    want.push_back('SYS2');
    want.insert(want.end(), kCapacity, 'SELF');
    EXPECT_TRUE(codes == want);
    EXPECT_EQ(self_taken.load(), kCapacity);
    EXPECT_EQ(self_refused.load(), 5u);
    Finish(looper);
}

// Another thread that asks for the lock gets it between two messages, even
// while the looper keeps posting itself work; while it holds the lock no
// hook runs.
TEST_F(LooperTest, LendsItsLockBetweenMessages)
{
    std::atomic<bool> spin{true};
    TestLooper* looper = Start([&](TestLooper& self, BMessage& m) {
        if (m.what == 'SPIN' && spin.load())
            self.PostMessage('SPIN');
    });
    looper->PostMessage('SPIN');
    ASSERT_TRUE(journal_.WaitFor(100));
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(looper->Lock());
        EXPECT_TRUE(looper->IsLocked());
        const int before = journal_.count.load();
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(journal_.count.load(), before) << "a hook ran while another thread held the lock";
        looper->Unlock();
        EXPECT_FALSE(looper->IsLocked());
        ASSERT_TRUE(journal_.WaitFor(before + 50)) << "the looper did not go on after the lock came back";
    }
    spin = false;
    Finish(looper);
}

// The lock of an idle looper is free; a message posted while another thread
// holds it waits for it.  The lock is recursive.
TEST_F(LooperTest, IdleLooperWaitsForItsLock)
{
    TestLooper* looper = Start();
    looper->PostMessage('ONE');
    ASSERT_TRUE(journal_.WaitFor(1));
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    looper->PostMessage('TWO');
    std::this_thread::sleep_for(20ms);
    looper->Unlock();
    EXPECT_TRUE(looper->IsLocked());
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(journal_.count.load(), 1);
    looper->Unlock();
    ASSERT_TRUE(journal_.WaitFor(2));
    Finish(looper);
}

// A hook that holds the looper inside a message until let go.
struct Gate {
    std::atomic<bool> closed{true};
    std::atomic<bool> inside{false};

    void Pass(BMessage& m)
    {
        if (m.what != 'GATE')
            return;
        inside = true;
        while (closed.load())
            std::this_thread::yield();
        inside = false;
    }
    void WaitInside() const
    {
        while (!inside.load())
            std::this_thread::yield();
    }
};

TEST_F(LooperTest, WaitIdleReturnsOnceEverythingIsHandled)
{
    TestLooper* looper = Start();
    for (int round = 1; round <= 20; ++round) {
        for (int n = 0; n < 500; ++n)
            ASSERT_EQ(looper->PostMessage('M'), B_OK);
        ASSERT_TRUE(looper->Port().WaitIdle(std::chrono::steady_clock::now() + 30s));
        ASSERT_EQ(journal_.count.load(), 500 * round);
    }
    Finish(looper);
}

TEST_F(LooperTest, WaitIdleTimesOutWhileAMessageIsBeingHandled)
{
    Gate gate;
    TestLooper* looper = Start([&](TestLooper&, BMessage& m) { gate.Pass(m); });
    looper->PostMessage('GATE');
    gate.WaitInside();
    EXPECT_FALSE(looper->Port().WaitIdle(std::chrono::steady_clock::now() + 50ms));
    gate.closed = false;
    EXPECT_TRUE(looper->Port().WaitIdle(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(journal_.count.load(), 1);
    Finish(looper);
}

// A looper that holds messages is not idle; a step lets exactly its count
// through and WaitStepped() returns once they are handled.
TEST_F(LooperTest, WaitIdleAndWaitSteppedOnAHeldLooper)
{
    TestLooper* looper = Start();
    kit::Port& port = looper->Port();
    port.Step(0);
    for (int n = 0; n < 5; ++n)
        ASSERT_EQ(looper->PostMessage('M'), B_OK);
    EXPECT_FALSE(port.WaitIdle(std::chrono::steady_clock::now() + 50ms));
    port.Step(3);
    ASSERT_TRUE(port.WaitStepped(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(journal_.count.load(), 3);
    port.SetRate(0);
    ASSERT_TRUE(port.WaitIdle(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(journal_.count.load(), 5);
    Finish(looper);
}

// Changes of pace take their turns among other posts, however many of them
// the looper takes in at once: a step that finds nothing to let through
// ends, whatever came between it and the last one.
TEST_F(LooperTest, AStepEndsWhenNothingIsLeftToLetThrough)
{
    Gate gate;
    TestLooper* looper = Start([&](TestLooper&, BMessage& m) { gate.Pass(m); });
    kit::Port& port = looper->Port();
    const auto patience = [] { return std::chrono::steady_clock::now() + 30s; };
    port.Step(8);
    ASSERT_TRUE(port.WaitStepped(patience()));
    looper->PostSystem('GATE');
    gate.WaitInside();
    port.SetRate(0);
    ASSERT_EQ(looper->PostMessage('ABCD'), B_OK);
    ASSERT_EQ(looper->PostSystem('REL'), B_OK);
    port.Step(37);
    gate.closed = false;
    EXPECT_TRUE(port.WaitStepped(patience())) << "the step never ended";
    EXPECT_EQ(journal_.Codes(), (std::vector<uint32>{'GATE', 'ABCD', 'REL'}));
    port.SetRate(0);
    Finish(looper);
}

TEST_F(LooperTest, QuitFromAnotherThreadEndsTheLoop)
{
    TestLooper* looper = Start();
    looper->PostMessage('ONE');
    ASSERT_TRUE(journal_.WaitFor(1));
    looper->Quit();
    for (int k = 0; k < 30000 && !journal_.gone; ++k)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(journal_.gone);
    kit::Shutdown();
    EXPECT_EQ(journal_.count.load(), 1);
}

}  // namespace
