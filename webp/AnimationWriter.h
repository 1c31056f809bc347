// The one WebP encoder of the tree, on libwebp: a lossless animated WebP
// written frame by frame, as the headless display's `animate`, the window's
// recording and the page's Save animation make them.
//
// libwebp's animation encoder (WebPAnimEncoder) keeps every frame it has
// encoded until the end, so a long animation would need memory without
// bound.  This writer gives it a run of frames at a time: each run, up to
// a size in memory, is encoded by an encoder of its own, whose frames go
// out to the file as soon as the run is complete.  The first frame of each
// run is a whole picture, the others only what changed; a frame equal to
// the one before adds no picture, only time to the one shown.  Every byte of
// the file comes from libwebp but the 44 bytes in front (the RIFF header,
// and the canvas and animation chunks that libwebp wrote for the first run,
// with the sizes and flags of the whole file) and, for a run whose frames
// were all alike, which libwebp gives back as one still picture, the 24
// bytes that make that picture a frame.
//
// The pixels are 32-bit values 0xAARRGGBB (a canvas), and every frame is
// written opaque: the alpha the pixels hold is left out, as a snapshot
// leaves it out.  The same frames always make the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace curves::webp {

// The longest a frame may be shown, in milliseconds: what a frame of the
// file can hold (24 bits).
inline constexpr std::uint64_t kLongestFrame = (1u << 24) - 1;

class AnimationWriter {
public:
    // The file goes to `out`, which stays the caller's.  A stream that
    // cannot seek back (a pipe), or that appends, gets the whole file at
    // Finish(); until then it waits in an unnamed temporary file.
    // `run_bytes` is how much memory the frames of one run may take as
    // pixels.
    explicit AnimationWriter(FILE* out, std::size_t run_bytes = std::size_t(32) << 20);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&) = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    // The frame shown from `at_ms` (milliseconds from the start of the
    // animation, the first frame's 0) until the next one.  Each frame comes
    // at least 1 ms after the one before, and has the first one's size.
    // False with the reason in `error`; the writer is then of no more use.
    bool Add(const std::uint32_t* argb, int width, int height, std::uint64_t at_ms, std::string* error);
    // The last frame ends at `end_ms`; everything is written and flushed.
    // False with the reason in `error`.
    bool Finish(std::uint64_t end_ms, std::string* error);

    // How many frames and bytes have gone out so far.
    std::uint64_t Frames() const { return frames_; }

private:
    struct Run;

    bool StartRun(int width, int height, std::string* error);
    bool EndRun(std::uint64_t end_ms, std::string* error);
    bool WriteChunks(const std::uint8_t* data, std::size_t size, std::uint64_t duration_ms, std::string* error);
    bool Put(const void* data, std::size_t size, std::string* error);
    bool Fail(std::string* error, const std::string& why);

    FILE* out_;
    FILE* body_ = nullptr;  // where the frames go: `out_`, or the temporary file
    std::size_t run_bytes_;
    std::unique_ptr<Run> run_;
    std::vector<std::uint32_t> opaque_;  // the frame being added, made opaque
    int width_ = 0;
    int height_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t last_ms_ = 0;
    std::uint64_t body_size_ = 0;  // the chunks after the 44 bytes in front
    std::uint8_t head_[44] = {};   // RIFF header, VP8X and ANIM chunks
    bool have_head_ = false;
    bool failed_ = false;
};

}  // namespace curves::webp
