// The kit as a program sees it: the probe (probe/Probe.h) run under the
// headless display with a script, judged by its exit status, what it says
// and the files it writes.
#include "Digest.h"
#include "Headless.h"
#include "Png.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace curves::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocal = KIT_PROBE_LOCAL;
constexpr const char* kStatic = KIT_PROBE_STATIC;
constexpr const char* kPlainLooper = KIT_PLAIN_LOOPER;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kBlue{0, 0, 200};
constexpr Rgb kGreen{0, 150, 0};
constexpr Rgb kMagenta{255, 0, 255};

// Test cases print as their names.
template <class T>
    requires requires(const T& t) { t.name; }
void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")"; }

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Rgb At(int x, int y) const
    {
        const size_t n = 3 * (size_t(y) * size_t(width) + size_t(x));
        return {rgb[n], rgb[n + 1], rgb[n + 2]};
    }
    int CountNot(Rgb c) const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += At(x, y) != c;
        return count;
    }
};

Image ReadPng(const fs::path& path)
{
    std::string error;
    const std::optional<PngImage> png = ReadPngFile(path, &error);
    if (!png) {
        ADD_FAILURE() << error;
        return {};
    }
    Image image{png->width, png->height, {}};
    for (std::size_t n = 0; n < png->rgba.size(); n += 4)
        image.rgb.insert(image.rgb.end(), png->rgba.begin() + std::ptrdiff_t(n),
                         png->rgba.begin() + std::ptrdiff_t(n) + 3);
    return image;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int Count(const std::string& text, const std::string& line)
{
    int n = 0;
    for (const std::string& l : Lines(text))
        n += l == line;
    return n;
}

// Whether `want` appear in `text` as whole lines, in this order.
testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& want)
{
    const std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size())
            return testing::AssertionFailure() << "no line \"" << w << "\" (in order) in:\n" << text;
        ++at;
    }
    return testing::AssertionSuccess();
}

// Every hook line the probe wrote ends in "ok".
testing::AssertionResult HooksOk(const std::string& text)
{
    for (const std::string& line : Lines(text)) {
        const bool hook = line.rfind("down ", 0) == 0 || line.rfind("up ", 0) == 0 || line.rfind("moved ", 0) == 0 ||
                          line.rfind("draw ", 0) == 0 || line.rfind("view-resized ", 0) == 0 ||
                          line.rfind("window-resized ", 0) == 0 || line.rfind("message ", 0) == 0 ||
                          line.rfind("ping ", 0) == 0 || line.find("quit-requested") != std::string::npos;
        if (hook && !line.ends_with(" ok"))
            return testing::AssertionFailure() << "hook line \"" << line << "\" found a fault";
    }
    return testing::AssertionSuccess();
}

class ProbeTest : public testing::Test {
protected:
    fs::path Path(const std::string& name) const { return scratch_ / name; }

    // Plays `script`, in which "@" stands for this test's folder.  The
    // probe shows one view unless PROBE_VIEWS says otherwise.
    Exit Play(std::string script, Env env = {}, const char* program = kLocal)
    {
        for (size_t at; (at = script.find('@')) != std::string::npos;)
            script.replace(at, 1, scratch_.path().string());
        env.try_emplace("PROBE_VIEWS", std::nullopt);
        return RunScript(program, script, kWatchdog, env);
    }

    curves::test::ScratchDir scratch_;
};

// Start-up and shut-down, from main and by static initialisation: the window
// runs from Show() on, the close box asks the window once and the window asks
// the application once, Run() returns with no thread of the kit left, and
// the application object goes after main when it is a static.
struct StartUp {
    const char* name;
    const char* program;
    const char* script;
};

class StartUpTest : public ProbeTest, public testing::WithParamInterface<StartUp> {};

TEST_P(StartUpTest, RunsAndEndsCleanly)
{
    const StartUp& c = GetParam();
    const bool is_static = std::strcmp(c.program, kStatic) == 0;
    const Exit o = Play(c.script, {}, c.program);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(HooksOk(o.out));
    EXPECT_EQ(Count(o.out, is_static ? "ping main-started no ok" : "ping main-started yes ok"), 1) << o.out;
    EXPECT_EQ(Count(o.out, "window quit-requested ok"), 1) << o.out;
    EXPECT_EQ(Count(o.out, "app quit-requested ok"), 1) << o.out;

    // Every thread the kit started is gone once Run() returns, and again when
    // the application object is destroyed.
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_GE(lines.size(), 2u) << o.out;
    int tasks = -1, baseline = -2, quits_w = 0, quits_a = 0;
    ASSERT_EQ(std::sscanf(lines[lines.size() - 2].c_str(),
                          "run returned window-quits %d app-quits %d tasks %d baseline %d", &quits_w, &quits_a, &tasks,
                          &baseline),
              4)
        << o.out;
    EXPECT_EQ(quits_w, 1);
    EXPECT_EQ(quits_a, 1);
    EXPECT_EQ(tasks, baseline);
    ASSERT_EQ(
        std::sscanf(lines.back().c_str(), "app destroyed main-returned yes tasks %d baseline %d", &tasks, &baseline), 2)
        << o.out;
    EXPECT_EQ(tasks, baseline);
}

INSTANTIATE_TEST_SUITE_P(Probe, StartUpTest,
                         testing::Values(StartUp{"LocalClose", kLocal, "press 1 1\nclose\npress 2 2\n"},
                                         StartUp{"LocalEndOfScript", kLocal, "press 1 1\n"},
                                         StartUp{"LocalEmptyScript", kLocal, ""},
                                         StartUp{"StaticClose", kStatic, "press 1 1\nclose\n"},
                                         StartUp{"StaticEndOfScript", kStatic, "click 3 3\nwait idle\n"},
                                         StartUp{"StaticEmptyScript", kStatic, "# nothing\n"}),
                         [](const testing::TestParamInfo<StartUp>& info) { return info.param.name; });

// Each command does what it says, and every hook it leads to runs in the
// window's thread with the window locked.
struct CommandCase {
    const char* name;
    const char* script;
    std::vector<std::string> lines;  // in this order on standard output
    const char* views = "1";
};

class CommandTest : public ProbeTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, Works)
{
    const CommandCase& c = GetParam();
    const Exit o = Play(std::string(c.script) + "\nwait idle\nclose\n", {{"PROBE_VIEWS", c.views}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(HooksOk(o.out));
    EXPECT_TRUE(InOrder(o.out, c.lines));
}

const std::string kInfo =
    "window \"probe\" frame 50 50 200 200 bounds 0 0 150 150 type 1 flags 0x1000 workspace 0 views 1";
const std::string kInfoView = "view 1 name \"canvas\" frame 0 0 150 150 resizing 0x1234 flags 0x20000000";

INSTANTIATE_TEST_SUITE_P(
    Probe, CommandTest,
    testing::Values(
        CommandCase{"Press", "press 10 20", {"down canvas 10 20 ok"}},
        CommandCase{"Release", "release 10.5 20.25", {"up canvas 10.5 20.25 ok"}},
        CommandCase{"Click", "click 5 6", {"down canvas 5 6 ok", "up canvas 5 6 ok"}},
        CommandCase{"Move", "move 7.25 8", {"moved canvas 7.25 8 ok"}},
        CommandCase{"InputKeepsItsOrder",
                    "press 1 1\nmove 2 2\nrelease 3 3\npost ABCD\nclick 4 4",
                    {"down canvas 1 1 ok", "moved canvas 2 2 ok", "up canvas 3 3 ok", "message ABCD ok",
                     "down canvas 4 4 ok", "up canvas 4 4 ok"}},
        // A program sees the buttons held after each event and the clicks
        // of a press, as the kit keeps them from the script's presses and
        // releases; a move holds no button unless one is down.
        CommandCase{"ButtonsAreHeldFromAPressToItsRelease",
                    "press 10 10\nmove 12 12\nrelease 12 12\nmove 14 14",
                    {"input _MDN buttons 1 clicks 1", "down canvas 10 10 ok", "input _MMV buttons 1",
                     "moved canvas 12 12 ok", "input _MUP buttons 0", "up canvas 12 12 ok", "input _MMV buttons 0",
                     "moved canvas 14 14 ok"}},
        CommandCase{"AMoveAloneHoldsNoButton", "move 5 5", {"input _MMV buttons 0", "moved canvas 5 5 ok"}},
        CommandCase{"PressesApartInPlaceOrTimeAreSingleClicks",
                    "click 20 20\nclick 40 40\nwait 600\nclick 40 40",
                    {"input _MDN buttons 1 clicks 1", "input _MUP buttons 0", "input _MDN buttons 1 clicks 1",
                     "input _MUP buttons 0", "input _MDN buttons 1 clicks 1", "input _MUP buttons 0"}},
        CommandCase{"OutsideEveryViewGoesToTheFirst",
                    "press -5 300\nrelease 151 -0.5",
                    {"down canvas -5 300 ok", "up canvas 151 -0.5 ok"}},
        CommandCase{"ToTheViewUnderThePoint",
                    "press 110 120\npress 140 140\npress 99.5 120\nmove 100 100",
                    {"down inset 10 20 ok", "down inset 40 40 ok", "down canvas 99.5 120 ok", "moved inset 0 0 ok"},
                    "2"},
        CommandCase{"Resize", "resize 200 100.5", {"view-resized canvas 200 100.5 ok", "window-resized 200 100.5 ok"}},
        CommandCase{"Expose", "expose 10 20 30 40.5", {"draw canvas 10 20 30 40.5 ok"}},
        CommandCase{"ExposeInViewCoordinates",
                    "expose 90 90 120 130",
                    {"draw canvas 90 90 120 130 ok", "draw inset -10 -10 20 30 ok"},
                    "2"},
        CommandCase{"Post", "post ABCD\npost _xy!", {"message ABCD ok", "message _xy! ok"}},
        CommandCase{
            "WaitThenPost", "wait 10\npost ABCD\nwait idle 5\npost EFGH", {"message ABCD ok", "message EFGH ok"}},
        CommandCase{"Info", "info", {kInfo, kInfoView}},
        CommandCase{"InfoOfTwoViews",
                    "info",
                    {"window \"probe\" frame 50 50 200 200 bounds 0 0 150 150 type 1 flags 0x1000 workspace 0 "
                     "views 2",
                     kInfoView, "view 2 name \"inset\" frame 100 100 140 140 resizing 0x0 flags 0x20000000"},
                    "2"},
        CommandCase{"InfoAfterResize",
                    "resize 60 70\nwait idle\ninfo",
                    {"window \"probe\" frame 50 50 110 120 bounds 0 0 60 70 type 1 flags 0x1000 workspace 0 views 1",
                     "view 1 name \"canvas\" frame 0 0 60 70 resizing 0x1234 flags 0x20000000"}},
        CommandCase{"DigestOfNothing", "record\ndigest", {"segment 1 start ops 0 fnv1a64 cbf29ce484222325"}},
        CommandCase{"RecordAgainStartsASegment",
                    "record\nrecord\ndigest",
                    {"segment 1 start ops 0 fnv1a64 cbf29ce484222325",
                     "segment 2 start ops 0 fnv1a64 cbf29ce484222325"}},
        CommandCase{
            "CommentsAndBlankLines", "# a comment\n\n   \t\npress 1 2 # and another\n\r\n", {"down canvas 1 2 ok"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// A press draws through the view into the window's framebuffer; the snapshot
// shows those pixels and the digest those calls, segment by segment.
TEST_F(ProbeTest, PressDrawsAndIsRecorded)
{
    const Exit o = Play("record\n"
                        "press 20 30\n"
                        "release 40.5 50\n"
                        "wait idle\n"
                        "digest\n"
                        "digest @/digest\n"
                        "snapshot @/shot.png\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(HooksOk(o.out));

    DigestHash start, press, release;
    press.Add({'E', {200, 0, 0, 255}, {20, 30, 0, 0}});
    press.Add({'L', {0, 0, 200, 255}, {22, 32, 28, 35}});
    release.Add({'E', {0, 150, 0, 255}, {40.5f, 50, 0, 0}});
    const std::vector<std::string> digest = {start.Line(1, "start"), press.Line(2, "press 20 30"),
                                             release.Line(3, "release 40.5 50")};
    EXPECT_TRUE(InOrder(o.out, {"up canvas 40.5 50 ok", digest[0], digest[1], digest[2]}));
    EXPECT_EQ(ReadFile(Path("digest")), digest[0] + "\n" + digest[1] + "\n" + digest[2] + "\n");

    const Image shot = ReadPng(Path("shot.png"));
    ASSERT_EQ(shot.width, 151);
    ASSERT_EQ(shot.height, 151);
    EXPECT_EQ(shot.At(20, 30), kRed);
    // The line (22, 32)-(28, 35): both ends, and a tie at x = 23 that goes to
    // the row nearer the start.
    for (auto [x, y] : {std::pair{22, 32}, {23, 32}, {24, 33}, {25, 33}, {26, 34}, {27, 34}, {28, 35}})
        EXPECT_EQ(shot.At(x, y), kBlue) << x << ", " << y;
    EXPECT_EQ(shot.At(41, 50), kGreen);  // 40.5 falls in pixel 41
    EXPECT_EQ(shot.CountNot(kWhite), 9);
}

// A resize keeps what still fits, erases what is new, and the view that
// follows the window's sides draws over all of its new area.
TEST_F(ProbeTest, ResizeKeepsWhatFitsAndErasesWhatIsNew)
{
    const Exit o = Play("press 10 10\n"
                        "press 145 140\n"
                        "wait idle\n"
                        "snapshot @/before.png\n"
                        "resize 100 90\n"
                        "resize 200 180\n"
                        "press 190 170\n"
                        "wait idle\n"
                        "snapshot @/after.png\n"
                        "info\n",
                        {{"PROBE_VIEWS", "2"}});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(HooksOk(o.out));
    EXPECT_TRUE(InOrder(o.out, {"view-resized canvas 100 90 ok", "window-resized 100 90 ok",
                                "view-resized canvas 200 180 ok", "window-resized 200 180 ok", "down canvas 190 170 ok",
                                "view 1 name \"canvas\" frame 0 0 200 180 resizing 0x1234 flags 0x20000000",
                                "view 2 name \"inset\" frame 100 100 140 140 resizing 0x0 flags 0x20000000"}));
    EXPECT_EQ(Count(o.out, "view-resized inset 100 90 ok"), 0) << "the inset does not follow the window";

    const Image before = ReadPng(Path("before.png"));
    EXPECT_EQ(before.At(145, 140), kRed);
    EXPECT_EQ(before.At(147, 142), kBlue);  // clipped at the view's right edge, x = 150
    EXPECT_EQ(before.CountNot(kWhite), 1 + 7 + 1 + 4);

    const Image after = ReadPng(Path("after.png"));
    ASSERT_EQ(after.width, 201);
    ASSERT_EQ(after.height, 181);
    EXPECT_EQ(after.At(10, 10), kRed);      // kept
    EXPECT_EQ(after.At(18, 15), kBlue);     // kept
    EXPECT_EQ(after.At(145, 140), kWhite);  // cut off, then new again
    EXPECT_EQ(after.At(190, 170), kRed);    // drawn in the view's new area
    EXPECT_EQ(after.At(198, 175), kBlue);
    EXPECT_EQ(after.CountNot(kWhite), 2 * (1 + 7));
}

// An exposed rectangle is erased to the view colour and then handed to Draw,
// which marks its left-top corner.
TEST_F(ProbeTest, ExposeErasesThenDraws)
{
    const Exit o = Play("press 20 20\n"
                        "wait idle\n"
                        "expose 21 21 30.5 30.5\n"
                        "wait idle\n"
                        "snapshot @/shot.png\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(InOrder(o.out, {"down canvas 20 20 ok", "draw canvas 21 21 30.5 30.5 ok"}));
    const Image shot = ReadPng(Path("shot.png"));
    EXPECT_EQ(shot.At(20, 20), kRed);      // outside the rectangle
    EXPECT_EQ(shot.At(21, 21), kMagenta);  // erased, then drawn by Draw
    EXPECT_EQ(shot.At(28, 25), kWhite);    // the line's end, erased
    EXPECT_EQ(shot.CountNot(kWhite), 2);
}

// However busy the window is with its own messages, the display can still
// take its lock between two of them, and input and the close request still
// reach it.
TEST_F(ProbeTest, BusyWindowStillAnswers)
{
    const Exit o = Play("post BUSY\n"
                        "wait 50\n"
                        "snapshot @/shot.png\n"
                        "info @/info\n"
                        "press 5 5\n"
                        "wait 50\n"
                        "close\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(HooksOk(o.out));
    EXPECT_EQ(Count(o.out, "down canvas 5 5 ok"), 1) << o.out;
    EXPECT_EQ(ReadPng(Path("shot.png")).width, 151);
    EXPECT_TRUE(InOrder(ReadFile(Path("info")), {kInfo, kInfoView}));
}

TEST_F(ProbeTest, WaitWaitsThatLong)
{
    const auto start = std::chrono::steady_clock::now();
    const Exit o = Play("wait 300\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(ProbeTest, ScriptFromStandardInput)
{
    const Exit o = RunScript(kLocal, "press 3 4\nwait idle\ninfo\n", kWatchdog, {{"PROBE_VIEWS", std::nullopt}},
                             ScriptVia::kStandardInput);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(InOrder(o.out, {"down canvas 3 4 ok", kInfo, "window quit-requested ok"}));
}

// A malformed line or a command that fails: "script:LINE: what" on standard
// error, exit status 2, and no later command runs.
struct ScriptError {
    const char* name;
    std::string script;
    int line;
    const char* what;  // part of the message
};

class ScriptErrorTest : public ProbeTest, public testing::WithParamInterface<ScriptError> {};

TEST_P(ScriptErrorTest, EndsWithStatus2)
{
    const ScriptError& c = GetParam();
    const Exit o = Play(c.script + "\nsnapshot @/after.png\n");
    EXPECT_EQ(o.status, 2) << o.err;
    const std::string prefix = "script:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.what), std::string::npos) << o.err;
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    EXPECT_FALSE(fs::exists(Path("after.png"))) << "a command after the error ran";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, ScriptErrorTest,
    testing::Values(
        ScriptError{"UnknownCommand", "press 1 2\nbogus 3", 2, "unknown command 'bogus'"},
        ScriptError{"LineNumbersCountCommentsAndBlanks", "# one\n\npress x 1", 3, "'x' is not a number"},
        ScriptError{"MissingArgument", "press 1", 1, "expected 2 numbers, got 1"},
        ScriptError{"NotFinite", "move nan 1", 1, "not a finite coordinate"},
        ScriptError{"NegativeSize", "resize -1 10", 1, "resize: sizes must lie between"},
        ScriptError{"BadCode", "post ROUND", 1, "not a four-character code"},
        ScriptError{"BadWait", "wait soon", 1, "not a number of milliseconds"},
        ScriptError{"BadIdleWait", "wait idle 0", 1, "not a number of seconds"},
        // Refused whatever else the line holds, and however it is read.
        ScriptError{"LineTooLong", "press 1 2" + std::string(5000, ' '), 1, "longer than 4096"},
        ScriptError{"SnapshotUnwritable", "snapshot /nonexistent/x.png", 1, "cannot write /nonexistent/x.png"},
        ScriptError{"DigestUnwritable", "record\ndigest /nonexistent/d.txt", 2, "cannot write /nonexistent/d.txt"},
        ScriptError{"InfoUnwritable", "info /nonexistent/i.txt", 1, "cannot write /nonexistent/i.txt"},
        ScriptError{"DigestBeforeRecord", "digest", 1, "nothing is recorded"},
        ScriptError{"WaitIdleTimesOut", "post BUSY\nwait idle 0.2", 2, "still busy after 0.2 s"}),
    [](const testing::TestParamInfo<ScriptError>& info) { return info.param.name; });

TEST_F(ProbeTest, ScriptErrorInStaticProgram)
{
    const Exit o = Play("press 1 1\nfrobnicate\n", {}, kStatic);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "script:2: unknown command 'frobnicate'\n");
}

// A display that cannot be had: one line on standard error and exit status
// 1, before any hook runs, whether the window is shown from main or before.
struct DisplayError {
    const char* name;
    Env env;
    const char* what;
};

class DisplayErrorTest : public ProbeTest, public testing::WithParamInterface<std::tuple<DisplayError, const char*>> {};

TEST_P(DisplayErrorTest, EndsWithStatus1)
{
    const auto& [c, program] = GetParam();
    Launch launch;
    launch.argv = {program};
    launch.env = c.env;
    launch.env.try_emplace("PROBE_VIEWS", std::nullopt);
    for (auto& [name, value] : launch.env)
        if (value == "@")
            value = scratch_.path().string();
    const Exit o = curves::test::RunChild(launch);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    EXPECT_NE(o.err.find(c.what), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("ping"), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Probe, DisplayErrorTest,
    testing::Combine(
        testing::Values(DisplayError{"UnknownDisplay", {{"CURVES_DISPLAY", "bogus"}}, "\"bogus\""},
                        DisplayError{"MissingScript",
                                     {{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", "/nonexistent/script"}},
                                     "/nonexistent/script"},
                        DisplayError{
                            "ScriptIsAFolder", {{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", "@"}}, "directory"}),
        testing::Values(kLocal, kStatic)),
    [](const testing::TestParamInfo<std::tuple<DisplayError, const char*>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::strcmp(std::get<1>(info.param), kStatic) == 0 ? "Static" : "Local");
    });

// A program of the kit with a plain looper and no application ends
// cleanly however main ends: the looper's message handled, status 0 and
// nothing on standard error, with the looper quit or still running.
TEST(PlainLooper, EndsCleanlyWithoutAnApplication)
{
    for (const char* how : {"quit", "running", "stop", "exit"}) {
        SCOPED_TRACE(how);
        Launch launch;
        launch.argv = {kPlainLooper, how};
        launch.limit = kWatchdog;
        const Exit o = curves::test::RunChild(launch);
        EXPECT_EQ(o.signal, 0) << o.err;
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, "handled 1234\n");
    }
}

}  // namespace
}  // namespace curves::test
