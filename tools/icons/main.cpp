// curves-icon: writes a program's desktop icon.
//
//   curves-icon PROGRAM FILE.svg         the scalable icon
//   curves-icon PROGRAM FILE.png [SIZE]  the same picture as SIZE x SIZE
//                                        RGBA pixels (default 64)
//
// PROGRAM is one of the programs of cmake/Programs.cmake.  Exit status 0 on
// success, 1 when FILE cannot be written, 2 for a malformed command line.
// Every failure is one line on stderr.
#include "Figure.h"
#include "Icons.h"
#include "PngWriter.h"
#include "Raster.h"
#include "Shapes.h"
#include "Svg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultSize = 64;
constexpr int kLeastSize = 16;
constexpr int kMostSize = 512;

int Usage(const std::string& message)
{
    std::string programs;
    for (const curves::icons::Icon& icon : curves::icons::kIcons) {
        if (!programs.empty())
            programs += '|';
        programs += icon.program;
    }
    std::fprintf(stderr, "curves-icon: %s\nusage: curves-icon %s FILE.svg|FILE.png [SIZE]\n", message.c_str(),
                 programs.c_str());
    return 2;
}

const curves::icons::Icon* FindIcon(std::string_view program)
{
    for (const curves::icons::Icon& icon : curves::icons::kIcons)
        if (icon.program == program)
            return &icon;
    return nullptr;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A whole decimal number from kLeastSize to kMostSize, or 0.
int ParseSize(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int size = std::stoi(text);
    return size >= kLeastSize && size <= kMostSize ? size : 0;
}

// Writes `bytes` to a temporary beside `path` and renames it over `path`, so
// that a failed run never leaves half an icon for the build to install.
bool Write(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        std::remove(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace curves::icons;
    if (argc != 3 && argc != 4)
        return Usage("expected a program, a file and perhaps a size, got " + std::to_string(argc - 1) + " arguments");
    const Icon* icon = FindIcon(argv[1]);
    if (icon == nullptr)
        return Usage(std::string("no icon for \"") + argv[1] + "\"");
    const std::string path = argv[2];
    const bool png = EndsWith(path, ".png");
    if (!png && !EndsWith(path, ".svg"))
        return Usage("\"" + path + "\" names neither an .svg nor a .png file");
    if (!png && argc == 4)
        return Usage("a size is for a .png file only");
    const int size = argc == 4 ? ParseSize(argv[3]) : kDefaultSize;
    if (size == 0)
        return Usage(std::string("the size \"") + argv[3] + "\" is not a number from " + std::to_string(kLeastSize) +
                     " to " + std::to_string(kMostSize));

    const Shapes shapes = ChooseShapes(*icon, EvaluateFigure(*icon));
    std::string bytes;
    if (!png) {
        bytes = DrawSvg(*icon, shapes);
    } else {
        // 8-bit RGBA, with no chunk that changes from run to run.
        const Pixels pixels = DrawRaster(shapes, size);
        const curves::png::Format format{
            .width = uint32_t(pixels.size), .height = uint32_t(pixels.size), .alpha = true, .srgb = false};
        curves::png::RgbaRows rows(pixels.rgba.data(), uint32_t(pixels.size));
        curves::png::StringOutput output(&bytes);
        std::string error;
        if (!curves::png::WritePng(format, rows, output, &error)) {
            std::fprintf(stderr, "curves-icon: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    if (!Write(path, bytes)) {
        std::fprintf(stderr, "curves-icon: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
