#include "AnimationWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <fcntl.h>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace curves::webp {

namespace {

// The frames a run holds at most, whatever their size: the file has a
// whole picture at the start of each run.
constexpr std::size_t kMostFramesInRun = 256;
// A run's timestamps are ints from its start: it ends long before they
// could overflow.
constexpr std::uint64_t kLongestRun = std::uint64_t(1) << 30;
// A RIFF file's size is 32 bits, counted after its first eight bytes.
constexpr std::uint64_t kLargestFile = 0xffffffffu;
constexpr std::size_t kHeadSize = 44;  // RIFF header 12, VP8X chunk 18, ANIM chunk 14

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A chunk's four-character tag.
void PutTag(std::uint8_t* p, const char (&tag)[5])
{
    for (int n = 0; n < 4; ++n)
        p[n] = std::uint8_t(tag[n]);
}

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int n = 0; n < 4; ++n)
        p[n] = std::uint8_t(v >> (8 * n));
}

// Whether every write to `stream` goes to the end of its file (O_APPEND).
bool Appends(FILE* stream)
{
    const int fd = fileno(stream);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    return flags >= 0 && (flags & O_APPEND) != 0;
}

// What libwebp says when an encoder fails, or a plain reason when it says
// nothing.
std::string Reason(const WebPAnimEncoder* encoder, const char* otherwise)
{
    const char* said = encoder ? WebPAnimEncoderGetError(const_cast<WebPAnimEncoder*>(encoder)) : nullptr;
    return said != nullptr && *said != '\0' ? said : otherwise;
}

}  // namespace

// One run of frames and the encoder that holds them.
struct AnimationWriter::Run {
    WebPAnimEncoder* encoder = nullptr;
    std::uint64_t start_ms = 0;
    std::size_t frames = 0;

    ~Run()
    {
        if (encoder != nullptr)
            WebPAnimEncoderDelete(encoder);
    }
};

AnimationWriter::AnimationWriter(FILE* out, std::size_t run_bytes) : out_(out), run_bytes_(run_bytes) {}

AnimationWriter::~AnimationWriter()
{
    run_.reset();
    if (body_ != nullptr && body_ != out_)
        std::fclose(body_);
}

bool AnimationWriter::Fail(std::string* error, const std::string& why)
{
    failed_ = true;
    run_.reset();
    *error = why;
    return false;
}

bool AnimationWriter::Put(const void* data, std::size_t size, std::string* error)
{
    if (size != 0 && std::fwrite(data, 1, size, body_) != size)
        return Fail(error, std::strerror(errno));
    body_size_ += size;
    if (body_size_ + kHeadSize - 8 > kLargestFile)
        return Fail(error, "the animation has grown larger than a WebP file can be (4 GiB)");
    return true;
}

bool AnimationWriter::StartRun(int width, int height, std::string* error)
{
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return Fail(error, "libwebp is not the version it was built with");
    // Only the first frame of a run is a whole picture: libwebp's key
    // frames would cost a second encoding of every frame near them.
    options.kmin = 0;
    options.kmax = 0;
    options.allow_mixed = 0;
    options.minimize_size = 0;
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0xffffffff;
    auto run = std::make_unique<Run>();
    run->encoder = WebPAnimEncoderNew(width, height, &options);
    if (run->encoder == nullptr)
        return Fail(error, "not enough memory for the WebP encoder");
    run_ = std::move(run);
    return true;
}

bool AnimationWriter::Add(const std::uint32_t* argb, int width, int height, std::uint64_t at_ms, std::string* error)
{
    if (failed_)
        return Fail(error, "an earlier frame failed");
    if (frames_ == 0) {
        if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
            return Fail(error, "a WebP frame is 1 to 16383 pixels a side, not " + std::to_string(width) + " x " +
                                   std::to_string(height));
        width_ = width;
        height_ = height;
        // A stream that can say where it is can go back to the start,
        // unless it appends (a file opened with `>>`), where every write
        // lands at the end wherever the stream was put.
        const long start = std::ftell(out_);
        if (start >= 0 && !Appends(out_) && std::fseek(out_, start, SEEK_SET) == 0) {
            body_ = out_;
            const std::uint8_t blank[kHeadSize] = {};
            if (std::fwrite(blank, 1, kHeadSize, out_) != kHeadSize)
                return Fail(error, std::strerror(errno));
        } else if ((body_ = std::tmpfile()) == nullptr) {
            return Fail(error, std::string("cannot make a temporary file: ") + std::strerror(errno));
        }
    } else {
        if (width != width_ || height != height_)
            return Fail(error, "the frames changed size from " + std::to_string(width_) + " x " +
                                   std::to_string(height_) + " to " + std::to_string(width) + " x " +
                                   std::to_string(height));
        if (at_ms <= last_ms_ || at_ms - last_ms_ > kLongestFrame)
            return Fail(error, "a frame comes 1 ms to " + std::to_string(kLongestFrame) + " ms after the one before");
    }

    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t most = std::max<std::size_t>(1, std::min(kMostFramesInRun, run_bytes_ / (pixels * 4)));
    if (run_ && (run_->frames >= most || at_ms - run_->start_ms >= kLongestRun) && !EndRun(at_ms, error))
        return false;
    if (!run_) {
        if (!StartRun(width, height, error))
            return false;
        run_->start_ms = at_ms;
    }

    opaque_.resize(pixels);
    for (std::size_t n = 0; n < pixels; ++n)
        opaque_[n] = argb[n] | 0xff000000u;
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return Fail(error, "libwebp is not the version it was built with");
    config.lossless = 1;
    config.method = 0;
    config.quality = 25;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return Fail(error, "libwebp is not the version it was built with");
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = opaque_.data();
    picture.argb_stride = width;
    const bool added = WebPAnimEncoderAdd(run_->encoder, &picture, int(at_ms - run_->start_ms), &config) != 0;
    if (!added)
        return Fail(error, Reason(run_->encoder, "the WebP encoder refused a frame"));
    ++run_->frames;
    ++frames_;
    last_ms_ = at_ms;
    return true;
}

bool AnimationWriter::EndRun(std::uint64_t end_ms, std::string* error)
{
    WebPAnimEncoder* encoder = run_->encoder;
    if (!WebPAnimEncoderAdd(encoder, nullptr, int(end_ms - run_->start_ms), nullptr))
        return Fail(error, Reason(encoder, "the WebP encoder refused the end of the animation"));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data))
        return Fail(error, Reason(encoder, "the WebP encoder could not put the animation together"));
    const bool written = WriteChunks(data.bytes, data.size, end_ms - run_->start_ms, error);
    WebPDataClear(&data);
    run_.reset();
    return written;
}

// Takes the frames out of the file libwebp made for one run.  A run whose
// frames were all alike comes back as one still picture (libwebp, and its
// muxer too, make a still of an animation of one whole frame), which goes
// in as one frame of the run's whole length: its picture's chunks in a
// frame chunk whose 16-byte header says where, how long and how.
bool AnimationWriter::WriteChunks(const std::uint8_t* data, std::size_t size, std::uint64_t duration_ms,
                                  std::string* error)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return Fail(error, "libwebp made something that is not a WebP file");
    std::vector<std::pair<std::size_t, std::size_t>> picture;  // a still's chunks: where, how long
    std::size_t picture_size = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint8_t* chunk = data + at;
        const std::size_t length = 8 + std::size_t(Le32(chunk + 4)) + (Le32(chunk + 4) & 1);
        if (length > size - at)
            return Fail(error, "libwebp made a WebP file that ends inside a chunk");
        if (std::memcmp(chunk, "VP8X", 4) == 0 && length == 18) {
            if (!have_head_)
                std::memcpy(head_ + 12, chunk, 18);
            else
                head_[20] |= chunk[8];  // alpha in any run: alpha in the file
        } else if (std::memcmp(chunk, "ANIM", 4) == 0 && length == 14) {
            if (!have_head_)
                std::memcpy(head_ + 30, chunk, 14);
            have_head_ = true;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            if (!Put(chunk, length, error))
                return false;
        } else if (std::memcmp(chunk, "VP8L", 4) == 0 || std::memcmp(chunk, "VP8 ", 4) == 0 ||
                   std::memcmp(chunk, "ALPH", 4) == 0) {
            picture.emplace_back(at, length);
            picture_size += length;
        }
        at += length;
    }
    if (picture.empty())
        return true;
    if (duration_ms > kLongestFrame)
        return Fail(error, "a still run is longer than a frame can last");
    if (!have_head_) {
        // The canvas and animation chunks that libwebp writes for a run of
        // two frames or more: the canvas's size, and a white background
        // for a viewer that paints one, played for ever.
        std::uint8_t* vp8x = head_ + 12;
        PutTag(vp8x, "VP8X");
        PutLe32(vp8x + 4, 10);
        for (int n = 0; n < 3; ++n) {
            vp8x[12 + n] = std::uint8_t((width_ - 1) >> (8 * n));
            vp8x[15 + n] = std::uint8_t((height_ - 1) >> (8 * n));
        }
        std::uint8_t* anim = head_ + 30;
        PutTag(anim, "ANIM");
        PutLe32(anim + 4, 6);
        PutLe32(anim + 8, 0xffffffff);
        have_head_ = true;
    }
    std::uint8_t frame[24] = {'A', 'N', 'M', 'F'};
    PutLe32(frame + 4, std::uint32_t(16 + picture_size));
    // At (0, 0), the canvas's size less one, the duration, and the flags:
    // no blending with the frame before (2), no disposal (0).
    for (int n = 0; n < 3; ++n) {
        frame[14 + n] = std::uint8_t((width_ - 1) >> (8 * n));
        frame[17 + n] = std::uint8_t((height_ - 1) >> (8 * n));
        frame[20 + n] = std::uint8_t(duration_ms >> (8 * n));
    }
    frame[23] = 0x02;
    if (!Put(frame, sizeof frame, error))
        return false;
    for (const auto& [where, length] : picture)
        if (!Put(data + where, length, error))
            return false;
    return true;
}

bool AnimationWriter::Finish(std::uint64_t end_ms, std::string* error)
{
    if (failed_)
        return Fail(error, "an earlier frame failed");
    if (frames_ == 0)
        return Fail(error, "an animation needs a frame");
    if (end_ms <= last_ms_ || end_ms - last_ms_ > kLongestFrame)
        return Fail(error, "the last frame lasts 1 ms to " + std::to_string(kLongestFrame) + " ms");
    if (!EndRun(end_ms, error))
        return false;
    if (!have_head_)
        return Fail(error, "libwebp made an animation without its canvas and animation chunks");
    PutTag(head_, "RIFF");
    PutLe32(head_ + 4, std::uint32_t(body_size_ + kHeadSize - 8));
    PutTag(head_ + 8, "WEBP");
    head_[20] |= 0x02;  // the animation flag
    if (body_ == out_) {
        const long end = std::ftell(out_);
        if (end < 0 || std::fseek(out_, end - long(body_size_ + kHeadSize), SEEK_SET) != 0 ||
            std::fwrite(head_, 1, kHeadSize, out_) != kHeadSize || std::fseek(out_, end, SEEK_SET) != 0)
            return Fail(error, std::strerror(errno));
    } else {
        if (std::fwrite(head_, 1, kHeadSize, out_) != kHeadSize)
            return Fail(error, std::strerror(errno));
        std::rewind(body_);
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, body_)) > 0)
            if (std::fwrite(buffer, 1, got, out_) != got)
                return Fail(error, std::strerror(errno));
        if (std::ferror(body_))
            return Fail(error, std::string("cannot read the temporary file back: ") + std::strerror(errno));
    }
    if (std::fflush(out_) != 0)
        return Fail(error, std::strerror(errno));
    return true;
}

}  // namespace curves::webp
