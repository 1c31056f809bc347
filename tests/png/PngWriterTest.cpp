// The PNG encoder of png/: what it writes decodes to the pixels it was given,
// carries an sRGB chunk only when asked and nothing that changes from run to
// run, and a failing output fails the image with the output's own reason.
#include "Png.h"
#include "PngWriter.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace curves;

constexpr std::uint32_t kWidth = 5;
constexpr std::uint32_t kHeight = 3;

// A canvas whose every channel of every pixel differs from its neighbours',
// alpha included, so that a channel out of place shows.
std::vector<std::uint32_t> Canvas()
{
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            pixels.push_back(0x10u * x << 24 | (0x11u * x + y) << 16 | (0x21u * y + x) << 8 | (0xf0u - 7 * x - y));
    return pixels;
}

std::string Encode(const png::Format& format, png::Rows& rows)
{
    std::string bytes;
    png::StringOutput output(&bytes);
    std::string error;
    EXPECT_TRUE(png::WritePng(format, rows, output, &error)) << error;
    return bytes;
}

test::PngImage Decode(const std::string& bytes)
{
    const test::ScratchDir scratch;
    const fs::path path = scratch / "image.png";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    const std::optional<test::PngImage> image = test::ReadPngFile(path, &error);
    EXPECT_TRUE(image) << error;
    return image.value_or(test::PngImage{});
}

// The types of the file's chunks, in order.
std::vector<std::string> Chunks(const std::string& bytes)
{
    std::vector<std::string> types;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.compare(0, signature.size(), signature) != 0)
        return {"no PNG signature"};
    for (std::size_t at = signature.size(); at + 8 <= bytes.size();) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | std::uint8_t(bytes[at + i]);
        types.push_back(bytes.substr(at + 4, 4));
        at += 12 + std::size_t(length);
    }
    return types;
}

TEST(PngWriter, CanvasPixelsAreRgbRowsWithoutTheirAlpha)
{
    const std::vector<std::uint32_t> pixels = Canvas();
    png::ArgbRows rows(pixels.data(), kWidth);
    const test::PngImage image = Decode(Encode({.width = kWidth, .height = kHeight}, rows));
    ASSERT_EQ(image.width, int(kWidth));
    ASSERT_EQ(image.height, int(kHeight));
    EXPECT_EQ(image.file_format, png_uint_32(PNG_FORMAT_RGB));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            EXPECT_EQ(image.Rgb(int(x), int(y)), pixels[y * kWidth + x] & 0xffffffu) << x << ", " << y;
            EXPECT_EQ(image.At(int(x), int(y))[3], 255) << x << ", " << y;
        }
}

TEST(PngWriter, RgbaBytesStayAsTheyAre)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t n = 0; n < kWidth * kHeight * 4; ++n)
        bytes.push_back(std::uint8_t(n * 37 + 11));
    png::RgbaRows rows(bytes.data(), kWidth);
    const test::PngImage image = Decode(Encode({.width = kWidth, .height = kHeight, .alpha = true}, rows));
    EXPECT_EQ(image.file_format, png_uint_32(PNG_FORMAT_RGBA));
    EXPECT_EQ(image.rgba, bytes);
}

// The snapshots say their colours are sRGB, the icons do not; neither
// carries a time or any other chunk that would make the same pixels come
// out as other bytes.
TEST(PngWriter, ChunksAreTheHeaderTheColourSpaceWhenAskedAndTheData)
{
    const std::vector<std::uint32_t> pixels = Canvas();
    for (const bool srgb : {false, true}) {
        png::ArgbRows rows(pixels.data(), kWidth);
        const std::vector<std::string> expected = srgb ? std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}
                                                       : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(Chunks(Encode({.width = kWidth, .height = kHeight, .srgb = srgb}, rows)), expected)
            << "srgb " << srgb;
    }
}

// Takes `allowed` writes, then refuses.
class RefusingOutput final : public png::Output {
public:
    explicit RefusingOutput(int allowed) : allowed_(allowed) {}
    bool Write(const std::uint8_t*, std::size_t) override { return allowed_-- > 0; }
    bool Flush() override { return true; }
    std::string Failure() const override { return "the output refused"; }

private:
    int allowed_;
};

TEST(PngWriter, AFailedWriteFailsTheImageWithTheOutputsReason)
{
    const std::vector<std::uint32_t> pixels = Canvas();
    for (const int allowed : {0, 1, 3}) {
        png::ArgbRows rows(pixels.data(), kWidth);
        RefusingOutput output(allowed);
        std::string error;
        EXPECT_FALSE(png::WritePng({.width = kWidth, .height = kHeight}, rows, output, &error)) << allowed;
        EXPECT_EQ(error, "the output refused") << allowed;
    }
}

// A stream that cannot take the bytes is told by its errno: one opened for
// reading refuses at once, a full device once its buffer overflows.
TEST(PngWriter, AFileThatRefusesTellsItsErrno)
{
    const test::ScratchDir scratch;
    const fs::path readable = scratch / "readable";
    std::ofstream(readable) << "x";
    // Pixels that do not compress, so that the file outgrows stdio's buffer.
    constexpr std::uint32_t kSide = 256;
    std::vector<std::uint32_t> noise(std::size_t(kSide) * kSide);
    std::uint32_t state = 1;
    for (std::uint32_t& pixel : noise)
        pixel = state = state * 1664525u + 1013904223u;
    struct Case {
        fs::path path;
        int error;
    };
    for (const Case& c : {Case{readable, EBADF}, Case{"/dev/full", ENOSPC}}) {
        FILE* file = std::fopen(c.path.c_str(), c.error == EBADF ? "rb" : "wb");
        ASSERT_NE(file, nullptr) << c.path << ": " << std::strerror(errno);
        png::ArgbRows rows(noise.data(), kSide);
        png::FileOutput output(file);
        std::string error;
        EXPECT_FALSE(png::WritePng({.width = kSide, .height = kSide}, rows, output, &error)) << c.path;
        EXPECT_EQ(error, std::strerror(c.error)) << c.path;
        std::fclose(file);
    }
}

}  // namespace
