/*
 * Turns what a program leaves behind into values a test can compare: a PNG snapshot, a number from
 * /proc, or filtered stderr text. HeadlessPicture passes the snapshot it reads through ImageOf,
 * while the other helpers stand alone. No state is kept between calls.
 */
#include "Pictures.h"

#include "Headless.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace curves::test {

Image ImageOf(const PngImage& png)
{
    Image image = Image::Filled(png.width, png.height, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.At(x, y) = png.Rgb(x, y);
    return image;
}

Image HeadlessPicture(const std::string& program, const std::string& input)
{
    ScratchDir dir;
    const std::string path = (dir / "figure.png").string();
    // Non-empty `input` must end in a newline, or its last line would run into "wait idle".
    const Exit exit = RunScript(program, input + "wait idle\nsnapshot " + path + "\n", kWatchdog * TimeScale());
    EXPECT_EQ(exit.status, 0) << Describe(exit);
    std::string error;
    const std::optional<PngImage> png = ReadPngFile(path, &error);
    EXPECT_TRUE(png) << error;
    return png ? ImageOf(*png) : Image{};
}

// `field` needs its colon: after "VmRSS:" strtol skips the blanks and reads 5120 from "5120 kB",
// but stopped at a colon it would give 0. A missing field or unreadable file gives -1.
long StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

std::string WithoutLines(const std::string& err, std::initializer_list<const char*> texts)
{
    std::istringstream lines(err);
    std::string kept;
    // A kept last line that lacked a newline gains one.
    for (std::string line; std::getline(lines, line);)
        if (std::none_of(texts.begin(), texts.end(), [&](const char* text) { return line.find(text) != line.npos; }))
            kept += line + "\n";
    return kept;
}

}  // namespace curves::test
