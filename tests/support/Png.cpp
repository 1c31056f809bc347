/*
 * Decodes a PNG file in libpng's two steps: the header first, then the pixels into a buffer sized
 * from it.
 */
#include "Png.h"

#include <png.h>

namespace curves::test {

std::optional<PngImage> ReadPngFile(const std::filesystem::path& path, std::string* error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read " + path.string() + ": " + png.message;
        return std::nullopt;
    }
    PngImage image;
    image.width = int(png.width);
    image.height = int(png.height);
    // Saved before the next line replaces it with the format to decode to, on which PNG_IMAGE_SIZE
    // depends.
    image.file_format = png.format;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        *error = "cannot decode " + path.string() + ": " + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace curves::test
