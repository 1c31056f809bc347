/*
 * Turns the bytes of an animated WebP into a list of full-canvas RGBA frames and answers lookups
 * by time and by pixel. The file reader only loads the bytes and hands them to the decoder, which
 * copies out each composited picture. Each frame starts where the previous one ended, so the time
 * lookup can scan them in order. On failure the result is empty and the reason goes to `error`,
 * which must not be null.
 */
#include "Webp.h"

#include <webp/demux.h>

#include <fstream>
#include <iterator>

namespace curves::test {

const WebpAnimation::Frame* WebpAnimation::At(int ms) const
{
    // Intervals are half-open: with frames ending at 40 and 100 ms, 40 gives the second frame and
    // 100 gives null.
    for (const Frame& frame : frames)
        if (ms >= frame.start_ms && ms < frame.end_ms)
            return &frame;
    return nullptr;
}

std::uint32_t WebpAnimation::Rgb(const Frame& frame, int width, int x, int y)
{
    // Four bytes a pixel, row after row: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4
    // = 92. `width` must be the canvas width, and the point must lie on the canvas.
    const std::uint8_t* p = &frame.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

std::uint8_t WebpAnimation::Alpha(const Frame& frame, int width, int x, int y)
{
    return frame.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3];
}

std::optional<WebpAnimation> DecodeWebpAnimation(const std::string& bytes, std::string* error)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        *error = "libwebp's demuxer is not the version it was built with";
        return std::nullopt;
    }
    // Set after the init call, which fills in the defaults and would overwrite these.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        *error = "not a WebP file that libwebp's demuxer reads (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    WebpAnimation animation;
    animation.width = int(info.canvas_width);
    animation.height = int(info.canvas_height);
    animation.loops = int(info.loop_count);
    int last = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;  // the end of the frame
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
            *error = "frame " + std::to_string(animation.frames.size()) + " does not decode";
            WebPAnimDecoderDelete(decoder);
            return std::nullopt;
        }
        WebpAnimation::Frame frame;
        frame.start_ms = last;
        frame.end_ms = timestamp;
        // The decoder owns `pixels` and reuses the buffer for the next frame, so the canvas is
        // copied.
        frame.rgba.assign(pixels, pixels + std::size_t(animation.width) * std::size_t(animation.height) * 4);
        animation.frames.push_back(std::move(frame));
        last = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    // `info` is a plain copy and outlives the decoder.
    if (animation.frames.size() != info.frame_count) {
        *error = "the file says " + std::to_string(info.frame_count) + " frames, and " +
                 std::to_string(animation.frames.size()) + " decode";
        return std::nullopt;
    }
    return animation;
}

std::optional<WebpAnimation> ReadWebpAnimation(const std::filesystem::path& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path.string();
        return std::nullopt;
    }
    // The extra parentheses keep this from parsing as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeWebpAnimation(bytes, error);
}

}  // namespace curves::test
