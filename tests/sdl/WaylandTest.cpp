// The SDL display on Wayland, tested with the real programs on real
// compositors: sway's headless backend, with wayvnc's virtual pointer and
// keyboard and grim's captures, and weston's headless backend, which has no
// seat.  The window as sway shows it, a real press, a figure shown while it
// grows, Ctrl+W, the keys that save, record and choose a speed, an idle
// window's threads, the compositor going away, a compositor without a
// seat, and X11 chosen where both are there.
#include "Compositor.h"
#include "Headless.h"
#include "Pictures.h"
#include "Png.h"
#include "Process.h"
#include "ScratchDir.h"
#include "Webp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace curves::test {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWhite = 0xffffff;
const std::chrono::seconds kPatience = 20s * TimeScale();

// X keysyms, as RFB sends keys.
constexpr uint32_t kControl = 0xffe3;
constexpr uint32_t kLetterW = 0x0077;
constexpr uint32_t kLetterS = 0x0073;
constexpr uint32_t kShift = 0xffe1;
constexpr uint32_t kDigit1 = 0x0031;
constexpr uint32_t kDigit5 = 0x0035;

// The environment of a program on the compositor: Wayland, and nothing of
// the test's own that would choose X11.  Under AddressSanitizer, what SDL
// keeps on Wayland is left out of the leak check
// (tests/sdl/lsan-wayland.supp); under ThreadSanitizer, the threads of
// libdecor's fonts (tests/sdl/tsan-wayland.supp).
Launch OnCompositor(const Compositor& compositor, const std::string& program, const Env& extra = {})
{
    Launch launch;
    launch.argv = {BinPath(program)};
    launch.env = compositor.ClientEnv();
    launch.env["LSAN_OPTIONS"] = std::string("fast_unwind_on_malloc=0:print_suppressions=0:suppressions=") +
                                 CURVES_SOURCE_DIR + "/tests/sdl/lsan-wayland.supp";
    const char* tsan = std::getenv("TSAN_OPTIONS");
    launch.env["TSAN_OPTIONS"] = std::string(tsan ? tsan : "") + (tsan && *tsan ? ":" : "") +
                                 "suppressions=" + CURVES_SOURCE_DIR + "/tests/sdl/tsan-wayland.supp";
    for (auto& [name, value] : extra)
        launch.env[name] = value;
    launch.out = Stream::kInherit;
    return launch;
}

// Each case skips, with the reason, where the compositor cannot run at all.
// The top left corner of the first block of width x height pixels all of
// `colour` in `image`.
std::optional<Geometry> FindBlock(const Image& image, int width, int height, uint32_t colour)
{
    // How many pixels of the colour end at each pixel of a row, and for how
    // many rows above each column has had at least `width` of them.
    std::vector<int> run(size_t(image.width)), rows(size_t(image.width));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            run[size_t(x)] = image.At(x, y) == colour ? (x > 0 ? run[size_t(x) - 1] : 0) + 1 : 0;
            rows[size_t(x)] = run[size_t(x)] >= width ? rows[size_t(x)] + 1 : 0;
            if (rows[size_t(x)] >= height)
                return Geometry{x - width + 1, y - height + 1, width, height};
        }
    return std::nullopt;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WaylandTest : public testing::Test {
protected:
    // Why no compositor can run here, if none can.
    static std::optional<std::string> Unable()
    {
        if (const char* skip = std::getenv("CURVES_SKIP_WAYLAND"); skip && std::string(skip) == "1")
            return "CURVES_SKIP_WAYLAND=1";
        std::string why = Compositor::CannotRun();
        return why.empty() ? std::nullopt : std::optional(why);
    }

    void StartCompositor(Compositor::Kind kind, int scale = 1)
    {
        scale_ = scale;
        if (const auto why = Unable())
            GTEST_SKIP() << *why;
        const std::string missing = Compositor::Missing(kind);
        ASSERT_TRUE(missing.empty()) << missing << " missing; `make test` installs it";
        compositor_ = std::make_unique<Compositor>();
        std::string error;
        ASSERT_TRUE(compositor_->Start(kind, &error, "", scale)) << error;
    }

    std::unique_ptr<Compositor> compositor_;
    int scale_ = 1;  // sway's output's pixels a unit
};

class SdlDisplayOnSway : public WaylandTest {
protected:
    void SetUp() override { StartCompositor(Compositor::Kind::kSway); }

    // Starts a program; its view once sway shows it, white.  (A pointer
    // put over a window before it shows anything does not enter it.)
    std::optional<View> Launch(Process& process, const std::string& program, const Env& env = {},
                               Stream err = Stream::kInherit)
    {
        curves::test::Launch launch = OnCompositor(*compositor_, program, env);
        launch.err = err;
        std::string error;
        if (!process.Start(launch, &error)) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        auto view = compositor_->WaitForView(program, kPatience);
        if (!view) {
            ADD_FAILURE() << "sway shows no window of " << program;
            return view;
        }
        const Image white = Image::Filled(view->content.width * scale_, view->content.height * scale_, kWhite);
        const Image seen = WaitForImage(*view, white);
        if (seen != white) {
            ADD_FAILURE() << "the window is not white at first: " << Differences(seen, white);
            return std::nullopt;
        }
        return view;
    }

    // The view's content; the pointer, which sway draws into its output,
    // is moved off it first.
    Image Capture(const View& view)
    {
        compositor_->MovePointer(639.5, 479.5);
        std::string error;
        std::optional<Image> image = compositor_->Capture(view.content, &error);
        EXPECT_TRUE(image) << error;
        return image.value_or(Image{});
    }

    // Captures until the view shows `expected`; the last capture otherwise.
    Image WaitForImage(const View& view, const Image& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        Image seen = Capture(view);
        while (seen != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            seen = Capture(view);
        }
        return seen;
    }

    // A press at the middle of the view's pixel (x, y): sway 1.7 hands SDL
    // a pointer on a pixel's corner as the pixel before it.
    void Press(const View& view, int x, int y)
    {
        ASSERT_TRUE(compositor_->MovePointer(view.content.x + x + 0.5, view.content.y + y + 0.5));
        ASSERT_TRUE(compositor_->Button(1, true));
        ASSERT_TRUE(compositor_->Button(1, false));
    }

    // A press, and the whole figure the headless display draws of it on the
    // screen once the program has drawn it.
    void PressForTheFigure(const View& view, const std::string& program, int x, int y)
    {
        Press(view, x, y);
        const Image figure = HeadlessPicture(program, "press " + std::to_string(x) + " " + std::to_string(y) + "\n");
        const Image seen = WaitForImage(view, figure);
        EXPECT_TRUE(seen == figure) << Differences(seen, figure);
    }

    void CtrlW()
    {
        std::string error;
        EXPECT_TRUE(compositor_->TypeKeys({kControl, kLetterW}, &error)) << error;
    }
};

// Each program's window as sway shows it: its title, its program's name as
// the app id, and the view's 151 x 151 pixels at one pixel a unit; Ctrl+W,
// typed on a keyboard, closes it and ends the program with status 0.
TEST_F(SdlDisplayOnSway, EachProgramShowsItsTitledWindowAndCtrlWClosesIt)
{
    struct Case {
        const char* program;
        const char* title;
    };
    for (const Case& c : {Case{"curve-sweep", "Vell"}, Case{"curve-dots", "Vell 2"}, Case{"curve-lines", "Vell 2.1"}}) {
        SCOPED_TRACE(c.program);
        Process process;
        const auto view = Launch(process, c.program);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->title, c.title);
        EXPECT_EQ(view->content.width, 151);
        EXPECT_EQ(view->content.height, 151);
        CtrlW();
        EXPECT_EQ(process.Wait(kPatience), 0);
    }
}

// A press draws the very figure the headless display draws of the same
// press, pixel for pixel.
TEST_F(SdlDisplayOnSway, APressDrawsTheFigureOfTheHeadlessDisplay)
{
    Process process;
    const auto view = Launch(process, "curve-sweep");
    ASSERT_TRUE(view);
    PressForTheFigure(*view, "curve-sweep", 87, 41);
    CtrlW();
    EXPECT_EQ(process.Wait(kPatience), 0);
}

// On an output of two pixels a unit, as on a laptop's screen of high
// density, the view is as many units as elsewhere, and each of its pixels
// a square of 2 x 2 of the screen's: the whole figure, where it was
// pressed.
TEST_F(SdlDisplayOnSway, OnAnOutputOfScale2EachPixelOfTheViewIsASquareOfFour)
{
    StartCompositor(Compositor::Kind::kSway, 2);
    Process process;
    const auto view = Launch(process, "curve-sweep");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->content.width, 151);
    EXPECT_EQ(view->content.height, 151);
    Press(*view, 87, 41);
    const Image figure = HeadlessPicture("curve-sweep", "press 87 41\n");
    Image doubled = Image::Filled(2 * figure.width, 2 * figure.height, kWhite);
    for (int y = 0; y < doubled.height; ++y)
        for (int x = 0; x < doubled.width; ++x)
            doubled.At(x, y) = figure.At(x / 2, y / 2);
    const Image seen = WaitForImage(*view, doubled);
    EXPECT_TRUE(seen == doubled) << Differences(seen, doubled);
    CtrlW();
    EXPECT_EQ(process.Wait(kPatience), 0);
}

// A figure that grows for seconds is shown growing: between the white
// window and the whole figure, sway shows pictures of a part of it.
TEST_F(SdlDisplayOnSway, AFigureIsShownWhileItGrows)
{
    const Image white = Image::Filled(151, 151, kWhite);
    const Image whole = HeadlessPicture("curve-dots", "press 30 45\n");
    Process process;
    // Ten seconds a figure, however fast the machine.
    const auto view = Launch(process, "curve-dots", {{"CURVES_RATE", "1048576"}});
    ASSERT_TRUE(view);
    Press(*view, 30, 45);
    std::set<std::vector<uint32_t>> parts;
    const auto deadline = std::chrono::steady_clock::now() + 10 * kPatience;
    Image seen = Capture(*view);
    while (seen != whole && std::chrono::steady_clock::now() < deadline) {
        if (seen != white)
            parts.insert(seen.pixels);
        seen = Capture(*view);
    }
    EXPECT_TRUE(seen == whole) << Differences(seen, whole);
    EXPECT_GE(parts.size(), 2u) << "the figure was shown only when it ended";
    CtrlW();
    EXPECT_EQ(process.Wait(kPatience), 0);
}

// A window costs about the threads it needs: the program's, the window's
// and the display's, however many processors the machine has.  (A renderer
// through EGL would bring Mesa's software rasteriser, with threads by the
// processor.)  A sanitized build has threads of its own.
TEST_F(SdlDisplayOnSway, AnIdleWindowHasFewThreads)
{
    if (std::getenv("CURVES_TEST_SLOW"))
        GTEST_SKIP() << "a sanitized build has threads of its own";
    Process process;
    const auto view = Launch(process, "curve-dots");
    ASSERT_TRUE(view);
    PressForTheFigure(*view, "curve-dots", 30, 45);
    EXPECT_LE(StatusField(process.Pid(), "Threads:"), 6);
    CtrlW();
    EXPECT_EQ(process.Wait(kPatience), 0);
}

// When the compositor goes away, a program ends with one line and status 1
// as it does when the X server goes: an idle window, and a figure that is
// still growing.
TEST_F(SdlDisplayOnSway, AProgramEndsWhenItsCompositorGoesAway)
{
    struct Case {
        const char* program;
        Env env;
        int press_x, press_y;  // no press: -1
    };
    const Case cases[] = {
        {"curve-sweep", {}, -1, -1},
        {"curve-dots", {{"CURVES_RATE", "1000"}}, 30, 45},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // A compositor for each.
        if (!std::exchange(first, false))
            StartCompositor(Compositor::Kind::kSway);
        Process process;
        const auto view = Launch(process, c.program, c.env, Stream::kCapture);
        ASSERT_TRUE(view);
        if (c.press_x >= 0) {
            Press(*view, c.press_x, c.press_y);
            // The figure has begun.
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            while (Capture(*view) == Image::Filled(151, 151, kWhite) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
        }
        compositor_->Kill();
        EXPECT_EQ(process.Wait(kPatience), 1);
        // (A figure that has drawn for seconds before the compositor goes,
        // on a slow machine, has said so.)
        EXPECT_EQ(WithoutLines(process.Result().err, {kStillDrawing}),
                  "curves: lost the connection to the Wayland compositor\n");
    }
}

// A desktop that offers both (GNOME's, with Xwayland) sets DISPLAY and
// WAYLAND_DISPLAY: the window goes to the X server, as it always has.
TEST_F(SdlDisplayOnSway, WithBothDisplaysTheWindowGoesToTheXServer)
{
    ASSERT_TRUE(InPath("Xvfb")) << "Xvfb is missing; `make test` installs it";
    XServer x;
    std::string error;
    ASSERT_TRUE(x.Start(&error)) << error;
    Process process;
    ASSERT_TRUE(process.Start(OnCompositor(*compositor_, "curve-sweep", {{"DISPLAY", x.Name()}}), &error)) << error;
    const auto window = x.WaitForWindow("Vell", kPatience);
    ASSERT_TRUE(window) << "no window on the X server";
    EXPECT_FALSE(compositor_->WaitForView("curve-sweep", 0ms)) << "a window on the compositor too";
    x.SendDeleteWindow(*window);
    EXPECT_EQ(process.Wait(kPatience), 0);
}

// The keys of a window on Wayland as on X11: Ctrl+S saves the view, the
// headless display's snapshot of the same press; Ctrl+Shift+S records the
// figure, whose last frame is the whole figure; Ctrl+1 to Ctrl+5 choose a
// speed, which the lines on stderr say.  In a home of the test's own.
TEST_F(SdlDisplayOnSway, TheWindowsKeysSaveTheViewRecordTheFigureAndChooseItsSpeed)
{
    namespace fs = std::filesystem;
    const ScratchDir scratch;
    const fs::path pictures = scratch / "Pictures";
    fs::create_directories(pictures);
    const auto files = [&](const std::string& extension) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(pictures))
            if (entry.path().extension() == extension)
                found.push_back(entry.path());
        return found;
    };
    const auto wait_for_file = [&](const std::string& extension) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (files(extension).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return files(extension);
    };
    const auto type = [&](const std::vector<uint32_t>& keys) {
        std::string error;
        EXPECT_TRUE(compositor_->TypeKeys(keys, &error)) << error;
    };
    Process process;
    const auto view = Launch(process, "curve-dots",
                             {{"HOME", scratch.path().string()}, {"XDG_CONFIG_HOME", std::nullopt}}, Stream::kCapture);
    ASSERT_TRUE(view);
    // Ctrl+Shift+S before the press records the figure it draws; Ctrl+5
    // draws it at 1,000 messages a second, until Ctrl+1.
    type({kControl, kShift, kLetterS});
    type({kControl, kDigit5});
    ASSERT_TRUE(process.WaitForError("curve-dots: 1,000 messages a second (Ctrl+0: full speed)\n", kPatience))
        << process.Result().err;
    Press(*view, 30, 45);
    ASSERT_TRUE(process.WaitForError(", at 1,000 messages a second (Ctrl+0: full speed)\n", 5s + kPatience))
        << process.Result().err;
    type({kControl, kDigit1});
    const Image whole = HeadlessPicture("curve-dots", "press 30 45\n");
    const Image seen = WaitForImage(*view, whole);
    EXPECT_TRUE(seen == whole) << Differences(seen, whole);
    ASSERT_TRUE(process.WaitForError(" at 1,000,000 messages a second\n", kPatience)) << process.Result().err;
    const std::vector<fs::path> recorded = wait_for_file(".webp");
    ASSERT_EQ(recorded.size(), 1u);
    std::string error;
    const std::optional<WebpAnimation> animation = ReadWebpAnimation(recorded[0], &error);
    ASSERT_TRUE(animation) << error;
    ASSERT_GE(animation->frames.size(), 2u);
    Image last = Image::Filled(animation->width, animation->height, 0);
    for (int y = 0; y < last.height; ++y)
        for (int x = 0; x < last.width; ++x)
            last.At(x, y) = WebpAnimation::Rgb(animation->frames.back(), last.width, x, y);
    EXPECT_TRUE(last == whole) << Differences(last, whole);
    type({kControl, kLetterS});
    const std::vector<fs::path> saved = wait_for_file(".png");
    ASSERT_EQ(saved.size(), 1u);
    const std::optional<PngImage> png = ReadPngFile(saved[0], &error);
    ASSERT_TRUE(png) << error;
    EXPECT_TRUE(ImageOf(*png) == whole) << Differences(ImageOf(*png), whole);
    CtrlW();
    EXPECT_EQ(process.Wait(kPatience), 0);
    // The lines, but for how long the figure drew (and the lines of a
    // figure still drawing, as many as the machine's pace gives); the end
    // of the recording and of the figure are said by two threads, in
    // either order.
    std::multiset<std::string> said;
    std::istringstream lines(WithoutLines(process.Result().err, {kStillDrawing}));
    for (std::string line; std::getline(lines, line);)
        said.insert(line.starts_with("curve-dots: done drawing, after ") ? line.substr(line.find(" at ")) : line);
    EXPECT_EQ(said, (std::multiset<std::string>{
                        "curve-dots: recording the figure until it ends (Ctrl+Shift+S ends it sooner)",
                        "curve-dots: 1,000 messages a second (Ctrl+0: full speed)",
                        "curve-dots: 1,000,000 messages a second (Ctrl+0: full speed)",
                        "curve-dots: saved " + recorded[0].string(),
                        " at 1,000,000 messages a second",
                        "curve-dots: saved " + saved[0].string(),
                    }))
        << process.Result().err;
}

class SdlDisplayOnWeston : public WaylandTest {
protected:
    void SetUp() override { StartCompositor(Compositor::Kind::kWeston); }
};

// weston's headless backend offers no seat, on which SDL 2.26 crashes as
// its video starts: each program says so in one line and ends with status 1.
TEST_F(SdlDisplayOnWeston, ACompositorWithoutASeatEndsTheProgramInOneLine)
{
    for (const char* program : {"curve-sweep", "curve-dots"}) {
        SCOPED_TRACE(program);
        curves::test::Launch launch = OnCompositor(*compositor_, program);
        launch.limit = std::chrono::duration<double>(kPatience).count();
        const Exit exit = RunChild(launch);
        EXPECT_EQ(exit.Code(), 1) << Describe(exit);
        EXPECT_EQ(exit.err.find('\n'), exit.err.size() - 1) << exit.err;
        EXPECT_NE(exit.err.find("offers no seat"), std::string::npos) << exit.err;
    }
}

// weston draws no decorations for its clients: libdecor's plugin draws
// the window's title bar and its buttons above the view, as a band of one
// colour at its left end (the title, in the middle, is the fonts' to
// draw), and its close box, the last of the buttons at the bar's right
// end, ends the program with status 0.  weston runs in a window of an X
// server here, which gives it a seat and takes its pointer (xdotool).
class SdlDisplayOnWestonInX : public WaylandTest {
protected:
    void SetUp() override
    {
        if (const auto why = Unable())
            GTEST_SKIP() << *why;
        for (const char* tool : {"Xvfb", "xdotool"})
            ASSERT_TRUE(InPath(tool)) << tool << " is missing; `make test` installs it";
        const std::string missing = Compositor::Missing(Compositor::Kind::kWestonOnX);
        ASSERT_TRUE(missing.empty()) << missing << " missing; `make test` installs it";
        std::string error;
        ASSERT_TRUE(x_.Start(&error)) << error;
        compositor_ = std::make_unique<Compositor>();
        ASSERT_TRUE(compositor_->Start(Compositor::Kind::kWestonOnX, &error, x_.Name())) << error;
    }

    // A click at (x, y) of weston's window, the pointer coming in from
    // outside it, so that weston sees it enter.
    void Click(unsigned long output, int x, int y)
    {
        curves::test::Launch launch;
        const std::string window = std::to_string(output), at_x = std::to_string(x), at_y = std::to_string(y);
        // Outside weston's window of 640 x 480 first, then into it.
        launch.argv = {"xdotool", "mousemove", "1000", "700"};
        launch.argv.insert(launch.argv.end(), {"mousemove", "--window", window, at_x, at_y, "click", "1"});
        launch.env["DISPLAY"] = x_.Name();
        launch.limit = std::chrono::duration<double>(kPatience).count();
        const Exit exit = RunChild(launch);
        ASSERT_EQ(exit.status, 0) << "xdotool: " << Describe(exit);
    }

    XServer x_;
};

TEST_F(SdlDisplayOnWestonInX, WithoutTheCompositorsDecorationsTheWindowHasATitleBarAndACloseBox)
{
    const auto output = x_.WaitForWindow("Weston Compositor - screen0", kPatience);
    ASSERT_TRUE(output) << "weston shows no window on the X server";
    Process process;
    curves::test::Launch launch = OnCompositor(*compositor_, "curve-sweep");
    launch.err = Stream::kCapture;
    std::string error;
    ASSERT_TRUE(process.Start(launch, &error)) << error;
    // The view, white, somewhere on weston's screen, below its panel.
    std::optional<Geometry> view;
    Image screen;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!view && std::chrono::steady_clock::now() < deadline) {
        screen = x_.Screenshot(*output);
        view = FindBlock(screen, 151, 151, kWhite);
        if (!view)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(view) << "weston shows no white view of 151 x 151 pixels";
    const std::string maps = ReadFile("/proc/" + std::to_string(process.Pid()) + "/maps");
    EXPECT_NE(maps.find("libdecor-cairo.so"), std::string::npos) << "libdecor's plugin is not loaded";
    // The bar, 24 pixels high, over the view's left edge: weston's desktop
    // around the window is a pattern.
    constexpr int kBar = 24;
    ASSERT_GE(view->y, kBar) << "the view is at the top of the screen";
    const uint32_t bar = screen.At(view->x, view->y - 1);
    EXPECT_NE(bar, kWhite);
    for (int y = view->y - kBar; y < view->y; ++y)
        for (int x = view->x; x < view->x + 4; ++x)
            EXPECT_EQ(screen.At(x, y), bar) << "no title bar over the view at (" << x << ", " << y << ")";
    // The close box, at the bar's right end and at least as wide as the bar
    // is high, pressed in the middle of that square.
    Click(*output, view->x + view->width - kBar / 2, view->y - kBar / 2);
    EXPECT_EQ(process.Wait(kPatience), 0) << "the close box did not end the program: " << process.Result().err;
    EXPECT_EQ(process.Result().err.find("No plugins found"), std::string::npos) << process.Result().err;
}

}  // namespace

}  // namespace curves::test
