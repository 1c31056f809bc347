// Runs the real programs on the headless display and reads back what they
// leave: their output, exit status, digest lines and snapshots.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchDir.h"

namespace curves::test {

// Sanitizer builds run the long figures about ten times slower; every limit
// of these tests is scaled by this factor.
#ifdef CURVES_E2E_TIME_SCALE
inline constexpr int kTimeScale = CURVES_E2E_TIME_SCALE;
#else
inline constexpr int kTimeScale = 1;
#endif

// What `wait idle` is given in every script: far more than any figure
// takes, so that only a hang makes it fail.
inline constexpr const char* kWaitIdle = "wait idle 600\n";

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;       // exit status, or -1 when the program did not exit
    int signal = 0;        // the signal that ended it, if one did
    bool timed_out = false;
    double seconds = 0;    // from start to exit
};


// Runs bin/<program> with CURVES_DISPLAY=headless and CURVES_SCRIPT naming a
// file that holds `script`.  A program still running after `limit` (scaled
// by kTimeScale) is killed and the result says so.
RunResult RunProgram(const std::string& program, const std::string& script,
                     std::chrono::seconds limit = std::chrono::seconds(60));

// For failure messages: status, signal, time and both streams (shortened).
std::string Describe(const RunResult& result);

// Exit status 0, no signal, nothing on stderr.
testing::AssertionResult ExitedCleanly(const RunResult& result);

struct Segment {
    int number = 0;
    std::string event;  // "start", "press X Y" or "release X Y"
    std::uint64_t ops = 0;
    std::uint64_t hash = 0;
};

// The digest lines of a program's output, in order; other lines are skipped.
// A line that starts with "segment" but is malformed fails the test.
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

}  // namespace curves::test
