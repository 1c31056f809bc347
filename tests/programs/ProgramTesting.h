// What the end-to-end tests share: runs of the real programs on the headless
// display, judged by their exit, their digest lines and their snapshots.
#pragma once

#include "Digest.h"
#include "Headless.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace curves::test {

// What `wait idle` is given in every script: far more than any figure
// takes, so that only a hang makes it fail.
inline constexpr const char* kWaitIdle = "wait idle 600\n";

// Runs bin/<program> on the headless display with `script` as its script
// file.  A program still running after `seconds` (scaled by TimeScale()) is
// killed and the result says so.
Exit RunProgram(const std::string& program, const std::string& script, double seconds = kWatchdog);

// Exit status 0, no signal, nothing on stderr.
testing::AssertionResult ExitedCleanly(const Exit& exit);

// The segments of every digest in a program's output, in order; output
// that is not all segment lines fails the test.
std::vector<Segment> ParseDigest(const std::string& out);

// An RGB picture, 0xRRGGBB per pixel, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0xFFFFFF)
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill)
    {
    }
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    void Set(int x, int y, std::uint32_t rgb) { pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = rgb; }
    // Keeps what fits at the top left and fills the rest with white, as a
    // window does when it grows or shrinks.
    void Resize(int w, int h);
    // Paints the rectangle (inclusive, clipped) white.
    void Erase(int left, int top, int right, int bottom);
};

inline constexpr std::uint32_t kWhite = 0xFFFFFF;

// Reads a PNG written by `snapshot`; fails the test when it cannot.
Image ReadPng(const std::filesystem::path& path);

// Same size and every pixel equal; otherwise names the first differences.
testing::AssertionResult SameImage(const Image& actual, const Image& expected);

// An animation written by `animate`, read back by libwebp's demuxer: the
// picture shown at each multiple of its frames' length, as a viewer shows
// it.  Every frame must be opaque, and the whole a whole number of frames
// long; otherwise the test fails and the list is empty.
std::vector<Image> ReadAnimationFrames(const std::filesystem::path& path, int frame_ms = 40);
std::vector<Image> AnimationFrames(const std::string& bytes, int frame_ms = 40);

}  // namespace curves::test
