// The port on its own: the test thread plays the looper's thread, other
// threads post from outside.
#include "Port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using kit::Port;
using kit::Sender;
using namespace std::chrono_literals;

// Whether Next() took a message or an input.
bool Took(Port::Taken taken) { return taken != Port::Taken::kNothing; }

std::vector<uint32> Take(Port& port)
{
    std::vector<uint32> codes;
    BMessage message;
    while (Took(port.Next(message)))
        codes.push_back(message.what);
    return codes;
}

void PostFromAnotherThread(Port& port, uint32 what, Sender sender, status_t* status = nullptr)
{
    std::thread([&] {
        const status_t s = port.Post(what, sender);
        if (status)
            *status = s;
    }).join();
}

TEST(Port, KeepsTheOrderOfPostsFromEveryThread)
{
    Port port(100);
    ASSERT_EQ(port.PostLocal('L1', Sender::kProgram), B_OK);
    PostFromAnotherThread(port, 'R1', Sender::kProgram);
    ASSERT_EQ(port.PostLocal('L2', Sender::kSystem), B_OK);
    PostFromAnotherThread(port, 'R2', Sender::kSystem);
    PostFromAnotherThread(port, 'R3', Sender::kProgram);
    ASSERT_EQ(port.PostLocal(BMessage('L3'), Sender::kProgram), B_OK);
    EXPECT_EQ(Take(port), (std::vector<uint32>{'L1', 'R1', 'L2', 'R2', 'R3', 'L3'}));

    // A message taken in the middle does not disturb the rest.
    PostFromAnotherThread(port, 'R4', Sender::kProgram);
    BMessage message;
    ASSERT_TRUE(Took(port.Next(message)));
    EXPECT_EQ(message.what, uint32('R4'));
    port.PostLocal('L4', Sender::kProgram);
    PostFromAnotherThread(port, 'R5', Sender::kProgram);
    port.PostLocal('L5', Sender::kProgram);
    EXPECT_EQ(Take(port), (std::vector<uint32>{'L4', 'R5', 'L5'}));
}

// Once the looper takes the ring's last message, its next post of a bare
// code waits in a place in front of the ring.  Whatever comes after it, from
// either thread, comes after it, and it counts against the capacity as a
// queued message does.
TEST(Port, TheLoopersOwnNextMessageKeepsItsPlace)
{
    struct Case {
        const char* what_follows;
        void (*follow)(Port&);
        std::vector<uint32> want;
    };
    const Case cases[] = {
        {"a program's post from another thread",
         [](Port& port) { PostFromAnotherThread(port, 'R', Sender::kProgram); },
         {'S', 'R'}},
        {"a system message from another thread",
         [](Port& port) { PostFromAnotherThread(port, 'R', Sender::kSystem); },
         {'S', 'R'}},
        {"a second bare post", [](Port& port) { port.PostLocal('L', Sender::kProgram); }, {'S', 'L'}},
        {"a system post", [](Port& port) { port.PostLocal('L', Sender::kSystem); }, {'S', 'L'}},
        {"a post with fields",
         [](Port& port) {
             BMessage message('L');
             message.AddInt32("n", 1);
             port.PostLocal(message, Sender::kProgram);
         },
         {'S', 'L'}},
        // Posted before the change of pace, it keeps the old one.
        {"a hold", [](Port& port) { port.Step(0); }, {'S'}},
        {"a slow rate", [](Port& port) { port.SetRate(0.001); }, {'S'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what_follows);
        Port port(100);
        BMessage message;
        ASSERT_EQ(port.PostLocal('A', Sender::kProgram), B_OK);
        ASSERT_TRUE(Took(port.Next(message)));
        ASSERT_EQ(port.PostLocal('S', Sender::kProgram), B_OK);
        c.follow(port);
        EXPECT_EQ(Take(port), c.want);
    }
    {
        SCOPED_TRACE("a program's post from another thread just before");
        Port port(100);
        BMessage message;
        ASSERT_EQ(port.PostLocal('A', Sender::kProgram), B_OK);
        ASSERT_TRUE(Took(port.Next(message)));
        PostFromAnotherThread(port, 'R', Sender::kProgram);
        ASSERT_EQ(port.PostLocal('S', Sender::kProgram), B_OK);
        EXPECT_EQ(Take(port), (std::vector<uint32>{'R', 'S'}));
    }

    // Waiting in front or taken from there, a message counts until the
    // looper has nothing left: two fill a capacity of two, from any thread.
    Port port(2);
    BMessage message;
    ASSERT_EQ(port.PostLocal('A', Sender::kProgram), B_OK);
    ASSERT_TRUE(Took(port.Next(message)));
    ASSERT_EQ(port.PostLocal('S', Sender::kProgram), B_OK);
    status_t status = B_ERROR;
    PostFromAnotherThread(port, 'R', Sender::kProgram, &status);
    EXPECT_EQ(status, B_OK);
    PostFromAnotherThread(port, 'R', Sender::kProgram, &status);
    EXPECT_EQ(status, B_WOULD_BLOCK);
    EXPECT_EQ(port.PostLocal('L', Sender::kProgram), B_WOULD_BLOCK);
    EXPECT_EQ(Take(port), (std::vector<uint32>{'S', 'R'}));
    port.Wait(Port::Clock::now());
    for (int n = 0; n < 2; ++n) {
        PostFromAnotherThread(port, 'R', Sender::kProgram, &status);
        EXPECT_EQ(status, B_OK) << "the looper had nothing left, yet room was missing";
    }
    PostFromAnotherThread(port, 'R', Sender::kProgram, &status);
    EXPECT_EQ(status, B_WOULD_BLOCK);
}

// The capacity counts program messages from every thread; system messages
// are always taken and do not count.
TEST(Port, RefusesProgramMessagesBeyondItsCapacity)
{
    constexpr uint32 kCapacity = 6;
    for (uint32 local = 0; local <= kCapacity; ++local) {
        SCOPED_TRACE(testing::Message() << local << " posted by the looper's thread");
        Port port(kCapacity);
        for (uint32 n = 0; n < local; ++n)
            ASSERT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
        for (uint32 n = local; n < kCapacity; ++n) {
            status_t status = B_ERROR;
            PostFromAnotherThread(port, 'P', Sender::kProgram, &status);
            ASSERT_EQ(status, B_OK);
        }
        status_t status = B_OK;
        PostFromAnotherThread(port, 'P', Sender::kProgram, &status);
        EXPECT_EQ(status, B_WOULD_BLOCK);
        EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
        EXPECT_EQ(port.PostLocal(BMessage('P'), Sender::kProgram), B_WOULD_BLOCK);

        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(port.PostLocal('SYS', Sender::kSystem), B_OK);
            PostFromAnotherThread(port, 'SYS', Sender::kSystem, &status);
            EXPECT_EQ(status, B_OK);
        }

        // Taking one program message makes room for exactly one.
        BMessage message;
        ASSERT_TRUE(Took(port.Next(message)));
        EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
        EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
        EXPECT_EQ(Take(port).size(), kCapacity + 6);
        EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
    }
}

// System messages taken out of the ring take their exemption with them.
TEST(Port, SystemMessagesTakenLeaveNoRoomBehind)
{
    Port port(4);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(port.PostLocal('SYS', Sender::kSystem), B_OK);
    for (int n = 0; n < 4; ++n)
        ASSERT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
    EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
    BMessage message;
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(Took(port.Next(message)));
        ASSERT_EQ(message.what, uint32('SYS'));
        EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
    }
    ASSERT_TRUE(Took(port.Next(message)));
    EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
    EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
}

// The ring grows past its first size without losing or reordering anything.
TEST(Port, KeepsEverythingAcrossGrowth)
{
    Port port(100000);
    std::vector<uint32> want;
    for (uint32 n = 0; n < 5000; ++n) {
        if (n % 3 == 0)
            PostFromAnotherThread(port, n, Sender::kProgram);
        else
            port.PostLocal(n, n % 3 == 1 ? Sender::kProgram : Sender::kSystem);
        want.push_back(n);
        if (n % 1700 == 1699) {  // take some in the middle, so the ring wraps
            BMessage message;
            for (int k = 0; k < 500; ++k)
                ASSERT_TRUE(Took(port.Next(message)));
            want.erase(want.begin(), want.begin() + 500);
        }
    }
    EXPECT_EQ(Take(port), want);
}

TEST(Port, MessagesKeepTheirFields)
{
    Port port(10);
    BMessage local('LOCL');
    local.AddInt32("n", 7);
    local.AddPoint("where", BPoint(1.5f, -2));
    BMessage remote('REMO');
    remote.AddRect("r", BRect(1, 2, 3, 4));
    port.PostLocal(local, Sender::kProgram);
    std::thread([&] { port.Post(remote, Sender::kSystem); }).join();
    port.PostLocal('BARE', Sender::kProgram);

    BMessage got;
    int32 n = 0;
    BPoint where;
    BRect rect;
    ASSERT_TRUE(Took(port.Next(got)));
    EXPECT_EQ(got.what, uint32('LOCL'));
    EXPECT_EQ(got.FindInt32("n", &n), B_OK);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(got.FindPoint("where", &where), B_OK);
    EXPECT_EQ(where, BPoint(1.5f, -2));
    ASSERT_TRUE(Took(port.Next(got)));
    EXPECT_EQ(got.what, uint32('REMO'));
    EXPECT_EQ(got.FindRect("r", &rect), B_OK);
    EXPECT_EQ(rect, BRect(1, 2, 3, 4));
    ASSERT_TRUE(Took(port.Next(got)));
    EXPECT_EQ(got.what, uint32('BARE'));
    EXPECT_TRUE(got.IsEmpty()) << "the fields of an earlier message leaked into a bare one";
}

TEST(Port, RefusesEverythingOnceClosed)
{
    Port port(10);
    port.PostLocal('A', Sender::kProgram);
    port.Close();
    status_t program = B_OK, system = B_OK;
    PostFromAnotherThread(port, 'B', Sender::kProgram, &program);
    PostFromAnotherThread(port, 'C', Sender::kSystem, &system);
    EXPECT_EQ(program, B_BAD_PORT_ID);
    EXPECT_EQ(system, B_BAD_PORT_ID);
}

// Paced, a port lets system messages pass at once and holds program
// messages, in their order, until their turn: here until a step lets them
// through, or the hold is lifted.
TEST(Port, HoldsProgramMessagesInOrderAndLetsSystemMessagesPass)
{
    Port port(100);
    Port::Clock::time_point wake;
    BMessage message;
    port.Step(0);
    PostFromAnotherThread(port, 'P1', Sender::kProgram);
    PostFromAnotherThread(port, 'P2', Sender::kProgram);
    PostFromAnotherThread(port, 'S1', Sender::kSystem);
    ASSERT_TRUE(Took(port.Next(message, &wake)));
    EXPECT_EQ(message.what, uint32('S1'));
    EXPECT_TRUE(port.AttentionWord().Paced());
    port.PostLocal('P3', Sender::kProgram);
    EXPECT_FALSE(Took(port.Next(message, &wake)));
    EXPECT_EQ(wake, Port::Clock::time_point::max()) << "a hold has no next turn";

    port.Step(1);
    ASSERT_TRUE(Took(port.Next(message, &wake)));
    EXPECT_EQ(message.what, uint32('P1'));
    EXPECT_FALSE(Took(port.Next(message, &wake)));

    port.SetRate(0);
    std::vector<uint32> rest;
    while (Took(port.Next(message, &wake)))
        rest.push_back(message.what);
    EXPECT_EQ(rest, (std::vector<uint32>{'P2', 'P3'}));
    EXPECT_FALSE(port.AttentionWord().Paced()) << "a port with nothing held and no rate is not paced";
}

// Changes of pace in a row, with nothing between them, end in the pace the
// last of them leaves, as if each had come in its turn: steps add up, and a
// rate ends the hold and the steps before it.
TEST(Port, ChangesOfPaceInARowEndInThePaceOfTheLast)
{
    struct Change {
        bool step;  // Step(amount); otherwise SetRate(amount)
        double amount;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        size_t through;  // of the ten program messages held
    };
    const Case cases[] = {
        {"two steps", {{true, 2}, {true, 3}}, 5},
        {"a step after a rate", {{false, 0}, {true, 4}}, 4},
        {"a rate after steps", {{true, 2}, {true, 3}, {false, 0}}, 10},
        {"a slow rate after steps", {{true, 2}, {false, 0.001}}, 0},
        {"steps after a slow rate", {{true, 7}, {false, 0.001}, {true, 1}, {true, 2}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port port(100);
        port.Step(0);
        for (uint32 n = 0; n < 10; ++n)
            PostFromAnotherThread(port, 'P0' + n, Sender::kProgram);
        EXPECT_EQ(Take(port), std::vector<uint32>{});
        for (const Change& change : c.changes)
            change.step ? port.Step(uint64_t(change.amount)) : port.SetRate(change.amount);
        std::vector<uint32> expected;
        for (uint32 n = 0; n < c.through; ++n)
            expected.push_back('P0' + n);
        EXPECT_EQ(Take(port), expected);
    }
}

// A rate spaces program messages by its interval, the first of them one
// interval after the rate is set: with 0.001 a second, the next turn is
// 1000 s away.
TEST(Port, RateSpacesProgramMessages)
{
    Port port(100);
    const auto before = Port::Clock::now();
    port.SetRate(0.001);
    PostFromAnotherThread(port, 'P1', Sender::kProgram);
    PostFromAnotherThread(port, 'S1', Sender::kSystem);
    Port::Clock::time_point wake;
    BMessage message;
    ASSERT_TRUE(Took(port.Next(message, &wake)));
    EXPECT_EQ(message.what, uint32('S1')) << "system messages are never paced";
    EXPECT_FALSE(Took(port.Next(message, &wake)));
    EXPECT_GE(wake - before, 1000s);
    EXPECT_LE(wake - Port::Clock::now(), 1000s);
}

// A rate so low that its first message is due decades away is a rate all
// the same: nothing goes, now or after a rest, until the rate changes.
TEST(Port, ATinyRateLetsNothingThrough)
{
    for (const double rate : {1e-9, 1e-10, 1e-40, 1e-300, 4.9e-324}) {
        SCOPED_TRACE(rate);
        Port port(100);
        port.SetRate(rate);
        PostFromAnotherThread(port, 'P1', Sender::kProgram);
        Port::Clock::time_point wake;
        BMessage message;
        constexpr auto kDecades = std::chrono::hours(24 * 365 * 30);
        EXPECT_FALSE(Took(port.Next(message, &wake)));
        EXPECT_GT(wake, Port::Clock::now() + kDecades);
        port.Wait(Port::Clock::now() + 5ms);
        EXPECT_FALSE(Took(port.Next(message, &wake)));
        EXPECT_GT(wake, Port::Clock::now() + kDecades);
        port.SetRate(0);
        ASSERT_TRUE(Took(port.Next(message, &wake)));
        EXPECT_EQ(message.what, uint32('P1'));
    }
}

// Message k of a run is due at its start + k / rate: a looper that comes
// late takes every message that is due at once, and then sleeps until the
// next one, at least kLeastSleep.
TEST(Port, ALateLooperCatchesUp)
{
    constexpr double kRate = 1000;
    Port port(1000);
    const auto set = Port::Clock::now();
    port.SetRate(kRate);
    for (int n = 0; n < 500; ++n)
        PostFromAnotherThread(port, 'P', Sender::kProgram);
    Port::Clock::time_point wake;
    BMessage message;
    ASSERT_FALSE(Took(port.Next(message, &wake))) << "the first is due one interval after the change";
    std::this_thread::sleep_for(100ms);
    int taken = 0;
    Port::Clock::time_point asked;
    for (;;) {
        asked = Port::Clock::now();
        if (!Took(port.Next(message, &wake)))
            break;
        ++taken;
    }
    const auto now = Port::Clock::now();
    const double elapsed = std::chrono::duration<double>(now - set).count();
    EXPECT_GE(taken, 100);
    EXPECT_LE(taken, int(elapsed * kRate));
    EXPECT_GE(wake, asked + kit::Pace::kLeastSleep);
    EXPECT_LE(wake, now + kit::Pace::kLeastSleep);
}

// After a rest (the looper slept with nothing held), a message that comes
// once its turn has passed goes at once, and the ones after it follow at
// the rate, without catching up on the turns that nobody needed.
TEST(Port, AfterARestTheCountStartsAfresh)
{
    constexpr double kRate = 2;
    Port port(100);
    port.SetRate(kRate);
    Port::Clock::time_point wake;
    BMessage message;
    ASSERT_FALSE(Took(port.Next(message, &wake)));
    port.Wait(Port::Clock::now() + 600ms);
    for (int n = 0; n < 3; ++n)
        PostFromAnotherThread(port, 'P', Sender::kProgram);
    const auto arrived = Port::Clock::now();
    ASSERT_TRUE(Took(port.Next(message, &wake)));
    EXPECT_FALSE(Took(port.Next(message, &wake))) << "the turns of the rest are not made up for";
    EXPECT_GE(wake - arrived, 500ms);
}

// Held messages still count against the capacity.
TEST(Port, HeldMessagesCountAgainstTheCapacity)
{
    Port port(3);
    port.Step(0);
    for (int n = 0; n < 3; ++n)
        PostFromAnotherThread(port, 'P', Sender::kProgram);
    Port::Clock::time_point wake;
    BMessage message;
    ASSERT_FALSE(Took(port.Next(message, &wake)));
    status_t status = B_OK;
    PostFromAnotherThread(port, 'P', Sender::kProgram, &status);
    EXPECT_EQ(status, B_WOULD_BLOCK);
    EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_WOULD_BLOCK);
    EXPECT_EQ(port.PostLocal(BMessage('P'), Sender::kProgram), B_WOULD_BLOCK);
    port.Step(1);
    ASSERT_TRUE(Took(port.Next(message, &wake)));
    EXPECT_EQ(port.PostLocal('P', Sender::kProgram), B_OK);
}

// Input as a display sends it: a press, or a move to (x, 0).
kit::InputEvent Press(uint32 what)
{
    return {what, kit::Input::Press({0, 0}, kit::Button::kPrimary), Port::Clock::now()};
}
kit::InputEvent Move(float x) { return {'MOVE', kit::Input::Move({x, 0}), Port::Clock::now()}; }

// Input is bounded: a full queue refuses a try and makes a waiting post
// wait until the looper takes a message.  A move right after a move replaces
// it, full queue or not.  Each comes out as a message of its code, with
// what the display reported beside it.
TEST(Port, InputWaitsForRoomAndMovesMerge)
{
    Port port(10);
    for (uint32 n = 0; n < Port::kInputCapacity; ++n)
        ASSERT_EQ(port.PostInput(Press('IN'), Port::InputMode::kTry), B_OK);
    EXPECT_EQ(port.PostInput(Press('IN'), Port::InputMode::kTry), B_WOULD_BLOCK);
    EXPECT_EQ(port.Post('KIT', Sender::kSystem), B_OK) << "the kit's own messages are always taken";
    EXPECT_EQ(port.PostInput(Move(1), Port::InputMode::kTry), B_WOULD_BLOCK);

    status_t waited = B_ERROR;
    std::thread poster([&] { waited = port.PostInput(Press('LAST'), Port::InputMode::kWait); });
    std::vector<uint32> codes;
    BMessage message;
    while (codes.empty() || codes.back() != 'LAST') {
        if (Took(port.Next(message)))
            codes.push_back(message.what);
        else
            port.Wait();
    }
    poster.join();
    EXPECT_EQ(waited, B_OK);
    EXPECT_EQ(codes.size(), Port::kInputCapacity + 2);

    ASSERT_EQ(port.PostInput(Move(1), Port::InputMode::kTry), B_OK);
    ASSERT_EQ(port.PostInput(Move(2), Port::InputMode::kTry), B_OK);
    ASSERT_EQ(port.PostInput(Press('DOWN'), Port::InputMode::kTry), B_OK);
    ASSERT_EQ(port.PostInput(Move(3), Port::InputMode::kTry), B_OK);
    port.PostLocal('P', Sender::kProgram);
    std::vector<std::pair<uint32, float>> got;
    for (Port::Taken taken; (taken = port.Next(message)) != Port::Taken::kNothing;) {
        EXPECT_TRUE(message.IsEmpty()) << "input comes without fields";
        got.emplace_back(message.what, taken == Port::Taken::kInput ? port.TakenInput().input.where.x : -1);
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32, float>>{{'MOVE', 2}, {'DOWN', 0}, {'MOVE', 3}, {'P', -1}}));
}

// Closing the port wakes a post that waits for room.
TEST(Port, CloseWakesAWaitingInputPost)
{
    Port port(10);
    for (uint32 n = 0; n < Port::kInputCapacity; ++n)
        ASSERT_EQ(port.PostInput(Press('IN'), Port::InputMode::kTry), B_OK);
    status_t waited = B_OK;
    std::thread poster([&] { waited = port.PostInput(Press('LAST'), Port::InputMode::kWait); });
    port.Close();
    poster.join();
    EXPECT_EQ(waited, B_BAD_PORT_ID);
}

}  // namespace
