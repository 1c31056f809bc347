/*
 * Reads the link /proc/self/exe to learn where the executable is, and derives both the program's
 * name and its icon's path from that, so neither depends on the current folder. The PNG is decoded
 * by libpng straight into a new SDL surface, so SDL's table must be loaded before an icon is.
 */
#include "SdlIcon.h"

#include "SdlLibrary.h"

#include <png.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace kit {

namespace {

std::string ExecutablePath()
{
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    return std::string(exe, size_t(length));
}

std::string IconPath()
{
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // An executable /usr/bin/dots gives /usr/bin/../share/icons/hicolor/64x64/apps/dots.png.
    return path.substr(0, slash) + "/../share/icons/hicolor/64x64/apps/" + path.substr(slash + 1) + ".png";
}

}  // namespace

std::string ProgramName()
{
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

SDL_Surface* LoadProgramIcon()
{
    const std::string path = IconPath();
    if (path.empty())
        return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return nullptr;
    // libpng converts whatever the file holds to four bytes a pixel in this order, which
    // SDL_PIXELFORMAT_RGBA32 matches on either byte order.
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        png_image_free(&image);
        return nullptr;
    }
    SDL_Surface* icon = Sdl().SDL_CreateRGBSurfaceWithFormat(0, int(image.width), int(image.height), 32,
                                                             SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) {
        png_image_free(&image);
        return nullptr;
    }
    // This call releases libpng's own state even when it fails, so only the surface is left to
    // free.
    if (!png_image_finish_read(&image, nullptr, icon->pixels, icon->pitch, nullptr)) {
        Sdl().SDL_FreeSurface(icon);
        return nullptr;
    }
    return icon;
}

}  // namespace kit
