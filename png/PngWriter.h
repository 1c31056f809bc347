// The one PNG encoder of the tree, on libpng: the headless display's
// snapshots and curves-icon's icons are both written by it.  It writes 8-bit
// RGB or RGBA images one row at a time, so that it needs no copy of the
// picture, and no chunk that changes from run to run: the same pixels always
// make the same bytes.
//
// It stands apart from the kit and the tools, so that a display links it
// without seeing the kit's insides and the tools without the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace curves::png {

struct Format {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;  // RGBA, 4 bytes a pixel; else RGB, 3
    bool srgb = false;   // an sRGB chunk says the colours are sRGB
};

// The image, a row at a time, top to bottom.  Row(y) returns the row's
// width x 3 or x 4 bytes, which stay valid until the next call.  Called from
// inside libpng, so it must not throw.
class Rows {
public:
    virtual ~Rows() = default;
    virtual const std::uint8_t* Row(std::uint32_t y) = 0;
};

// Where the encoded bytes go.  Write and Flush return false when they fail,
// and Failure() then says why.  Write and Flush are called from inside
// libpng, so they must not throw.
class Output {
public:
    virtual ~Output() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
    virtual bool Flush() = 0;
    virtual std::string Failure() const = 0;
};

// Encodes `rows` as `format` says into `output`.  False with the reason in
// `error`: the output's Failure() when it failed, otherwise libpng's own.
bool WritePng(const Format& format, Rows& rows, Output& output, std::string* error);

// Pixels as 32-bit values 0xAARRGGBB, row after row (a canvas), as the RGB
// rows of an image without alpha.
class ArgbRows final : public Rows {
public:
    ArgbRows(const std::uint32_t* pixels, std::uint32_t width);
    const std::uint8_t* Row(std::uint32_t y) override;

private:
    const std::uint32_t* pixels_;
    std::uint32_t width_;
    std::vector<std::uint8_t> row_;
};

// Bytes R, G, B, A for each pixel, row after row, as they are.
class RgbaRows final : public Rows {
public:
    RgbaRows(const std::uint8_t* bytes, std::uint32_t width) : bytes_(bytes), width_(width) {}
    const std::uint8_t* Row(std::uint32_t y) override;

private:
    const std::uint8_t* bytes_;
    std::uint32_t width_;
};

// A stdio stream; a write or flush that fails is told by its errno.
class FileOutput final : public Output {
public:
    explicit FileOutput(FILE* file) : file_(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;
    bool Flush() override;
    std::string Failure() const override;

private:
    FILE* file_;
    int error_ = 0;
};

// Appends to a string in memory; fails only when memory runs out.
class StringOutput final : public Output {
public:
    explicit StringOutput(std::string* bytes) : bytes_(bytes) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;
    bool Flush() override { return true; }
    std::string Failure() const override { return "not enough memory for the PNG image"; }

private:
    std::string* bytes_;
};

}  // namespace curves::png
