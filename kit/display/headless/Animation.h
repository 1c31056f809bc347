// The frames of `animate`: the window's view, frame k shown from k x MS
// milliseconds on, handed to an encoder beside the window's thread.
#pragma once

#include <DisplayContract.h>

#include "../record/FrameEncoder.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kit {

class Animation final : public FrameSink {
public:
    Animation(std::unique_ptr<FrameEncoder> encoder, uint32_t frame_ms, int line)
        : encoder_(std::move(encoder)), frame_ms_(frame_ms), line_(line)
    {
    }

    // With the window locked, in whichever thread the window calls it.
    void Frame(const uint32_t* pixels, int32_t width, int32_t height, bool last) override
    {
        encoder_->Add(pixels, width, height, frames_ * frame_ms_);
        ++frames_;
        if (last) {
            encoder_->End(frames_ * frame_ms_);
            ended_.store(true);
        }
    }

    // Whether the last frame has been given.
    bool Ended() const { return ended_.load(); }
    // The script's line that started it.
    int Line() const { return line_; }
    FrameEncoder& Encoder() { return *encoder_; }

private:
    const std::unique_ptr<FrameEncoder> encoder_;
    const uint64_t frame_ms_;
    const int line_;
    uint64_t frames_ = 0;  // guarded by the window's lock
    std::atomic<bool> ended_{false};
};

}  // namespace kit
