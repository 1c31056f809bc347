// The frames of an animation, handed over by one thread and encoded by a
// thread of its own into a lossless animated WebP (AnimationWriter), which
// appears whole, once complete: a file (OutputFile, through
// OutputFileTarget.h) or, on the page, bytes handed to the browser.
//
// The thread that hands a frame over pays a copy of it.  The frames not yet
// encoded wait in a queue of a few (at most 64 MiB of pixels, and never
// fewer than two frames); while it is full, the next frame waits for room,
// so that memory stays bounded however long the animation and however slow
// the encoder.  The encoder's thread writes the file as it goes: only the
// frames of the run being encoded are held (AnimationWriter.h).
#pragma once

#include <DisplayContract.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

// Where an encoder writes: a stream, then the whole put in place.
class EncodedFile {
public:
    virtual ~EncodedFile() = default;
    // Open from the start.
    virtual FILE* Stream() = 0;
    // Everything is written: puts it in place.  False with "cannot write
    // PATH: why" in `error`, and then the target is as it was.  An
    // EncodedFile that goes without it leaves the target as it was.
    virtual bool Commit(std::string* error) = 0;
};

class FrameEncoder {
public:
    // `done` is called once, in the encoder's thread, with an empty `error`
    // once the file is in place, or with "cannot write PATH: why" once it
    // has failed; not after Abandon().
    using Done = std::function<void(const std::string& error)>;
    // Asked in the encoder's thread once the file is complete, before it is
    // put in place: false leaves the target as it was, and `done` is not
    // called (the run it belongs to has failed meanwhile).
    using Keep = std::function<bool()>;

    // Writes into `file`, named `path` in messages.
    FrameEncoder(std::unique_ptr<EncodedFile> file, std::string path, Done done, Keep keep = {});
    // Abandons the file unless End() came first, and waits for the thread.
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // Starts the encoder's thread; false with the reason in `error` when it
    // cannot start.
    bool Start(std::string* error);

    // A copy of the frame (0xAARRGGBB, row after row), shown from `at_ms`
    // on.  While the queue is full it waits for room, or with `wait` false
    // drops the frame; false when the frame was dropped, the encoder has
    // failed or been abandoned.
    bool Add(const uint32_t* pixels, int32_t width, int32_t height, uint64_t at_ms, bool wait = true);
    // The last frame ends at `end_ms`: the thread finishes the file and
    // puts it in place.
    void End(uint64_t end_ms);
    // Drops the frames still queued and leaves the target as it was.
    void Abandon();
    // Waits until the thread has ended (after End() or Abandon()).
    void Join();
    // Whether the thread has done its work, so that Join() returns at once.
    bool Finished() const { return finished_.load(); }

private:
    struct Frame {
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        uint64_t at_ms = 0;
    };

    void Run();
    void Encode();
    std::string Failure(const std::string& why) const;

    std::unique_ptr<EncodedFile> file_;
    const std::string path_;
    const Done done_;
    const Keep keep_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    std::vector<std::vector<uint32_t>> spare_;  // buffers to reuse
    size_t most_queued_ = 2;
    bool ended_ = false;
    uint64_t end_ms_ = 0;
    bool abandoned_ = false;
    bool failed_ = false;  // the encoder's thread gave up; frames are dropped
    std::atomic<bool> finished_{false};
};

}  // namespace kit
