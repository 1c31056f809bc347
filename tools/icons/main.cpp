// curves-icon: writes a program's desktop icon.
//
//   curves-icon PROGRAM FILE   PROGRAM is curve-sweep, curve-dots or curve-lines
//
// Exit status 0 on success, 1 when FILE cannot be written, 2 for a malformed
// command line.  Every failure is one line on stderr.
#include "Figure.h"
#include "IconSpec.h"
#include "Shapes.h"
#include "Svg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage(const std::string& message)
{
    std::fprintf(stderr, "curves-icon: %s\nusage: curves-icon curve-sweep|curve-dots|curve-lines FILE\n",
                 message.c_str());
    return 2;
}

// Writes `text` to a temporary beside `path` and renames it over `path`, so
// that a failed run never leaves half an icon for the build to install.
bool Write(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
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
    if (argc != 3)
        return Usage("expected a program and a file, got " + std::to_string(argc - 1) + " arguments");
    const IconSpec* icon = FindIcon(argv[1]);
    if (icon == nullptr)
        return Usage(std::string("no icon for \"") + argv[1] + "\"");
    if (!Write(argv[2], DrawSvg(*icon, ChooseShapes(*icon, EvaluateFigure(*icon))))) {
        std::fprintf(stderr, "curves-icon: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
