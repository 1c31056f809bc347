#include "Png.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
              std::string* error)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t n = 0; n < pixels.size(); ++n) {
        rgb[3 * n] = uint8_t(pixels[n] >> 16);
        rgb[3 * n + 1] = uint8_t(pixels[n] >> 8);
        rgb[3 * n + 2] = uint8_t(pixels[n]);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + (written ? std::strerror(errno) : image.message);
        // A half-written picture goes; a device or a pipe that refused the
        // data is left where it is.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace kit
