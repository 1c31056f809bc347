// A PNG file read back for a test: its pixels as 8-bit RGBA, row by row,
// through libpng's simplified API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace curves::test {

struct PngImage {
    int width = 0;
    int height = 0;
    std::uint32_t file_format = 0;  // the file's own pixel format (PNG_FORMAT_*)
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* At(int x, int y) const
    {
        return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
    // The pixel as 0xRRGGBB, its alpha left out.
    std::uint32_t Rgb(int x, int y) const
    {
        const std::uint8_t* p = At(x, y);
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
};

// Nothing, with libpng's reason in `error`, when `path` cannot be read or
// does not decode to its end.
std::optional<PngImage> ReadPngFile(const std::filesystem::path& path, std::string* error);

}  // namespace curves::test
