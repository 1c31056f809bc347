// The message queue of a looper.
//
// Messages posted by the looper's own thread go straight into a ring that
// only that thread touches: no lock and no atomic read-modify-write.  Other
// threads append to a second queue under a mutex and raise a flag; the
// looper moves that queue into its ring before it takes its next message and
// before it appends a message of its own, so messages keep the order in
// which they were posted, whichever thread posted them.  The looper sleeps
// only when both are empty.
//
// Program messages count against the capacity; system messages (input,
// resizes, updates, quit requests sent by the kit) are always taken.  A
// message's fields are kept in a pool of slots that is reused, so a steady
// stream of messages allocates nothing.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kit {

enum class Sender { kProgram, kSystem };

class Port {
public:
    explicit Port(uint32 capacity);

    // The looper's thread only.
    status_t PostLocal(uint32 what, Sender sender);
    status_t PostLocal(const BMessage& message, Sender sender);
    // Moves the next message into `out`; false when there is none.
    bool Next(BMessage& out);
    // Sleeps until another thread posts or the port closes.  While it sleeps
    // the looper counts as idle.
    void Wait();

    // Any thread.
    status_t Post(uint32 what, Sender sender);
    status_t Post(const BMessage& message, Sender sender);
    // Waits until the looper has nothing waiting and is handling nothing, or
    // has quit.  False when the deadline passes first.
    bool WaitIdle(std::chrono::steady_clock::time_point deadline);
    // Refuses every later post and wakes every waiter.  The looper's thread
    // calls it when the loop ends.
    void Close();

    uint32 Capacity() const { return capacity_; }

private:
    static constexpr uint32 kNoSlot = 0x7fffffff;
    static constexpr uint32 kSystemBit = 0x80000000;

    struct Entry {
        uint32 what;
        uint32 slot;  // kSystemBit | pool index, or kNoSlot
    };
    struct Remote {
        Entry entry;
        uint32 data;  // index into remote_data_, or kNoSlot
    };

    bool RemotePending() const { return pending_.load(std::memory_order_acquire); }
    void Drain();
    void Push(Entry entry);
    void CountProgram(int32 delta);
    uint32 Store(const BMessage& message);
    status_t PostRemote(uint32 what, const BMessage* message, Sender sender);
    bool HasRoom() const;

    const uint32 capacity_;

    // Looper thread only.
    std::vector<Entry> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
    std::vector<BMessage> pool_;
    std::vector<uint32> free_slots_;
    std::vector<Remote> taken_;
    std::vector<BMessage> taken_data_;
    // Program messages in the ring.  Written by the looper's thread only;
    // read by posting threads for the capacity check.
    std::atomic<uint32> local_program_{0};

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Remote> remote_;
    std::vector<BMessage> remote_data_;
    std::atomic<uint32> remote_program_{0};  // written under mutex_
    bool sleeping_ = false;
    bool closed_ = false;
    std::atomic<bool> pending_{false};
};

}  // namespace kit
