// The SDL display, tested with the real programs on a private X server:
// the window as a user sees it, real clicks, the close box, a resize and an
// exposure, and the one line a program prints when there is no screen.
#include "Figures.h"
#include "Headless.h"
#include "Pictures.h"
#include "Png.h"
#include "Process.h"
#include "ScratchDir.h"
#include "Webp.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace curves::test {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWhite = 0xffffff;
// How long anything may take before it counts as hung: generous, and ten
// times as long in a sanitized build (TimeScale()), where a program with
// the largest canvas takes most of 20 s just to end.
const std::chrono::seconds kPatience = 20s * TimeScale();

// The environment of a program under test: the SDL display on X11 and
// nothing from the test's own environment that would choose otherwise (the
// runner leaves out every CURVES_ variable of the test's own).
// Under AddressSanitizer the leak check stays on; tests/lsan.supp names the
// one library SDL loads that keeps a buffer to its end (D-Bus).
Env ProgramEnv(const Env& extra)
{
    Env env{{"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}};
    for (auto& [name, value] : extra)
        env[name] = value;
    return env;
}

// A sweep pressed at (px, py) in a view whose bounds end at (w, h): every
// dot where the rasteriser puts it, in the colour drawn there last.
// A dot where the rasteriser puts it: the pixel floor(v + 0.5).
void Paint(Image& image, const Call& dot)
{
    const double x = std::floor(double(dot.v[0]) + 0.5);
    const double y = std::floor(double(dot.v[1]) + 0.5);
    const Colour c = dot.colour;
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        image.At(int(x), int(y)) = (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

void DrawSweep(Image& image, int px, int py, float w, float h)
{
    SweepCalls(px, py, w, h, [&](const Call& dot) { Paint(image, dot); });
}

// The window as it starts, white, after one press at (px, py).
Image SweepOnWhite(int px, int py)
{
    Image image = Image::Filled(151, 151, kWhite);
    DrawSweep(image, px, py, 150.0f, 150.0f);
    return image;
}

// The whole figure of curve-dots pressed at (k1, k2) in a 150 x 150 view.
Image DotsOnWhite(float k1, float k2)
{
    Image image = Image::Filled(151, 151, kWhite);
    DotsCalls(k1, k2, 150.0f, 150.0f, {}, [&](const Call& dot) { Paint(image, dot); });
    return image;
}

// The picture of a window grown to `width` x `height`: what it showed, and
// white where it is new.
Image Grown(const Image& before, int width, int height)
{
    Image grown = Image::Filled(width, height, kWhite);
    for (int y = 0; y < before.height && y < height; ++y)
        for (int x = 0; x < before.width && x < width; ++x)
            grown.At(x, y) = before.At(x, y);
    return grown;
}

// Each pixel as a square of scale x scale screen pixels.
Image Scaled(const Image& image, int scale)
{
    Image out = Image::Filled(image.width * scale, image.height * scale, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.At(x, y) = image.At(x / scale, y / scale);
    return out;
}

// A program of the build with `env`; its stderr read when `capture_err`,
// the test's own otherwise.
Launch Command(const std::string& program, Env env, bool capture_err = false)
{
    Launch launch;
    launch.argv = {BinPath(program)};
    launch.env = std::move(env);
    launch.out = Stream::kInherit;
    launch.err = capture_err ? Stream::kCapture : Stream::kInherit;
    return launch;
}

// Each program's window title, as the tests expect it.
const char* TitleOf(const std::string& program)
{
    if (program == "curve-sweep")
        return "Vell";
    if (program == "curve-dots")
        return "Vell 2";
    if (program == "curve-lines")
        return "Vell 2.1";
    ADD_FAILURE() << "no title known for " << program;
    return "";
}
const char* const kPrograms[] = {"curve-sweep", "curve-dots", "curve-lines"};

// A program's standard error without the display's lines of what a window
// is drawing (how long a figure has drawn, and that it is done).
std::string WithoutDrawingLines(const std::string& err) { return WithoutLines(err, {kStillDrawing, kDoneDrawing}); }

bool Drawn(const Image& image)
{
    for (uint32_t p : image.pixels)
        if (p != kWhite)
            return true;
    return false;
}

// Without a screen the SDL display cannot open: one line on stderr that
// says why and points to the headless display, and exit status 1, also
// when the window is shown during static initialisation (curve-dots,
// curve-lines).
TEST(SdlDisplay, WithoutAScreenAProgramSaysWhyInOneLineAndExits1)
{
    struct Case {
        const char* program;
        Env env;
        const char* reason;
    };
    const Case cases[] = {
        {"curve-sweep", {{"DISPLAY", std::nullopt}}, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"curve-dots", {{"DISPLAY", std::nullopt}}, "DISPLAY and WAYLAND_DISPLAY are not set"},
        // A display number no server listens on: SDL's own reason.
        {"curve-lines", {{"DISPLAY", ":4095"}}, "DISPLAY=:4095"},
        {"curve-sweep", {{"DISPLAY", std::nullopt}, {"CURVES_SCALE", "0"}}, "CURVES_SCALE"},
        // No compositor there, and no runtime folder: libwayland's complaint
        // is part of the kit's line, not a line of its own.
        {"curve-dots",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "nowhere"}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "WAYLAND_DISPLAY=nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + std::string(c.reason)));
        Env env = ProgramEnv(c.env);
        env["SDL_VIDEODRIVER"] = std::nullopt;
        Process program;
        std::string error;
        ASSERT_TRUE(program.Start(Command(c.program, env, true), &error)) << error;
        EXPECT_EQ(program.Wait(kPatience), 1);
        const std::string text = program.Result().err;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("CURVES_DISPLAY=headless"), std::string::npos) << text;
    }
}

class SdlDisplayOnXvfb : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* skip = std::getenv("CURVES_SKIP_X11"); skip && std::string(skip) == "1")
            GTEST_SKIP() << "CURVES_SKIP_X11=1";
        for (const char* tool : {"Xvfb", "xdotool"})
            ASSERT_TRUE(InPath(tool)) << tool << " is missing; `make test` installs it";
        std::string error;
        ASSERT_TRUE(x_.Start(&error)) << error;
        // For xdotool.
        setenv("DISPLAY", x_.Name().c_str(), 1);
    }

    // A program on the X server, and its window once it is mapped.
    struct Running {
        Process process;
        unsigned long window = 0;
    };

    // Starts a program on the X server with `launch` (Command()), or with
    // `env`, and waits for its window, titled as each program's must be;
    // false, with the failure said, when either does not happen.
    bool OpenWith(Running& run, const std::string& program, curves::test::Launch launch)
    {
        launch.env["DISPLAY"] = x_.Name();
        launch.env = ProgramEnv(launch.env);
        std::string error;
        if (!run.process.Start(launch, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const char* title = TitleOf(program);
        const auto window = x_.WaitForWindow(title, kPatience);
        if (!window) {
            ADD_FAILURE() << "no window titled \"" << title << "\" appeared";
            return false;
        }
        run.window = *window;
        return true;
    }
    bool Open(Running& run, const std::string& program, Env env = {})
    {
        return OpenWith(run, program, Command(program, std::move(env)));
    }

    // Whether the window comes to show `expected` within the patience;
    // where it does not, the differences are said.
    testing::AssertionResult Shows(const Running& run, const Image& expected,
                                   std::chrono::milliseconds patience = kPatience)
    {
        const Image seen = x_.WaitForImage(run.window, expected, patience);
        if (seen == expected)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << Differences(seen, expected);
    }

    // Until the window shows anything but white; false when it does not
    // within the patience.
    bool Drawing(const Running& run)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!Drawn(x_.Screenshot(run.window)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return Drawn(x_.Screenshot(run.window));
    }

    // The close box, which ends the program with status 0.
    void CloseByTheCloseBox(Running& run)
    {
        x_.SendDeleteWindow(run.window);
        EXPECT_EQ(run.process.Wait(kPatience), 0) << Describe(run.process.Result());
    }

    // Real input, through the X server's test extension.
    static Exit RunXdotool(const std::vector<std::string>& args)
    {
        curves::test::Launch launch;
        launch.argv = {"xdotool"};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.limit = std::chrono::duration<double>(kPatience).count();
        return curves::test::RunChild(launch);
    }
    static void Xdotool(const std::vector<std::string>& args)
    {
        const Exit exit = RunXdotool(args);
        ASSERT_EQ(exit.status, 0) << args[0] << ": " << Describe(exit);
    }
    static void Focus(const Running& run) { Xdotool({"windowfocus", "--sync", std::to_string(run.window)}); }
    static void Resize(const Running& run, int width, int height)
    {
        Xdotool({"windowsize", "--sync", std::to_string(run.window), std::to_string(width), std::to_string(height)});
    }
    static void Click(const Running& run, int x, int y) { Click(run.window, x, y); }
    static void Click(unsigned long window, int x, int y)
    {
        // No --sync: it waits for the pointer to move, forever when it is
        // already there.  The server handles the move before the click.
        Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click", "1"});
    }

    XServer x_;
};

// Each program's window: its title, 151 x 151 pixels of white content at
// (50, 50), and a close box that ends the program with status 0.
TEST_F(SdlDisplayOnXvfb, EachProgramShowsItsWindowAndQuitsByItsCloseBox)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        Running run;
        ASSERT_TRUE(Open(run, program));
        const Geometry g = x_.GeometryOf(run.window);
        EXPECT_EQ(g.x, 50);
        EXPECT_EQ(g.y, 50);
        EXPECT_EQ(g.width, 151);
        EXPECT_EQ(g.height, 151);
        EXPECT_TRUE(Shows(run, Image::Filled(151, 151, kWhite)));
        CloseByTheCloseBox(run);
    }
}

// A real click draws the sweep exactly where and in the colours the
// geometry says, with no further input.  At scale 2 every pixel is a 2 x 2
// square and the pointer's position is divided by 2 (rounding down).
TEST_F(SdlDisplayOnXvfb, ClickInSweepDrawsTheFigureAtEveryScale)
{
    for (int scale : {1, 2}) {
        SCOPED_TRACE("CURVES_SCALE=" + std::to_string(scale));
        Running run;
        ASSERT_TRUE(Open(run, "curve-sweep", {{"CURVES_SCALE", std::to_string(scale)}}));
        const Geometry g = x_.GeometryOf(run.window);
        EXPECT_EQ(g.width, 151 * scale);
        EXPECT_EQ(g.height, 151 * scale);

        Click(run, 30 * scale + scale - 1, 40 * scale + scale - 1);
        EXPECT_TRUE(Shows(run, Scaled(SweepOnWhite(30, 40), scale)));
        CloseByTheCloseBox(run);
    }
}

// A resize keeps what still fits and adds white: the X server keeps the
// window's pixels and exposes only what is new.  The next press draws over the new extents:
// bounds (0, 0, 299, 199) for a 300 x 200 content.
TEST_F(SdlDisplayOnXvfb, ResizeKeepsTheFigureAndTheNextClickFillsTheNewExtents)
{
    Running run;
    ASSERT_TRUE(Open(run, "curve-sweep"));
    Click(run, 30, 40);
    const Image expected = SweepOnWhite(30, 40);
    ASSERT_TRUE(Shows(run, expected));

    Resize(run, 300, 200);
    Image resized = Grown(expected, 300, 200);
    ASSERT_TRUE(Shows(run, resized));

    Click(run, 100, 60);
    DrawSweep(resized, 100, 60, 299.0f, 199.0f);
    EXPECT_TRUE(Shows(run, resized));
}

// A window unmapped and mapped again has lost its content: the view is
// erased and, having no drawing hook, stays white.  Only the first map,
// when there is nothing to lose, erases nothing.
TEST_F(SdlDisplayOnXvfb, ExposureOfAWindowMappedAgainErasesTheFigure)
{
    Running run;
    ASSERT_TRUE(Open(run, "curve-sweep"));
    Click(run, 30, 40);
    ASSERT_TRUE(Shows(run, SweepOnWhite(30, 40)));

    Xdotool({"windowunmap", "--sync", std::to_string(run.window)});
    Xdotool({"windowmap", "--sync", std::to_string(run.window)});
    EXPECT_TRUE(Shows(run, Image::Filled(151, 151, kWhite)));
}

// While curve-dots draws a figure its window still takes the close box and
// the program ends with status 0, in the middle of the figure.  A window destroyed from outside
// (xkill, `xdotool windowclose`) ends it with one line and status 1.
TEST_F(SdlDisplayOnXvfb, DotsEndsMidFigureByTheCloseBoxOrItsWindowsDestruction)
{
    struct Case {
        const char* name;
        bool destroy;
        int status;
    };
    for (const Case& c : {Case{"close box", false, 0}, Case{"destroyed", true, 1}}) {
        SCOPED_TRACE(c.name);
        // Paced, so that the figure is still running when the window goes,
        // however fast the machine.
        Env env{{"CURVES_RATE", "1000"}};
        if (c.destroy)
            env["LSAN_OPTIONS"] = std::string("print_suppressions=0:suppressions=") + CURVES_SOURCE_DIR +
                                  "/tests/sdl/lsan-x-failure.supp";
        Running run;
        ASSERT_TRUE(OpenWith(run, "curve-dots", Command("curve-dots", env, true)));
        Click(run, 30, 40);
        ASSERT_TRUE(Drawing(run)) << "the figure does not appear";

        if (c.destroy)
            x_.DestroyWindow(run.window);
        else
            x_.SendDeleteWindow(run.window);
        // The figure has most of its ten million dots still to go.
        const std::optional<int> status = run.process.Wait(kPatience);
        const std::string text = run.process.Result().err;
        EXPECT_EQ(status, c.status) << text;
        if (c.destroy) {
            EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// Covering part of the view and taking the cover away erases exactly the
// pixels it covered: the X server says which, and the view has no drawing
// hook.  The same after a resize, on the figure and on the new part.
TEST_F(SdlDisplayOnXvfb, UncoveringErasesExactlyWhatWasCovered)
{
    Running run;
    ASSERT_TRUE(Open(run, "curve-sweep"));
    Click(run, 30, 40);
    Image expected = SweepOnWhite(30, 40);
    ASSERT_TRUE(Shows(run, expected));

    // The content is at (50, 50) on the screen.
    auto erase = [&](int x, int y, int w, int h) {
        for (int row = y; row < y + h && row < expected.height; ++row)
            for (int column = x; column < x + w && column < expected.width; ++column)
                expected.At(column, row) = kWhite;
    };
    x_.Cover(50 + 100, 50 + 100, 30, 30);
    erase(100, 100, 30, 30);
    EXPECT_TRUE(Shows(run, expected)) << "after a cover";

    Resize(run, 300, 200);
    expected = Grown(expected, 300, 200);
    ASSERT_TRUE(Shows(run, expected)) << "after the resize";
    Click(run, 100, 60);
    DrawSweep(expected, 100, 60, 299.0f, 199.0f);
    ASSERT_TRUE(Shows(run, expected)) << "after a click";
    x_.Cover(50 + 10, 50 + 20, 40, 25);
    erase(10, 20, 40, 25);
    x_.Cover(50 + 250, 50 + 150, 80, 80);  // partly off the window
    erase(250, 150, 80, 80);
    EXPECT_TRUE(Shows(run, expected)) << "after covers on the resized window";
}

// Under a window manager the content, not the frame, is where the program
// put it: (50, 50) on the screen.
TEST_F(SdlDisplayOnXvfb, UnderAWindowManagerTheContentIsWhereTheProgramPutIt)
{
    ASSERT_TRUE(InPath("openbox")) << "openbox is missing; `make test` installs it";
    std::string error;
    ASSERT_TRUE(x_.StartWindowManager(&error)) << error;
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        Running run;
        ASSERT_TRUE(Open(run, program));
        EXPECT_TRUE(Shows(run, Image::Filled(151, 151, kWhite)));
        const Geometry g = x_.GeometryOf(run.window);
        EXPECT_EQ(g.x, 50);
        EXPECT_EQ(g.y, 50);
        CloseByTheCloseBox(run);
    }
}

// Every time any thread of the process has gone to sleep or been put off
// the processor since it started.
long ContextSwitches(pid_t pid)
{
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return total;
}

// An animation at full speed never leaves its window idle until it ends,
// and the window shows it growing all the same: between the white window
// and the whole figure the screen shows pictures of a part of it, as many
// as the figure lasts refreshes.  Each is counted once.
TEST_F(SdlDisplayOnXvfb, AFigureAtFullSpeedIsShownWhileItGrows)
{
    struct Case {
        const char* program;
        std::vector<std::string> drag;  // xdotool's words after the window's
        std::string script;
    };
    const Case cases[] = {
        {"curve-dots", {"30", "45", "click", "1"}, "press 30 45\n"},
        {"curve-lines",
         {"30", "40", "mousedown", "1", "mousemove", "--window", "W", "75", "75", "mouseup", "1"},
         "press 30 40\nrelease 75 75\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Image white = Image::Filled(151, 151, kWhite);
        const Image whole = HeadlessPicture(c.program, c.script);
        Running run;
        ASSERT_TRUE(Open(run, c.program));
        ASSERT_TRUE(Shows(run, white));
        std::vector<std::string> input{"mousemove", "--window", std::to_string(run.window)};
        for (const std::string& word : c.drag)
            input.push_back(word == "W" ? std::to_string(run.window) : word);
        Xdotool(input);
        std::set<std::vector<uint32_t>> parts;
        const auto deadline = std::chrono::steady_clock::now() + 10 * kPatience;
        Image seen = x_.Screenshot(run.window);
        while (seen != whole && std::chrono::steady_clock::now() < deadline) {
            if (seen != white)
                parts.insert(seen.pixels);
            seen = x_.Screenshot(run.window);
        }
        EXPECT_TRUE(seen == whole) << Differences(seen, whole);
        EXPECT_GE(parts.size(), 2u) << "the figure was shown only when it ended";
        CloseByTheCloseBox(run);
    }
}

// The X server repeats a key held down to whichever window has the focus,
// and SDL, which never saw that key pressed, reports the repeat as a
// press.  A Ctrl+W still held from closing something else does not close a
// new window; a Ctrl+W typed at it does.
TEST_F(SdlDisplayOnXvfb, AKeyHeldBeforeTheWindowHasTheFocusDoesNothing)
{
    using std::chrono::milliseconds;
    constexpr milliseconds kDelay{50}, kInterval{20};
    std::string error;
    ASSERT_TRUE(x_.StartWindowManager(&error)) << error;
    ASSERT_TRUE(x_.SetKeyRepeat(kDelay, kInterval));
    Xdotool({"keydown", "ctrl+w"});
    Running run;
    ASSERT_TRUE(Open(run, "curve-sweep"));
    Focus(run);
    // The server's clock, not the machine's speed: by now it has repeated
    // the key to the window many times.  Events come in order, so once a
    // click after them has drawn, the window has seen them.
    std::this_thread::sleep_for(kDelay + 10 * kInterval);
    Click(run, 30, 40);
    EXPECT_TRUE(Shows(run, SweepOnWhite(30, 40)));
    EXPECT_FALSE(run.process.Wait(milliseconds(0))) << "the window closed on a key held before it was shown";
    Xdotool({"keyup", "ctrl+w"});
    RunXdotool({"key", "ctrl+w"});
    EXPECT_EQ(run.process.Wait(kPatience), 0);
}

// A window that shows a 151 x 151 picture costs about what that picture
// does: little memory, few threads, and no wake-ups while nothing happens.
// A sanitized build's own memory and threads say nothing of the kit's.
TEST_F(SdlDisplayOnXvfb, AnIdleWindowIsLightAndSleeps)
{
    if (std::getenv("CURVES_TEST_SLOW"))
        GTEST_SKIP() << "a sanitized build has memory and threads of its own";
    Running run;
    ASSERT_TRUE(Open(run, "curve-dots"));
    Process& process = run.process;
    Click(run, 30, 40);
    // The figure is drawn, and over: the window's thread sleeps.
    ASSERT_TRUE(Drawing(run)) << "the figure does not appear";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    long before = ContextSwitches(process.Pid());
    for (int settled = 0; settled < 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(500ms);
        const long now = ContextSwitches(process.Pid());
        settled = now == before ? settled + 1 : 0;
        before = now;
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const long wakeups = ContextSwitches(process.Pid()) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(double(wakeups), seconds) << wakeups << " wake-ups in " << seconds << " s of nothing";
    EXPECT_LT(StatusField(process.Pid(), "VmRSS:"), 24 * 1024) << "KiB resident";
    EXPECT_LE(StatusField(process.Pid(), "Threads:"), 4);
    CloseByTheCloseBox(run);
}

// Ctrl+W closes the window as its close box does, Ctrl+Q asks the
// application to quit as another program would; either ends the program
// with status 0, in the middle of a figure too.
TEST_F(SdlDisplayOnXvfb, CtrlWAndCtrlQEndTheProgram)
{
    for (const char* key : {"ctrl+w", "ctrl+q"}) {
        SCOPED_TRACE(key);
        Running run;
        ASSERT_TRUE(Open(run, "curve-dots", {{"CURVES_RATE", "1000"}}));
        Click(run, 30, 40);
        // Typed at the focused window through the server's test extension,
        // as a user types: the window may be gone before xdotool is done.
        Focus(run);
        RunXdotool({"key", key});
        EXPECT_EQ(run.process.Wait(kPatience), 0);
    }
}

// The pace keys say what they did, one line each on stderr; a key that
// changes nothing says nothing.  Ctrl+1 to Ctrl+5 choose the pages' speeds,
// on the keypad too; Ctrl+6 is none of them.
TEST_F(SdlDisplayOnXvfb, ThePaceKeysSayTheRate)
{
    Running run;
    ASSERT_TRUE(OpenWith(run, "curve-dots", Command("curve-dots", {}, true)));
    Focus(run);
    for (const char* key : {"ctrl+minus", "ctrl+minus", "ctrl+plus", "ctrl+0", "ctrl+plus", "ctrl+3", "ctrl+3",
                            "ctrl+KP_5", "ctrl+6", "ctrl+1", "ctrl+4", "ctrl+2", "ctrl+0", "ctrl+w"})
        RunXdotool({"key", key});
    EXPECT_EQ(run.process.Wait(kPatience), 0);
    EXPECT_EQ(run.process.Result().err, "curve-dots: 1,048,576 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 524,288 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 1,048,576 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: full speed (Ctrl+Minus: 1,048,576 messages a second)\n"
                                        "curve-dots: 10,000 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 1,000 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 1,000,000 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 3,000 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: 100,000 messages a second (Ctrl+0: full speed)\n"
                                        "curve-dots: full speed (Ctrl+Minus: 1,048,576 messages a second)\n");
}

// The keys stop at the ends of a rate's range: doubling ends at the most a
// rate may be, halving at one message in 64 s, and a press past an end
// changes nothing and says nothing; from a rate slower than the keys go
// (CURVES_RATE may be any), Ctrl+Minus is past the end.
TEST_F(SdlDisplayOnXvfb, ThePaceKeysStopAtTheEndsOfTheRange)
{
    struct Case {
        const char* rate;
        const char* key;
        const char* said;
    };
    for (const Case& c :
         {Case{"536870912", "ctrl+plus", "curve-dots: 1,073,741,824 messages a second (Ctrl+0: full speed)\n"},
          Case{"0.03125", "ctrl+minus", "curve-dots: 0.015625 messages a second (Ctrl+0: full speed)\n"},
          Case{"0.001", "ctrl+minus", ""}}) {
        SCOPED_TRACE(std::string(c.key) + " from " + c.rate);
        Running run;
        ASSERT_TRUE(OpenWith(run, "curve-dots", Command("curve-dots", {{"CURVES_RATE", c.rate}}, true)));
        Focus(run);
        for (int n = 0; n < 4; ++n)
            RunXdotool({"key", c.key});
        RunXdotool({"key", "ctrl+w"});
        EXPECT_EQ(run.process.Wait(kPatience), 0);
        EXPECT_EQ(run.process.Result().err, c.said);
    }
}

// A line that cannot be written ends nothing: with standard error a pipe
// whose reader has gone, a pace key's line fails and the window goes on,
// to close with status 0 rather than die of SIGPIPE.
TEST_F(SdlDisplayOnXvfb, APaceKeyWithStandardErrorAClosedPipeEndsNothing)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    curves::test::Launch launch = Command("curve-dots", {});
    launch.err_fd = ends[1];
    Running run;
    const bool opened = OpenWith(run, "curve-dots", launch);
    close(ends[1]);
    ASSERT_TRUE(opened);
    Focus(run);
    RunXdotool({"key", "ctrl+minus"});
    Click(run, 30, 40);
    CloseByTheCloseBox(run);
}

// A figure paced by CURVES_RATE is the same figure: let go with Ctrl+0, it
// runs to its end and the window shows what the headless display draws for
// the same press.
TEST_F(SdlDisplayOnXvfb, APacedFigureLetGoWithCtrl0EndsAsTheFigureDoes)
{
    Running sweep;
    ASSERT_TRUE(Open(sweep, "curve-sweep", {{"CURVES_RATE", "0.001"}}));
    // Program messages are the only ones paced: a sweep is input, so it
    // draws at once, and a post of the program's own waits for its turn.
    Click(sweep, 30, 40);
    EXPECT_TRUE(Shows(sweep, SweepOnWhite(30, 40)));
    CloseByTheCloseBox(sweep);

    Running dots;
    ASSERT_TRUE(Open(dots, "curve-dots", {{"CURVES_RATE", "0.001"}}));
    Click(dots, 30, 45);
    Xdotool({"key", "--window", std::to_string(dots.window), "ctrl+0"});
    EXPECT_TRUE(Shows(dots, DotsOnWhite(30, 45), 20 * kPatience));
    CloseByTheCloseBox(dots);
}

// The lines of what a program said on stderr, each checked against the
// kinds of line in `kinds`, in order: a kind is a prefix and a suffix, and
// a kind with `repeats` may come any number of times, none included.  How
// many "still drawing" lines a figure gets depends on how fast the machine
// draws it, so those are the repeating kinds.
struct LineKind {
    std::string starts;
    std::string ends;
    bool repeats = false;
};

static bool SaysInOrder(const std::string& err, const std::vector<LineKind>& kinds)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        if (end == std::string::npos)
            return false;  // a line left unfinished
        lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    size_t line = 0;
    for (const LineKind& kind : kinds) {
        const auto matches = [&](const std::string& text) {
            return text.starts_with(kind.starts) && text.ends_with(kind.ends);
        };
        if (kind.repeats) {
            while (line < lines.size() && matches(lines[line]))
                ++line;
        } else if (line < lines.size() && matches(lines[line])) {
            ++line;
        } else {
            return false;
        }
    }
    return line == lines.size();
}

// The kinds `before`, then those of the end of a figure drawn at full
// speed: "still drawing" as often as the machine's pace gives, then done.
static std::vector<LineKind> EndingAtFullSpeed(const std::string& program, std::vector<LineKind> before = {})
{
    before.push_back({program + ": still drawing after ", ", at full speed", true});
    before.push_back({program + ": done drawing, after ", " at full speed"});
    return before;
}

// The window's title is the program's, so a person at the terminal is told
// on stderr of what a press set going: each time a figure has drawn for 5
// s, 10 s, 20 s and so on, how long and at what pace, and when it is done.
// A figure of curve-lines drawn at full speed, and its end, say so too.
TEST_F(SdlDisplayOnXvfb, APressSaysOnStderrHowLongItHasDrawnAndWhenItIsDone)
{
    Process process;
    std::string error;
    ASSERT_TRUE(process.Start(
        Command("curve-dots", ProgramEnv({{"DISPLAY", x_.Name()}, {"CURVES_RATE", "100000"}}), true), &error))
        << error;
    const auto window = x_.WaitForWindow("Vell 2", kPatience);
    ASSERT_TRUE(window);
    Click(*window, 30, 45);
    // The figure takes 106 s at this pace: the line comes 5 s after the click.
    ASSERT_TRUE(process.WaitForError(", at 100,000 messages a second (Ctrl+0: full speed)\n", 5s + kPatience))
        << process.Result().err;
    Xdotool({"key", "--window", std::to_string(*window), "ctrl+0"});
    ASSERT_TRUE(process.WaitForError(" at full speed\n", kPatience)) << process.Result().err;
    const Image whole = DotsOnWhite(30, 45);
    const Image seen = x_.WaitForImage(*window, whole, kPatience);
    EXPECT_TRUE(seen == whole) << Differences(seen, whole);
    x_.SendDeleteWindow(*window);
    EXPECT_EQ(process.Wait(kPatience), 0);
    EXPECT_TRUE(SaysInOrder(
        process.Result().err,
        EndingAtFullSpeed(
            "curve-dots",
            {
                {"curve-dots: still drawing after ", ", at 100,000 messages a second (Ctrl+0: full speed)"},
                {"curve-dots: still drawing after ", ", at 100,000 messages a second (Ctrl+0: full speed)", true},
                {"curve-dots: full speed (Ctrl+Minus: 1,048,576 messages a second)", ""},
            })))
        << process.Result().err;

    Process lines;
    ASSERT_TRUE(lines.Start(Command("curve-lines", ProgramEnv({{"DISPLAY", x_.Name()}}), true), &error)) << error;
    const auto lines_window = x_.WaitForWindow("Vell 2.1", kPatience);
    ASSERT_TRUE(lines_window);
    Click(*lines_window, 3, 2);
    ASSERT_TRUE(lines.WaitForError(" at full speed\n", kPatience)) << lines.Result().err;
    x_.SendDeleteWindow(*lines_window);
    EXPECT_EQ(lines.Wait(kPatience), 0);
    EXPECT_TRUE(SaysInOrder(lines.Result().err, EndingAtFullSpeed("curve-lines"))) << lines.Result().err;
}

// make run on a real screen: it says what to do in the window once the
// window is open, and passes on what the program says as it says it (here,
// that a figure is done, while the window is still open).
TEST_F(SdlDisplayOnXvfb, MakeRunSaysTheWindowIsOpenOnceItIsAndWhatTheProgramSaysAsItComes)
{
    curves::test::Launch run;
    const std::string bin = std::filesystem::path(BinPath("curve-dots")).parent_path().string();
    run.argv = {"sh", std::string(CURVES_SOURCE_DIR) + "/tools/run.sh", bin, "curve-dots"};
    run.env = ProgramEnv({{"DISPLAY", x_.Name()}, {"WAYLAND_DISPLAY", std::nullopt}});
    run.out = Stream::kCapture;
    run.err = Stream::kCapture;
    Process process;
    std::string error;
    ASSERT_TRUE(process.Start(run, &error)) << error;
    const auto window = x_.WaitForWindow("Vell 2", kPatience);
    ASSERT_TRUE(window);
    ASSERT_TRUE(process.WaitForOutput("curves: curve-dots's window \"Vell 2\" is open: press in it to draw", kPatience))
        << process.Result().out;
    Click(*window, 30, 45);
    ASSERT_TRUE(process.WaitForError("curve-dots: done drawing, after ", kPatience)) << process.Result().err;
    x_.SendDeleteWindow(*window);
    EXPECT_EQ(process.Wait(kPatience), 0);
    EXPECT_TRUE(SaysInOrder(process.Result().err, EndingAtFullSpeed("curve-dots"))) << process.Result().err;
}

// A window stretched far past the largest canvas (16384 pixels a side) by
// something that ignores its size hints, as xdotool does here, goes back
// to the largest size, as a window manager would keep it: the program
// needs no more memory than that canvas and its picture, goes on drawing,
// and closes with status 0.
TEST_F(SdlDisplayOnXvfb, AHugeWindowNeedsNoMoreThanTheLargestCanvas)
{
    Running run;
    ASSERT_TRUE(Open(run, "curve-sweep"));
    const unsigned long window = run.window;
    Resize(run, 32767, 32767);
    Click(run, 30, 40);
    // The sweep spans the largest canvas: its first dot is at the middle
    // of its bottom edge, far outside the screen, but the figure's top left
    // corner is on it.
    Image expected = Image::Filled(151, 151, kWhite);
    DrawSweep(expected, 30, 40, 16383.0f, 16383.0f);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    Image seen = x_.Screenshot(window, 151, 151);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(30ms);
        seen = x_.Screenshot(window, 151, 151);
    }
    EXPECT_TRUE(seen == expected) << Differences(seen, expected);
    // The window is back at the largest size, whose surface is as large as
    // the canvas: 1 GiB each, everything else together far less.
    const Geometry g = x_.GeometryOf(window);
    EXPECT_EQ(g.width, 16384);
    EXPECT_EQ(g.height, 16384);
    const bool sanitized = std::getenv("CURVES_TEST_SLOW") != nullptr;
    if (!sanitized) {
        EXPECT_LT(StatusField(run.process.Pid(), "VmHWM:"), 2560 * 1024) << "KiB at the most resident";
    }
    // A sanitized build takes its time over a gigabyte of pixels, within
    // its longer patience.
    CloseByTheCloseBox(run);
}

// Each window carries its program's icon for the desktop (_NET_WM_ICON):
// the 64 x 64 picture the build draws beside bin/ from the program's figure,
// pixel for pixel, as 0xAARRGGBB.
TEST_F(SdlDisplayOnXvfb, EachWindowHasItsProgramsIcon)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string path = BinPath(std::string("../share/icons/hicolor/64x64/apps/") + program + ".png");
        std::string error;
        const std::optional<PngImage> image = ReadPngFile(path, &error);
        ASSERT_TRUE(image) << error;
        std::vector<unsigned long> want{(unsigned long)image->width, (unsigned long)image->height};
        const std::vector<uint8_t>& rgba = image->rgba;
        for (size_t n = 0; n < rgba.size(); n += 4)
            want.push_back((unsigned long)rgba[n + 3] << 24 | (unsigned long)rgba[n] << 16 |
                           (unsigned long)rgba[n + 1] << 8 | rgba[n + 2]);

        Running run;
        ASSERT_TRUE(Open(run, program));
        // Xlib hands 32-bit items out as longs, sign and all.
        std::vector<unsigned long> icon = x_.Property(run.window, "_NET_WM_ICON");
        for (unsigned long& item : icon)
            item &= 0xffffffffu;
        ASSERT_EQ(icon.size(), want.size());
        size_t first = 0;
        while (first < icon.size() && icon[first] == want[first])
            ++first;
        EXPECT_EQ(first, icon.size()) << "the window's icon differs from the program's picture at item " << first
                                      << ": " << std::hex << (first < icon.size() ? icon[first] : 0) << " against "
                                      << (first < want.size() ? want[first] : 0);
        CloseByTheCloseBox(run);
    }
}

// The value of `key` in a desktop entry of the source, empty when it has none.
std::string DesktopEntryValue(const std::string& program, const std::string& key)
{
    std::ifstream entry(std::string(CURVES_SOURCE_DIR) + "/desktop/" + program + ".desktop.in");
    for (std::string line; std::getline(entry, line);)
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    return {};
}

// Each window's class (WM_CLASS, instance and class) is its program's name,
// which its desktop entry gives as StartupWMClass, so that a desktop finds
// the entry and its icon for the window; a class left in the environment by
// whatever started the program names that program's windows, not these.
TEST_F(SdlDisplayOnXvfb, EachWindowsClassIsItsProgramsNameAsItsDesktopEntrySays)
{
    struct Case {
        const char* program;
        Env env;
    };
    const Case cases[] = {
        {"curve-sweep", {}},
        {"curve-dots", {}},
        {"curve-lines", {}},
        {"curve-sweep", {{"SDL_VIDEO_X11_WMCLASS", "launcher"}, {"SDL_VIDEO_WAYLAND_WMCLASS", "launcher"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.env.empty() ? "" : " with SDL_VIDEO_X11_WMCLASS=launcher"));
        const std::string entry_class = DesktopEntryValue(c.program, "StartupWMClass");
        EXPECT_EQ(entry_class, c.program) << "desktop/" << c.program << ".desktop.in";
        Running run;
        ASSERT_TRUE(Open(run, c.program, c.env));
        const std::string name(c.program);
        EXPECT_EQ(x_.TextProperty(run.window, "WM_CLASS"), name + '\0' + name + '\0');
        CloseByTheCloseBox(run);
    }
}

// Ctrl+S and Ctrl+Shift+S keep what the window shows in the user's
// pictures folder, as the XDG user directories name it, in a home of the
// test's own.
class SdlSavesOnXvfb : public SdlDisplayOnXvfb {
protected:
    // The files of `folder` whose names end with `extension`, once `count`
    // of them are there.
    static std::vector<std::filesystem::path> WaitForFiles(const std::filesystem::path& folder,
                                                           const std::string& extension, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == extension)
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            if (found.size() >= count || std::chrono::steady_clock::now() > deadline)
                return found;
            std::this_thread::sleep_for(20ms);
        }
    }

    // curve-dots on the X server with HOME (and XDG_CONFIG_HOME, where
    // given) of the test's, its standard error read, started in `cwd`.
    std::optional<unsigned long> LaunchAt(Process& process, const std::filesystem::path& home,
                                          const std::filesystem::path& cwd, Env env = {})
    {
        env["DISPLAY"] = x_.Name();
        env["HOME"] = home.string();
        if (!env.count("XDG_CONFIG_HOME"))
            env["XDG_CONFIG_HOME"] = std::nullopt;
        curves::test::Launch launch = Command("curve-dots", ProgramEnv(env), true);
        launch.shell_first = "cd '" + cwd.string() + "'";
        std::string error;
        if (!process.Start(launch, &error)) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        auto window = x_.WaitForWindow("Vell 2", kPatience);
        if (window)
            Xdotool({"windowfocus", "--sync", std::to_string(*window)});
        return window;
    }

    // The shown window of the process `pid`, once it is there.
    static std::optional<unsigned long> WindowOf(pid_t pid)
    {
        const Exit found = RunXdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)});
        if (found.status != 0 || found.out.empty())
            return std::nullopt;
        return std::stoul(found.out);
    }

    // Until `text` is `count` times in what `process` has said on standard
    // error; false when it is not within the patience.
    static bool WaitForSaid(Process& process, const std::string& text, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        const auto said = [&] {
            size_t n = 0;
            for (size_t at = 0; (at = process.Result().err.find(text, at)) != std::string::npos; at += text.size())
                ++n;
            return n;
        };
        while (said() < count && std::chrono::steady_clock::now() < deadline && !process.Wait(20ms))
            ;
        return said() >= count;
    }
};

// The folder the pictures go to: XDG_PICTURES_DIR of the user's
// ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME's), else ~/Pictures, else
// the current folder.  Each of two saves in a row is a file of its own, the
// same picture as the headless display's snapshot for the same press,
// named after the program, the press and the time; each says where it went
// in one line.
TEST_F(SdlSavesOnXvfb, CtrlSSavesTheViewAsTheSnapshotIntoThePicturesFolder)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* config;  // under HOME, where user-dirs.dirs goes; "" for none
        const char* line;    // its line
        const char* folder;  // where the pictures go, under HOME
        bool config_home;    // XDG_CONFIG_HOME names the config folder
    };
    const Case cases[] = {
        {"configured", ".config", "XDG_PICTURES_DIR=\"$HOME/My Pictures\"", "My Pictures", false},
        {"config home", "elsewhere", "XDG_PICTURES_DIR=\"${HOME}/Sh\\\"ots\"", "Sh\"ots", true},
        {"absolute", ".config", "XDG_PICTURES_DIR=\"HOME/abs\"", "abs", false},
        {"Pictures", "", "", "Pictures", false},
        {"missing folder", ".config", "XDG_PICTURES_DIR=\"$HOME/gone\"", "Pictures", false},
        {"current folder", "", "", "cwd", false},
    };
    const Image figure = HeadlessPicture("curve-dots", "press 30 40\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir scratch;
        const fs::path home = scratch / "home";
        const fs::path folder = home / c.folder;
        fs::create_directories(folder);
        fs::create_directories(home / "cwd");
        Env env;
        if (*c.config != '\0') {
            fs::create_directories(home / c.config);
            std::string line = c.line;
            if (const size_t at = line.find("HOME/abs"); at != std::string::npos)
                line.replace(at, 4, home.string());
            std::ofstream(home / c.config / "user-dirs.dirs")
                << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                << line << "\n";
            if (c.config_home)
                env["XDG_CONFIG_HOME"] = (home / c.config).string();
        }
        Process process;
        const auto window = LaunchAt(process, home, home / "cwd", env);
        ASSERT_TRUE(window);
        Click(*window, 30, 40);
        const Image seen = x_.WaitForImage(*window, DotsOnWhite(30, 40), kPatience);
        ASSERT_TRUE(seen == DotsOnWhite(30, 40)) << Differences(seen, DotsOnWhite(30, 40));
        RunXdotool({"key", "ctrl+s"});
        RunXdotool({"key", "ctrl+s"});
        const std::vector<fs::path> saved = WaitForFiles(folder, ".png", 2);
        ASSERT_EQ(saved.size(), 2u);
        for (const fs::path& path : saved) {
            EXPECT_TRUE(path.filename().string().starts_with("curve-dots-30x40-")) << path;
            std::string error;
            const std::optional<PngImage> png = ReadPngFile(path, &error);
            ASSERT_TRUE(png) << error;
            EXPECT_TRUE(ImageOf(*png) == figure) << Differences(ImageOf(*png), figure);
        }
        RunXdotool({"key", "ctrl+w"});
        EXPECT_EQ(process.Wait(kPatience), 0);
        std::set<std::string> said;
        std::istringstream lines(WithoutDrawingLines(process.Result().err));
        for (std::string line; std::getline(lines, line);)
            said.insert(line);
        EXPECT_EQ(said, (std::set<std::string>{"curve-dots: saved " + saved[0].string(),
                                               "curve-dots: saved " + saved[1].string()}))
            << process.Result().err;
    }
}

// A save that cannot be written (a folder nobody may write, root
// included) says so in one line, and the window goes on.
TEST_F(SdlSavesOnXvfb, ASaveThatFailsSaysSoAndTheWindowGoesOn)
{
    const ScratchDir scratch;
    const std::filesystem::path home = scratch / "home";
    std::filesystem::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/proc\"\n";
    Process process;
    const auto window = LaunchAt(process, home, home);
    ASSERT_TRUE(window);
    RunXdotool({"key", "ctrl+s"});
    RunXdotool({"key", "ctrl+shift+s"});
    Click(*window, 30, 40);
    const Image seen = x_.WaitForImage(*window, DotsOnWhite(30, 40), kPatience);
    EXPECT_TRUE(seen == DotsOnWhite(30, 40)) << Differences(seen, DotsOnWhite(30, 40));
    RunXdotool({"key", "ctrl+w"});
    EXPECT_EQ(process.Wait(kPatience), 0);
    const std::string err = WithoutDrawingLines(process.Result().err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_TRUE(err.starts_with("curve-dots: cannot save the view: cannot write /proc/curve-dots-")) << err;
    EXPECT_NE(err.find("\ncurve-dots: cannot record the figure: cannot write /proc/curve-dots-"), std::string::npos)
        << err;
}

// Ctrl+Shift+S before a press records the figure that press draws, until
// it ends: a lossless animated WebP, named after the press, whose first
// frame is the white view and whose last is the whole figure, as the
// headless display draws it; in between, frames of the figure growing, each
// shown until the next present.  Ctrl+Shift+S again ends a recording
// sooner: here of a paced figure, whose last frame holds part of it.
TEST_F(SdlSavesOnXvfb, CtrlShiftSRecordsTheFigureUntilItEnds)
{
    namespace fs = std::filesystem;
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "ended by the key" : "to the figure's end");
        const ScratchDir scratch;
        const fs::path home = scratch / "home";
        fs::create_directories(home / "Pictures");
        Process process;
        const auto window = LaunchAt(process, home, home, paced ? Env{{"CURVES_RATE", "20000"}} : Env{});
        ASSERT_TRUE(window);
        RunXdotool({"key", "ctrl+shift+s"});
        Click(*window, 30, 40);
        if (paced) {
            // Until the window shows some of the figure, then the key.
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            while (!Drawn(x_.Screenshot(*window)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            RunXdotool({"key", "ctrl+shift+s"});
        }
        const std::vector<fs::path> saved = WaitForFiles(home / "Pictures", ".webp", 1);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(saved[0].filename().string().starts_with("curve-dots-30x40-")) << saved[0];
        std::string error;
        const std::optional<WebpAnimation> animation = ReadWebpAnimation(saved[0], &error);
        ASSERT_TRUE(animation) << error;
        ASSERT_GE(animation->frames.size(), 2u);
        const auto picture = [&](const WebpAnimation::Frame& frame) {
            Image image = Image::Filled(animation->width, animation->height, 0);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    EXPECT_EQ(WebpAnimation::Alpha(frame, image.width, x, y), 255);
                    image.At(x, y) = WebpAnimation::Rgb(frame, image.width, x, y);
                }
            return image;
        };
        const Image first = picture(animation->frames.front());
        const Image last = picture(animation->frames.back());
        EXPECT_TRUE(first == Image::Filled(151, 151, kWhite)) << Differences(first, Image::Filled(151, 151, kWhite));
        if (paced) {
            EXPECT_TRUE(Drawn(last));
            EXPECT_FALSE(last == DotsOnWhite(30, 40)) << "a figure of 20,000 dots a second ended within a second";
        } else {
            EXPECT_TRUE(last == DotsOnWhite(30, 40)) << Differences(last, DotsOnWhite(30, 40));
        }
        for (const WebpAnimation::Frame& frame : animation->frames)
            EXPECT_GT(frame.end_ms - frame.start_ms, 10) << "a frame a viewer would show for 100 ms";
        RunXdotool({"key", "ctrl+w"});
        EXPECT_EQ(process.Wait(kPatience), 0);
        EXPECT_EQ(WithoutDrawingLines(process.Result().err), "curve-dots: recording the figure until it ends "
                                                             "(Ctrl+Shift+S ends it "
                                                             "sooner)\ncurve-dots: saved " +
                                                                 saved[0].string() + "\n");
    }
}

// No save replaces another, even one of the same name that is not yet in
// place when the name is chosen: here two programs of one user each begin
// a recording in the same second, which are named alike, and end them in
// turn.  Each recording is a file of its own, and the lines say which.
TEST_F(SdlSavesOnXvfb, TwoRecordingsOfOneNameAreTwoFiles)
{
    namespace fs = std::filesystem;
    const ScratchDir scratch;
    const fs::path home = scratch / "home";
    fs::create_directories(home / "Pictures");
    Process programs[2];
    ASSERT_TRUE(LaunchAt(programs[0], home, home));
    ASSERT_TRUE(LaunchAt(programs[1], home, home));
    unsigned long windows[2];
    for (int n = 0; n < 2; ++n) {
        const auto window = WindowOf(programs[n].Pid());
        ASSERT_TRUE(window) << "program " << n << " shows no window";
        windows[n] = *window;
    }
    ASSERT_NE(windows[0], windows[1]);
    const auto key = [&](int n) {
        Xdotool({"windowfocus", "--sync", std::to_string(windows[n])});
        Xdotool({"key", "ctrl+shift+s"});
    };
    // Until a pair of recordings began within one second, as their names
    // say: three pairs at most.
    size_t pairs = 0;
    for (bool alike = false; !alike && pairs < 3;) {
        ++pairs;
        const std::time_t before = std::time(nullptr);
        for (int n = 0; n < 2; ++n) {
            key(n);
            ASSERT_TRUE(WaitForSaid(programs[n], "recording the figure", pairs)) << programs[n].Result().err;
        }
        alike = std::time(nullptr) == before;
        for (int n = 0; n < 2; ++n) {
            key(n);
            ASSERT_TRUE(WaitForSaid(programs[n], ": saved ", pairs)) << programs[n].Result().err;
        }
    }
    std::set<std::string> said;
    for (Process& program : programs) {
        Xdotool({"windowfocus", "--sync", std::to_string(windows[&program - programs])});
        Xdotool({"key", "ctrl+w"});
        EXPECT_EQ(program.Wait(kPatience), 0);
        std::istringstream lines(WithoutDrawingLines(program.Result().err));
        for (std::string line; std::getline(lines, line);)
            if (const size_t at = line.find(": saved "); at != std::string::npos)
                said.insert(line.substr(at + 8));
    }
    std::set<std::string> files;
    for (const fs::path& path : WaitForFiles(home / "Pictures", ".webp", 2 * pairs)) {
        files.insert(path.string());
        std::string error;
        EXPECT_TRUE(ReadWebpAnimation(path, &error)) << path << ": " << error;
    }
    EXPECT_EQ(files.size(), 2 * pairs);
    EXPECT_EQ(said, files);
}

}  // namespace

}  // namespace curves::test
