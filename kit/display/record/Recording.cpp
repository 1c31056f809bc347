#include "Recording.h"

#include <algorithm>

namespace kit {

namespace {

// The share of the window's time its thread may spend held up by the
// copies of a recording's frames.
constexpr double kHeldShare = 0.05;

}  // namespace

Recording::Recording(std::unique_ptr<FrameEncoder> encoder) : encoder_(std::move(encoder)), start_(Clock::now()) {}

void Recording::Frame(const uint32_t* pixels, int32_t width, int32_t height, bool last)
{
    std::lock_guard lock(mutex_);
    if (ended_)
        return;
    if (!size_known_) {
        width_ = width;
        height_ = height;
        size_known_ = true;
    }
    const uint64_t at = Stamp();
    // A frame of another size than the first ends the recording: the window
    // had changed size before the display could say so.  The first and the
    // last frame wait for room; the others are dropped while the encoder is
    // behind.
    const bool same = width == width_ && height == height_;
    if (same && encoder_->Add(pixels, width, height, at, last || frames_ == 0)) {
        ++frames_;
        last_ms_ = at;
    }
    if (last || !same) {
        encoder_->End(last_ms_ + kLastFrameMs);
        ended_ = true;
    }
}

void Recording::Presented(const DisplayedWindow& window)
{
    if (Clock::now() < not_before_ || Ended())
        return;
    const Clock::time_point before = Clock::now();
    window.ReadCanvas([&](const uint32_t* pixels, int32_t width,
                          int32_t height) { Frame(pixels, width, height, false); },
                      DisplayedWindow::Read::kMore);
    const Clock::duration held = Clock::now() - before;
    not_before_ = Clock::now() + std::max<Clock::duration>(std::chrono::milliseconds(kLeastFrameMs),
                                                           std::chrono::duration_cast<Clock::duration>(
                                                               held * ((1 - kHeldShare) / kHeldShare)));
}

bool Recording::Ended()
{
    std::lock_guard lock(mutex_);
    return ended_;
}

// Milliseconds since the recording began, each frame at least kLeastFrameMs
// after the one before and at most an hour after it (a frame of the file
// lasts at most 4.6 hours): a window left alone with a recording on shows
// its picture for an hour in the file.
uint64_t Recording::Stamp() const
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    if (frames_ == 0)
        return 0;
    return std::clamp<uint64_t>(uint64_t(since), last_ms_ + kLeastFrameMs, last_ms_ + uint64_t(3600) * 1000);
}

}  // namespace kit
