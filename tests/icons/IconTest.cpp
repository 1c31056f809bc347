// The window icons: the build tree holds each program's 64 x 64 RGBA PNG
// where the program looks for it (../share/icons/hicolor/64x64/apps/ from
// its folder), and that PNG is the picture of the program's scalable icon,
// as librsvg renders the SVG.
#include "Headless.h"
#include "Png.h"
#include "ProgramFacts.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace curves::test;

const fs::path kBin = BinDir();
const std::vector<std::string> kPrograms(curves::kProgramNames.begin(), curves::kProgramNames.end());

using Picture = PngImage;

Picture ReadPng(const fs::path& path)
{
    std::string error;
    std::optional<Picture> picture = ReadPngFile(path, &error);
    if (!picture) {
        ADD_FAILURE() << error;
        return {};
    }
    return *picture;
}

// Runs `args` (the program by path or from PATH) to its end, its standard
// error kept.
Exit RunTool(const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = args;
    launch.out = Stream::kDiscard;
    launch.limit = 300;
    return RunChild(launch);
}

// The SVG icon as librsvg draws it, `size` pixels on each side.
Picture RenderSvg(const fs::path& svg, int size, const ScratchDir& scratch)
{
    const fs::path out = scratch / "rsvg.png";
    const std::string side = std::to_string(size);
    const Exit run = RunTool({"rsvg-convert", "-w", side, "-h", side, "-o", out.string(), svg.string()});
    if (run.status != 0) {
        ADD_FAILURE() << "rsvg-convert " << svg << " ended with status " << run.status << ": " << run.err;
        return {};
    }
    return ReadPng(out);
}

// The largest difference in a channel of the premultiplied colour, 0 to 255.
int Difference(const std::uint8_t* a, const std::uint8_t* b)
{
    int most = std::abs(a[3] - b[3]);
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(a[c] * a[3] - b[c] * b[3]) / 255);
    return most;
}

// Success when no more than `allowed` pixels differ by more than `tolerance`
// in a channel and none by more than `limit`; else how many, and the first
// few of them.
testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected, int tolerance, int allowed,
                                     int limit)
{
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height
                                           << ", the SVG's " << expected.width << " x " << expected.height;
    int differ = 0;
    int worst = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const std::uint8_t* a = actual.At(x, y);
            const std::uint8_t* e = expected.At(x, y);
            worst = std::max(worst, Difference(a, e));
            if (Difference(a, e) <= tolerance)
                continue;
            if (++differ <= 5)
                first << " (" << x << ", " << y << "): " << +a[0] << "," << +a[1] << "," << +a[2] << "," << +a[3]
                      << " for " << +e[0] << "," << +e[1] << "," << +e[2] << "," << +e[3] << ";";
        }
    }
    if (differ <= allowed && worst <= limit)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ by more than " << tolerance << " in a channel ("
                                       << allowed << " may), one by " << worst << " (at most " << limit
                                       << " may):" << first.str();
}

// The percentage of pixels that are coloured on a white ground: an HSL
// saturation above a quarter, as the install check counts them in the SVG.
double ColouredShare(const Picture& picture)
{
    int coloured = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            double c[3];
            for (int n = 0; n < 3; ++n)
                c[n] = (p[n] * p[3] + 255.0 * (255 - p[3])) / (255.0 * 255.0);
            const double most = std::max({c[0], c[1], c[2]}), least = std::min({c[0], c[1], c[2]});
            const double lightness = (most + least) / 2;
            if (most > least && (most - least) / (1 - std::abs(2 * lightness - 1)) > 0.25)
                ++coloured;
        }
    }
    return 100.0 * coloured / (picture.width * picture.height);
}

fs::path WindowIconOf(const std::string& program)
{
    return kBin / ".." / "share/icons/hicolor/64x64/apps" / (program + ".png");
}

fs::path SvgIconOf(const std::string& program) { return fs::path(CURVES_SVG_ICONS) / (program + ".svg"); }

#define SKIP_WITHOUT_RSVG()                                                          \
    do {                                                                             \
        if (!InPath("rsvg-convert"))                                                 \
            GTEST_SKIP() << "rsvg-convert is not installed (make test installs it)"; \
    } while (false)

class WindowIcon : public testing::TestWithParam<std::string> {
protected:
    ScratchDir scratch_;
};

// Where the program looks, beside its folder: 64 x 64 8-bit RGBA, the
// rounded tile opaque and the corners around it transparent.
TEST_P(WindowIcon, IsAnRgbaTileBesideTheProgramsFolder)
{
    const Picture icon = ReadPng(WindowIconOf(GetParam()));
    ASSERT_EQ(icon.width, 64);
    ASSERT_EQ(icon.height, 64);
    EXPECT_EQ(icon.file_format, png_uint_32(PNG_FORMAT_RGBA)) << "the file is not 8-bit RGBA";
    int transparent = 0, open = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Distances from the nearest edge, across and down.
            const int across = std::min(x, 63 - x), down = std::min(y, 63 - y);
            const int alpha = icon.At(x, y)[3];
            if (across + down <= 1)
                transparent += alpha == 0;
            else if (across >= 1 && down >= 1 && (across >= 10 || down >= 10))
                open += alpha != 255;
        }
    }
    EXPECT_EQ(transparent, 12) << "of the 12 pixels at the very corners";
    EXPECT_EQ(open, 0) << "pixels of the tile are not opaque";
}

// The raster is the picture librsvg draws of the SVG icon at the size the
// window uses: all but one pixel in a hundred within a few levels, and none
// far off (librsvg approximates arcs, and the thinnest lines differ most).
TEST_P(WindowIcon, IsThePictureOfTheScalableIcon)
{
    SKIP_WITHOUT_RSVG();
    const Picture icon = ReadPng(WindowIconOf(GetParam()));
    const Picture svg = RenderSvg(SvgIconOf(GetParam()), 64, scratch_);
    EXPECT_TRUE(SamePicture(icon, svg, 12, 64 * 64 / 100, 40));
}

// As many pixels are coloured as in the SVG icon, and that is the figure's
// share, not a few stray ones.
TEST_P(WindowIcon, ShowsAsMuchFigureAsTheScalableIcon)
{
    SKIP_WITHOUT_RSVG();
    const double icon = ColouredShare(ReadPng(WindowIconOf(GetParam())));
    const double svg = ColouredShare(RenderSvg(SvgIconOf(GetParam()), 64, scratch_));
    EXPECT_GE(icon, 5.0);
    EXPECT_NEAR(icon, svg, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowIcon, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Another size is the same picture at that size.  (At 32 pixels and below
// librsvg draws the dots, a pixel wide or less, smaller than they are.)
TEST(CurvesIcon, DrawsThePictureAtTheSizeAsked)
{
    SKIP_WITHOUT_RSVG();
    ScratchDir scratch;
    const fs::path png = scratch / "icon.png";
    for (const std::string& program : kPrograms) {
        const Exit run = RunTool({CURVES_ICON_TOOL, program, png.string(), "128"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture svg = RenderSvg(SvgIconOf(program), 128, scratch);
        EXPECT_TRUE(SamePicture(ReadPng(png), svg, 12, 128 * 128 / 100, 40)) << program;
    }
}

TEST(CurvesIcon, RefusesAMalformedCommandLine)
{
    ScratchDir scratch;
    const std::string png = (scratch / "icon.png").string();
    const std::string svg = (scratch / "icon.svg").string();
    const std::vector<std::vector<std::string>> lines = {
        {"curve-dots", png, "15"},
        {"curve-dots", png, "513"},
        {"curve-dots", png, "64px"},
        {"curve-dots", png, ""},
        {"curve-dots", svg, "64"},
        {"curve-dots", (scratch / "icon.gif").string()},
        {"curve-paint", png},
        {"curve-dots"},
        {"curve-dots", png, "64", "64"},
    };
    for (const auto& line : lines) {
        std::vector<std::string> args = {CURVES_ICON_TOOL};
        args.insert(args.end(), line.begin(), line.end());
        const Exit run = RunTool(args);
        std::string shown;
        for (const std::string& a : line)
            shown += " \"" + a + "\"";
        EXPECT_EQ(run.status, 2) << shown << ": " << run.err;
        EXPECT_EQ(run.err.rfind("curves-icon: ", 0), 0u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("\nusage: curves-icon "), std::string::npos) << shown << ": " << run.err;
    }
    std::vector<fs::path> left;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.path()))
        if (e.path().filename() != "stderr")
            left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << "a refused command line wrote " << left[0];
}

// A file that cannot be written: one line, status 1, and no temporary left.
TEST(CurvesIcon, LeavesNothingWhenItCannotWrite)
{
    ScratchDir scratch;
    const fs::path png = scratch / "icon.png";
    fs::create_directory(png);
    const Exit run = RunTool({CURVES_ICON_TOOL, "curve-lines", png.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "curves-icon: " + png.string() + ": Is a directory\n");
    EXPECT_TRUE(fs::is_directory(png));
    EXPECT_FALSE(fs::exists(png.string() + ".part"));
}

}  // namespace
