/*
 * Encodes an image as PNG through libpng, pulling pixels one row at a time from a Rows and pushing
 * the encoded bytes to an Output. WritePng owns the libpng structs and a State that the callbacks
 * reach through libpng's pointers. A failure in a callback goes through png_error to Error, which
 * jumps back into Encode; WritePng then frees the structs and picks the error text.
 */
#include "PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

namespace curves::png {

namespace {

struct State {
    Output* output;
    bool output_failed = false;
    const char* message = nullptr;  // libpng's own complaint
};

void Write(png_structp png, png_bytep data, png_size_t size)
{
    State& state = *static_cast<State*>(png_get_io_ptr(png));
    if (!state.output->Write(data, size)) {
        state.output_failed = true;
        // png_error does not return: it calls Error, which sees output_failed set and leaves the
        // message alone, so the caller gets the output's own reason.
        png_error(png, "write failed");
    }
}

void Flush(png_structp png)
{
    State& state = *static_cast<State*>(png_get_io_ptr(png));
    if (!state.output->Flush()) {
        state.output_failed = true;
        png_error(png, "write failed");
    }
}

void Error(png_structp png, png_const_charp message)
{
    State& state = *static_cast<State*>(png_get_error_ptr(png));
    if (!state.output_failed)
        state.message = message;
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// Everything between setjmp and the end holds only plain values, so that
// the jump back skips no destructor.
bool Encode(png_structp png, png_infop info, const Format& format, Rows& rows)
{
    // Zero on the first pass; a jump from Error lands here again with 1. It must come before the
    // libpng calls below, which may all jump.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, format.width, format.height, 8, format.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (format.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < format.height; ++y)
        png_write_row(png, rows.Row(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(const Format& format, Rows& rows, Output& output, std::string* error)
{
    State state{&output};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, Error, Warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Also reached with png null, which libpng accepts, so one path serves both failed
        // allocations.
        png_destroy_write_struct(&png, nullptr);
        *error = "not enough memory for the PNG encoder";
        return false;
    }
    png_set_write_fn(png, &state, Write, Flush);
    const bool written = Encode(png, info, format, rows);
    png_destroy_write_struct(&png, &info);
    if (!written)
        *error = state.output_failed ? output.Failure() : (state.message ? state.message : "libpng failed");
    return written;
}

ArgbRows::ArgbRows(const std::uint32_t* pixels, std::uint32_t width)
    : pixels_(pixels), width_(width), row_(std::size_t(width) * 3)
{
}

const std::uint8_t* ArgbRows::Row(std::uint32_t y)
{
    // Widened before multiplying, so a large image does not wrap at 32 bits.
    const std::uint32_t* from = pixels_ + std::size_t(y) * width_;
    for (std::size_t x = 0; x < width_; ++x) {
        // Alpha is dropped: 0xff336699 becomes 33 66 99. The buffer is reused, so a row lasts only
        // until the next call.
        row_[3 * x] = std::uint8_t(from[x] >> 16);
        row_[3 * x + 1] = std::uint8_t(from[x] >> 8);
        row_[3 * x + 2] = std::uint8_t(from[x]);
    }
    return row_.data();
}

const std::uint8_t* RgbaRows::Row(std::uint32_t y) { return bytes_ + std::size_t(y) * width_ * 4; }

bool FileOutput::Write(const std::uint8_t* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, file_) == size)
        return true;
    // EIO stands in when errno is zero, so that Failure() does not describe a success.
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool FileOutput::Flush()
{
    if (std::fflush(file_) == 0)
        return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

std::string FileOutput::Failure() const { return std::strerror(error_); }

bool StringOutput::Write(const std::uint8_t* data, std::size_t size)
{
    // Caught here, since an exception must not unwind through libpng's C frames.
    try {
        bytes_->append(reinterpret_cast<const char*>(data), size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace curves::png
