/*
 * Encodes through libpng straight into the caller's string. EncodePng hands one Sink on its stack
 * to libpng as both error and I/O pointer; Encode sets the jump target and writes the rows, while
 * Append collects the bytes. A failure goes through Error, which keeps the message and jumps back
 * into Encode, so that EncodePng still destroys libpng's structures before it reports.
 */
#include "Png.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace curves::icons {

namespace {

struct Sink {
    std::string* bytes;
    const char* message = nullptr;  // libpng's complaint
};

void Append(png_structp png, png_bytep data, png_size_t size)
{
    Sink& sink = *static_cast<Sink*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        sink.bytes->append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    // The jump leaves from here, outside the handler, so that no exception
    // is left half caught.
    if (!appended)
        png_error(png, "not enough memory for the PNG image");
}

// Needed although it does nothing: given a null flush function, libpng may fall back on its stdio
// one, which takes the I/O pointer for a FILE.
void Flush(png_structp) {}

// libpng requires that an error handler never return, hence the jump.
void Error(png_structp png, png_const_charp message)
{
    static_cast<Sink*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// Everything between setjmp and the end holds only plain values, so that
// the jump back skips no destructor.
bool Encode(png_structp png, png_infop info, const Pixels& pixels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const auto size = static_cast<png_uint_32>(pixels.size);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed at four bytes a pixel: with size 16, row 2 starts at byte 128.
    for (png_uint_32 y = 0; y < size; ++y)
        png_write_row(png, &pixels.rgba[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool EncodePng(const Pixels& pixels, std::string* png, std::string* error)
{
    png->clear();
    Sink sink{png};
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Error, Warning);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        *error = "not enough memory for the PNG encoder";
        return false;
    }
    png_set_write_fn(writer, &sink, Append, Flush);
    const bool written = Encode(writer, info, pixels);
    png_destroy_write_struct(&writer, &info);
    if (!written)
        *error = sink.message != nullptr ? sink.message : "libpng failed";
    return written;
}

}  // namespace curves::icons
