// A recording of a window as a person watches it: one frame per present of
// a live display (the real screen's refresh, the page's animation frame),
// stamped with the time since the recording began, so that it plays back at
// the pace the person watched and holds exactly the states they saw (each
// frame is the view between two of the window's messages).
//
// The display starts it with DisplayedWindow::StartFrames(0, recording),
// whose frame is the first, and calls Presented() after each present of a
// changed canvas.  A frame comes at least kLeastFrameMs after the one
// before (viewers show a frame of 10 ms or less for 100 ms), and copying
// the frames holds the window's thread up for at most 5 % of its time; the
// frames are encoded beside the display's thread (FrameEncoder), which
// drops a frame rather than wait while the encoder is behind.  The kit
// gives the last frame when the window, having handled one of its
// program's messages, next has nothing to do (the figure's end), at
// EndFrames() or when the window goes; a frame of another size than the
// first ends it too.  The last frame is shown for kLastFrameMs.
#pragma once

#include <DisplayContract.h>

#include "FrameEncoder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kit {

class Recording final : public FrameSink {
public:
    static constexpr uint64_t kLeastFrameMs = 11;
    static constexpr uint64_t kLastFrameMs = 1000;

    explicit Recording(std::unique_ptr<FrameEncoder> encoder);

    // With the window locked, in the window's thread or the display's.
    void Frame(const uint32_t* pixels, int32_t width, int32_t height, bool last) override;
    // The display's thread, after it presented the window's changed canvas:
    // the canvas as it is now, unless the last frame was too recent.
    void Presented(const DisplayedWindow& window);

    // Whether the last frame has been given.
    bool Ended();
    FrameEncoder& Encoder() { return *encoder_; }

private:
    using Clock = std::chrono::steady_clock;

    uint64_t Stamp() const;

    const std::unique_ptr<FrameEncoder> encoder_;
    const Clock::time_point start_;
    Clock::time_point not_before_{};  // the display thread's

    std::mutex mutex_;
    bool ended_ = false;
    bool size_known_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint64_t frames_ = 0;
    uint64_t last_ms_ = 0;
};

}  // namespace kit
