#include "FrameEncoder.h"

#include "AnimationWriter.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace kit {

namespace {

// The pixels the queue may hold, beyond its first two frames.
constexpr size_t kQueueBytes = size_t(64) << 20;
constexpr size_t kMostFrames = 16;

}  // namespace

FrameEncoder::FrameEncoder(std::unique_ptr<EncodedFile> file, std::string path, Done done, Keep keep)
    : file_(std::move(file)), path_(std::move(path)), done_(std::move(done)), keep_(std::move(keep))
{
}

FrameEncoder::~FrameEncoder()
{
    Abandon();
    Join();
}

bool FrameEncoder::Start(std::string* error)
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& failure) {
        *error = Failure("cannot start the encoder's thread: " + failure.code().message());
        return false;
    }
    return true;
}

std::string FrameEncoder::Failure(const std::string& why) const
{
    return "cannot write " + (path_.empty() ? std::string("standard output") : path_) + ": " + why;
}

bool FrameEncoder::Add(const uint32_t* pixels, int32_t width, int32_t height, uint64_t at_ms, bool wait)
{
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    std::unique_lock lock(mutex_);
    most_queued_ = std::clamp(kQueueBytes / std::max<size_t>(count * 4, 1), size_t(2), kMostFrames);
    const auto room = [this] { return queue_.size() < most_queued_ || failed_ || abandoned_; };
    if (wait)
        changed_.wait(lock, room);
    if (!room() || failed_ || abandoned_ || ended_)
        return false;
    std::vector<uint32_t> buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    // The copy is made outside the queue's lock, so that the encoder's
    // thread is never held up by it.
    try {
        buffer.resize(count);
    } catch (const std::bad_alloc&) {
        lock.lock();
        failed_ = true;
        queue_.push_back({});  // tells the thread why, in its turn
        changed_.notify_all();
        return false;
    }
    if (count > 0)
        std::memcpy(buffer.data(), pixels, count * sizeof(uint32_t));
    lock.lock();
    queue_.push_back({std::move(buffer), width, height, at_ms});
    changed_.notify_all();
    return true;
}

void FrameEncoder::End(uint64_t end_ms)
{
    std::lock_guard lock(mutex_);
    if (ended_)
        return;
    ended_ = true;
    end_ms_ = end_ms;
    changed_.notify_all();
}

void FrameEncoder::Abandon()
{
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    queue_.clear();
    changed_.notify_all();
}

void FrameEncoder::Join()
{
    if (thread_.joinable())
        thread_.join();
}

// The encoder's thread: frames out of the queue and into the writer, one at
// a time, until the end; then the file is completed and put in place.
void FrameEncoder::Run()
{
#ifndef __EMSCRIPTEN__  // a worker of the page has no name of its own
    pthread_setname_np(pthread_self(), "curves-encoder");
#endif
    Encode();
    finished_.store(true);
}

void FrameEncoder::Encode()
{
    curves::webp::AnimationWriter writer(file_->Stream());
    std::string why;
    bool ok = true;
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || ended_ || abandoned_; });
            if (abandoned_) {
                file_.reset();
                return;
            }
            if (queue_.empty())
                break;
            frame = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        if (!ok)
            continue;
        // A frame without pixels stands for one that could not be copied.
        if (frame.pixels.empty()) {
            why = "not enough memory for a copy of the frame";
            ok = false;
        } else {
            ok = writer.Add(frame.pixels.data(), frame.width, frame.height, frame.at_ms, &why);
        }
        std::lock_guard lock(mutex_);
        if (!ok)
            failed_ = true;
        spare_.push_back(std::move(frame.pixels));
        changed_.notify_all();
    }
    std::string error;
    if (!ok || !writer.Finish(end_ms_, &why)) {
        error = Failure(why);
    } else if (keep_ && !keep_()) {
        // The run failed while the animation ended: nothing to tell.
        file_.reset();
        return;
    } else {
        file_->Commit(&error);
    }
    // A file that failed is removed when `file_` goes.
    file_.reset();
    if (done_)
        done_(error);
}

}  // namespace kit
