/*
 * Drives libpng to write a canvas into a stdio stream. WritePng keeps a Sink on its stack, which
 * libpng hands back to the callbacks: as the io pointer in Write and Flush, as the error pointer
 * in Error. An encoding failure jumps from Error to the setjmp in Encode, which returns false;
 * WritePng then frees the libpng structures and words the reason from what the Sink recorded.
 */
#include "Png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace kit {

namespace {

struct Sink {
    FILE* file;
    int error = 0;                  // errno of a write that failed
    const char* message = nullptr;  // libpng's own complaint
};

void Write(png_structp png, png_bytep data, png_size_t size)
{
    Sink& sink = *static_cast<Sink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, sink.file) != size) {
        // A short write may leave errno at 0; EIO then keeps `error` nonzero, which is how Error
        // and WritePng tell a stream failure from one of libpng's own.
        sink.error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void Flush(png_structp png)
{
    Sink& sink = *static_cast<Sink*>(png_get_io_ptr(png));
    if (std::fflush(sink.file) != 0) {
        sink.error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void Error(png_structp png, png_const_charp message)
{
    Sink& sink = *static_cast<Sink*>(png_get_error_ptr(png));
    // The png_error calls in Write and Flush arrive here too. Their errno says more than "write
    // failed", so that text is not kept.
    if (sink.error == 0)
        sink.message = message;
    // libpng requires that its error handler does not return.
    png_longjmp(png, 1);
}

// Without a handler of ours, libpng would print its warnings to standard error.
void Warning(png_structp, png_const_charp) {}

// Everything between setjmp and the end holds only plain values, so that
// the jump back skips no destructor.
bool Encode(png_structp png, png_infop info, int32_t width, int32_t height, const uint32_t* pixels, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The canvas holds sRGB colours; the chunk says so, as every snapshot
    // has said it, so that a viewer shows them unchanged.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from = pixels + size_t(y) * size_t(width);
        for (size_t x = 0; x < size_t(width); ++x) {
            // The casts keep the low byte, so 0xFF336699 gives 33, 66, 99 and the alpha is
            // dropped.
            row[3 * x] = png_byte(from[x] >> 16);
            row[3 * x + 1] = png_byte(from[x] >> 8);
            row[3 * x + 2] = png_byte(from[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(FILE* file, int32_t width, int32_t height, const uint32_t* pixels, std::string* error)
{
    Sink sink{file};
    std::vector<png_byte> row(size_t(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Error, Warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "not enough memory for the PNG encoder";
        return false;
    }
    png_set_write_fn(png, &sink, Write, Flush);
    const bool written = Encode(png, info, width, height, pixels, row.data());
    png_destroy_write_struct(&png, &info);
    if (!written)
        *error = sink.error != 0 ? std::strerror(sink.error) : (sink.message ? sink.message : "libpng failed");
    return written;
}

}  // namespace kit
