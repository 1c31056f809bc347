// An animated WebP file read back for a test, by libwebp's own demuxer and
// decoder (WebPAnimDecoder), which composites each frame onto the ones
// before it as a viewer shows them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace curves::test {

struct WebpAnimation {
    struct Frame {
        int start_ms = 0;                // shown from here
        int end_ms = 0;                  // until here
        std::vector<std::uint8_t> rgba;  // the whole canvas as shown, 8-bit RGBA
    };
    int width = 0;
    int height = 0;
    int loops = 0;  // 0: for ever
    std::vector<Frame> frames;

    // How long the whole animation lasts.
    int Duration() const { return frames.empty() ? 0 : frames.back().end_ms; }
    // The frame shown at `ms`, or null past the end.
    const Frame* At(int ms) const;
    // The pixel as 0xRRGGBB, and its alpha.
    static std::uint32_t Rgb(const Frame& frame, int width, int x, int y);
    static std::uint8_t Alpha(const Frame& frame, int width, int x, int y);
};

// Nothing, with the reason in `error`, when the bytes are not an animated
// WebP that decodes to its end.
std::optional<WebpAnimation> DecodeWebpAnimation(const std::string& bytes, std::string* error);
std::optional<WebpAnimation> ReadWebpAnimation(const std::filesystem::path& path, std::string* error);

}  // namespace curves::test
