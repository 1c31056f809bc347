/*
 * Turns one scripted program run into values a test can compare: an exit, a flat list of digest
 * segments, and pictures with one 0xRRGGBB number per pixel. The functions that decode output or
 * files record a non-fatal test failure when decoding fails and return an empty value, so the
 * calling test keeps running and has to check sizes before it indexes. The exit and picture checks
 * return an AssertionResult instead and leave the verdict to the caller's EXPECT or ASSERT.
 */
#include "ProgramTesting.h"

#include "Png.h"
#include "Webp.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace curves::test {

Exit RunProgram(const std::string& program, const std::string& script, double seconds)
{
    return RunScript(program, script, seconds * TimeScale());
}

testing::AssertionResult ExitedCleanly(const Exit& exit)
{
    if (exit.status == 0 && exit.err.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected exit status 0 and an empty stderr; got " << Describe(exit);
}

std::vector<Segment> ParseDigest(const std::string& out)
{
    std::string error;
    const auto digests = ParseDigests(out, &error);
    if (!digests) {
        ADD_FAILURE() << error;
        return {};
    }
    // A script may ask for several digests; their segments are joined end to end, so an index
    // counts across all of them.
    std::vector<Segment> segments;
    for (const std::vector<Segment>& digest : *digests)
        segments.insert(segments.end(), digest.begin(), digest.end());
    return segments;
}

void Image::Resize(int w, int h)
{
    // A new Image starts out white, which fills whatever the old picture does not cover. The copy
    // goes pixel by pixel because a new width moves the start of every row after the first.
    Image larger(w, h);
    for (int y = 0; y < std::min(h, height); ++y)
        for (int x = 0; x < std::min(w, width); ++x)
            larger.Set(x, y, At(x, y));
    *this = std::move(larger);
}

void Image::Erase(int left, int top, int right, int bottom)
{
    // Both edges are included: 20 30 100 120 on a 151 x 151 picture clears 81 x 91 pixels. A
    // rectangle wholly outside the picture clears nothing.
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x)
            Set(x, y, kWhite);
}

Image ReadPng(const std::filesystem::path& path)
{
    std::string error;
    const std::optional<PngImage> png = ReadPngFile(path, &error);
    if (!png) {
        ADD_FAILURE() << error;
        return {};
    }
    Image image(png->width, png->height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.Set(x, y, png->Rgb(x, y));
    return image;
}

namespace {

// The error is taken by reference because the callers fill it while evaluating the first argument;
// a by-value copy could be made before that. `frame_ms` must be positive, as it is both divisor
// and loop step.
std::vector<Image> Frames(const std::optional<WebpAnimation>& animation, const std::string& error, int frame_ms)
{
    if (!animation) {
        ADD_FAILURE() << error;
        return {};
    }
    if (animation->Duration() % frame_ms != 0) {
        ADD_FAILURE() << "the animation lasts " << animation->Duration() << " ms, not a multiple of " << frame_ms;
        return {};
    }
    std::vector<Image> frames;
    // Sampling by time repeats a picture that stays up longer: 120 ms at 40 ms a frame gives three
    // entries.
    for (int ms = 0; ms < animation->Duration(); ms += frame_ms) {
        const WebpAnimation::Frame* frame = animation->At(ms);
        Image image(animation->width, animation->height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Image has no alpha channel, so a see-through pixel would otherwise pass
                // unnoticed.
                if (WebpAnimation::Alpha(*frame, image.width, x, y) != 255) {
                    ADD_FAILURE() << "the frame at " << ms << " ms is not opaque at (" << x << ", " << y << ")";
                    return {};
                }
                image.Set(x, y, WebpAnimation::Rgb(*frame, image.width, x, y));
            }
        frames.push_back(std::move(image));
    }
    return frames;
}

}  // namespace

std::vector<Image> ReadAnimationFrames(const std::filesystem::path& path, int frame_ms)
{
    std::string error;
    return Frames(ReadWebpAnimation(path, &error), error, frame_ms);
}

std::vector<Image> AnimationFrames(const std::string& bytes, int frame_ms)
{
    std::string error;
    return Frames(DecodeWebpAnimation(bytes, &error), error, frame_ms);
}

testing::AssertionResult SameImage(const Image& actual, const Image& expected)
{
    // Equal sizes also keep the loops below within both pixel arrays.
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height
                                           << ", expected " << expected.width << " x " << expected.height;
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && ++differing <= 5) {
                char text[96];
                std::snprintf(text, sizeof text, "\n  (%d, %d) is %06x, expected %06x", x, y, actual.At(x, y),
                              expected.At(x, y));
                first << text;
            }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ:" << first.str();
}

}  // namespace curves::test
