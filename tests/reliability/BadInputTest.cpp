// Bad input given to the real executables: each script error ends the
// program with `script:LINE:` and status 2, at once, whether the window is
// idle or busy with a figure, and nothing after the bad line runs.  Posts of
// the kit's own codes from another program are just messages.  The
// resource tool refuses special files without touching them.
#include "Headless.h"
#include "ProgramFacts.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace curves::reliability {
namespace {

using namespace curves::test;

namespace fs = std::filesystem;

struct ScriptError {
    const char* name;
    std::string script;  // "@" stands for the scratch folder
    int line;            // of the bad command, within `script`
    const char* what;
    bool busy_only = false;  // goes wrong only while the window is busy
};

void PrintTo(const ScriptError& e, std::ostream* out) { *out << e.name; }

// What keeps each program busy for good, however fast the machine: a figure
// whose steps are held (`step 0`), or a message held behind a sweep.  Only
// the end of the run can release them, so a run that ends at all did not
// wait for them.
std::string BusyPrefix(const std::string& program)
{
    if (program == "curve-dots")
        return "step 0\npress 30 40\n";
    if (program == "curve-lines")
        return "step 0\nclick 30 40\n";
    return "step 0\npress 30 40\npost BUSY\n";
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

std::string InScratch(std::string text, const ScratchDir& scratch)
{
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos;) {
        text.replace(at, 1, scratch.path().string());
        at += scratch.path().string().size();
    }
    return text;
}

// A device that takes no data: every write fails with ENOSPC.
bool MakeFullDevice(const fs::path& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }

bool IsCharDevice(const fs::path& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

class ScriptErrorTest : public testing::TestWithParam<std::tuple<ScriptError, const char*, bool>> {};

TEST_P(ScriptErrorTest, EndsAtOnceWithStatus2)
{
    const auto& [c, program, busy] = GetParam();
    const ScratchDir scratch;
    const bool device = c.script.find("@/full") != std::string::npos;
    if (device && !MakeFullDevice(scratch / "full"))
        GTEST_SKIP() << "cannot make a device node here";
    const std::string prefix = busy ? BusyPrefix(program) : "";
    const std::string script = prefix + InScratch(c.script, scratch) + "\nsnapshot " +
                               (scratch / "after.png").string() + "\n";
    const Exit exit = RunScript(program, script, kWatchdog * TimeScale());

    EXPECT_EQ(exit.status, 2) << Describe(exit);
    const std::string head = "script:" + std::to_string(Lines(prefix) + c.line) + ": ";
    EXPECT_EQ(exit.err.rfind(head, 0), 0u) << Describe(exit);
    EXPECT_NE(exit.err.find(InScratch(c.what, scratch)), std::string::npos) << Describe(exit);
    EXPECT_EQ(Lines(exit.err), 1) << Describe(exit);
    EXPECT_FALSE(exit.timed_out) << Describe(exit);
    EXPECT_FALSE(fs::exists(scratch / "after.png")) << "a command after the bad one ran";
    EXPECT_FALSE(fs::exists(scratch / "out")) << "a file name was cut short at a NUL";
    if (device) {
        EXPECT_TRUE(IsCharDevice(scratch / "full")) << "the failed write removed the device it was given";
    }
}

const ScriptError kErrors[] = {
    {"UnknownCommand", "jump 1 2", 1, "unknown command 'jump'"},
    {"UnprintableCommand", "\x01\x7f 1 2", 1, "unknown command '\\x01\\x7f'"},
    {"NulInFileName", std::string("snapshot @/out\0evil.png", 23), 1, "holds a control byte"},
    {"MissingArgument", "press 1", 1, "expected 2 numbers, got 1"},
    {"ExtraArgument", "record\nclick 1 2 3", 2, "expected 2 numbers, got 3"},
    {"ArgumentToBareCommand", "close now", 1, "takes no arguments"},
    {"NotANumber", "move x 1", 1, "'x' is not a number"},
    {"HexNumber", "press 0x10 1", 1, "'0x10' is not a number"},
    {"SignedNumber", "press +5 1", 1, "'+5' is not a number"},
    {"NaN", "press nan 1", 1, "'nan' is not a finite coordinate"},
    {"Infinity", "release 1 inf", 1, "'inf' is not a finite coordinate"},
    {"NegativeInfinity", "expose -inf 0 1 1", 1, "'-inf' is not a finite coordinate"},
    {"BeyondFloat", "press 1e39 0", 1, "'1e39' is not a finite coordinate"},
    {"NegativeSize", "resize -1 10", 1, "sizes must lie between 0 and 16383"},
    {"AbsurdSize", "resize 1e9 1e9", 1, "sizes must lie between 0 and 16383"},
    {"SizeJustTooBig", "resize 16384 1", 1, "sizes must lie between 0 and 16383"},
    {"SizeNaN", "resize nan 1", 1, "not a finite coordinate"},
    {"ReversedExposure", "expose 10 0 5 5", 1, "must not lie before"},
    {"LongCode", "post ROUND", 1, "not a four-character code"},
    {"ShortCode", "post AB", 1, "not a four-character code"},
    {"NoCode", "post", 1, "expected one four-character code"},
    {"NegativeWait", "wait -5", 1, "not a number of milliseconds"},
    {"EndlessWait", "wait 1e12", 1, "not a number of milliseconds"},
    {"ZeroIdleWait", "wait idle 0", 1, "not a number of seconds"},
    {"WordyIdleWait", "wait idle soon", 1, "not a number of seconds"},
    {"SnapshotWithoutFile", "snapshot", 1, "expected one file name"},
    {"SnapshotNoFolder", "snapshot @/missing/x.png", 1, "cannot write @/missing/x.png"},
    {"SnapshotOnFolder", "snapshot @", 1, "Is a directory"},
    {"SnapshotOnFullDevice", "snapshot @/full", 1, "cannot write @/full: "},
    {"DigestNoFolder", "record\ndigest @/missing/d.txt", 2, "cannot write @/missing/d.txt"},
    {"DigestOnFullDevice", "record\ndigest @/full", 2, "No space left on device"},
    {"DigestBeforeRecord", "digest", 1, "nothing is recorded"},
    {"InfoOnFullDevice", "info @/full", 1, "No space left on device"},
    {"IdleWaitRunsOut", "wait idle 0.1", 1, "still busy after 0.1 s", true},
};

// Every error in every program, idle and busy.
std::vector<std::tuple<ScriptError, const char*, bool>> Cases()
{
    std::vector<std::tuple<ScriptError, const char*, bool>> cases;
    for (const ScriptError& e : kErrors)
        for (const char* program : kProgramNames)
            for (bool busy : {false, true})
                if (busy || !e.busy_only)
                    cases.emplace_back(e, program, busy);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Reliability, ScriptErrorTest, testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = std::get<0>(info.param).name;
    name += std::string("_") + std::get<1>(info.param);
    name += std::get<2>(info.param) ? "_Busy" : "_Idle";
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

// Another program may post any code, the kit's own among them.  None of
// them may close the window behind the application's back or stop it
// answering: the window still answers `info` and closes normally after.
TEST(ForeignPosts, KitCodesAreJustMessages)
{
    for (const char* program : kProgramNames) {
        for (const char* code : {"_KQT", "_MDN", "_MUP", "_MMV", "_WRS", "_UPD"}) {
            SCOPED_TRACE(std::string(program) + " given post " + code);
            const ScratchDir scratch;
            const Exit exit = RunScript(program,
                                        std::string("post ") + code + "\nwait idle\ninfo " +
                                            (scratch / "info.txt").string() + "\nclose\n",
                                        kWatchdog * TimeScale());
            EXPECT_EQ(exit.status, 0) << Describe(exit);
            EXPECT_EQ(exit.err, "") << Describe(exit);
            EXPECT_FALSE(exit.timed_out) << Describe(exit);
            EXPECT_TRUE(fs::exists(scratch / "info.txt"));
        }
    }
}

// The resource tool given files that are not regular files: one line, with
// any control byte of the name escaped, exit status 1, and the file is the
// same kind of thing after.  (tests/resources
// covers regular files: missing, not ELF, truncated, read-only, foreign
// trailers.)
TEST(ResourceTool, RefusesSpecialFilesAndLeavesThemAlone)
{
    const ScratchDir scratch;
    const fs::path fifo = scratch / "fifo", device = scratch / "null", dangling = scratch / "dangling",
                   to_folder = scratch / "folder-link", coloured = scratch / "\x1b[31mfifo\x1b[0m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(coloured.c_str(), 0644), 0);
    const bool have_device = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_symlink(scratch / "nothing-here", dangling);
    fs::create_directory(scratch / "folder");
    fs::create_symlink(scratch / "folder", to_folder);

    struct Case {
        fs::path path;
        const char* what;
        std::function<bool()> unchanged;
        std::string shown = {};  // the path as the message shows it, when not as it is
    };
    std::vector<Case> cases = {
        {fifo, "not a regular file", [&] { return fs::is_fifo(fs::symlink_status(fifo)); }},
        {dangling, "No such file or directory",
         [&] { return fs::is_symlink(fs::symlink_status(dangling)) && !fs::exists(dangling); }},
        {to_folder, "not a regular file",
         [&] { return fs::is_symlink(fs::symlink_status(to_folder)) && fs::is_empty(scratch / "folder"); }},
        // Control bytes in a name are shown escaped, never sent to the terminal.
        {coloured, "not a regular file", [&] { return fs::is_fifo(fs::symlink_status(coloured)); },
         (scratch / "\\x1b[31mfifo\\x1b[0m").string()},
    };
    if (have_device)
        cases.push_back({device, "not a regular file", [&] { return IsCharDevice(device); }});
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add-type", c.path.string(), "application/x-vnd.Be-elfexecutable"},
              std::vector<std::string>{"list", c.path.string()}}) {
            SCOPED_TRACE(args[0] + " " + c.path.filename().string());
            Launch launch;
            launch.argv = {BinPath("curves-rsrc")};
            launch.argv.insert(launch.argv.end(), args.begin(), args.end());
            launch.limit = 10;
            const Exit exit = test::RunChild(launch);
            EXPECT_EQ(exit.status, 1) << Describe(exit);
            EXPECT_FALSE(exit.timed_out) << "the tool blocked on " << c.path;
            EXPECT_EQ(exit.err, "curves-rsrc: " + (c.shown.empty() ? c.path.string() : c.shown) + ": " + c.what + "\n");
            EXPECT_EQ(exit.out, "");
            EXPECT_TRUE(c.unchanged());
        }
    }
}

// Every number the environment gives (CURVES_RATE, CURVES_SCALE) follows
// one rule: decimal digits, with a point inside them where fractions make
// sense, and nothing else.  A value that breaks it ends the program with one
// line naming the variable and the value, escaped, and status 1.  The scale
// is read as the real screen opens, before any X server is looked for, so a
// scale that passes meets the missing server next.
TEST(Environment, EveryNumberFollowsOneRule)
{
    struct Case {
        const char* variable;
        std::string value;
        bool accepted;
    };
    std::vector<Case> cases;
    for (const char* variable : {"CURVES_RATE", "CURVES_SCALE"})
        for (const std::string& value :
             std::vector<std::string>{" 5", "5 ", "\t5", "+5", "-5", "0x10", "1e", "1e+", "5,5", ".5", "5.", "nan",
                                      "inf", "5\n6", "\x1b[31m5", "five", "1" + std::string(400, '0')})
            cases.push_back({variable, value, false});
    // A rate may be as small as the smallest double, but not so small that
    // it would read as 0, no limit at all.
    for (const char* value : {"", "0", "5", "2.5", "0.001", "007", "1000000", "1e3", "2.5E-3", "1e-10", "4.9e-324"})
        cases.push_back({"CURVES_RATE", value, true});
    for (const char* value : {"1e-400", "1e400", "2.5e", "1073741825"})
        cases.push_back({"CURVES_RATE", value, false});
    for (const char* value : {"1e3"})
        cases.push_back({"CURVES_SCALE", value, false});
    for (const char* value : {"", "1", "8", "03"})
        cases.push_back({"CURVES_SCALE", value, true});
    for (const char* value : {"0", "9", "3.0", "2.5", "08.5"})
        cases.push_back({"CURVES_SCALE", value, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
        const bool rate = std::string(c.variable) == "CURVES_RATE";
        Launch launch;
        launch.argv = {BinPath("curve-sweep")};
        launch.env = {{c.variable, c.value},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"SDL_VIDEODRIVER", std::nullopt}};
        if (rate)
            launch.env["CURVES_DISPLAY"] = "headless";
        launch.limit = kWatchdog * TimeScale();
        const Exit exit = RunChild(launch);
        std::string shown;
        for (const char ch : c.value)
            shown += ch == '\t' ? "\\x09" : ch == '\n' ? "\\x0a" : ch == '\x1b' ? "\\x1b" : std::string(1, ch);
        const std::string refused = std::string(c.variable) + " must be " +
                                    (rate ? "a number of messages a second from 0 to 1073741824"
                                          : "a whole number from 1 to 8") +
                                    ", not \"" + shown + "\"";
        if (rate && c.accepted) {
            EXPECT_EQ(exit.status, 0) << Describe(exit);
            EXPECT_EQ(exit.err, "");
        } else if (rate) {
            EXPECT_EQ(exit.status, 1) << Describe(exit);
            EXPECT_EQ(exit.err, "curves: " + refused + "\n");
        } else {
            EXPECT_EQ(exit.status, 1) << Describe(exit);
            const std::string why = c.accepted ? "no X11 or Wayland display: DISPLAY and WAYLAND_DISPLAY are not set"
                                               : refused;
            EXPECT_EQ(exit.err, "curves: cannot open the display: " + why +
                                    " (set CURVES_DISPLAY=headless to run without a screen)\n");
        }
    }
}

// No byte of the environment, a script or a path reaches the terminal as it
// is: every message prints what is not printable ASCII (escapes, C1 bytes
// such as 0x9b, the CSI of some terminals) as \xNN, and is one line.
TEST(Messages, NoControlByteReachesTheTerminal)
{
    const std::string hostile = "\x1b]0;owned\x07\x9b[2J\rx";
    const std::string shown = "\\x1b]0;owned\\x07\\x9b[2J\\x0dx";
    // A script refuses a file name with a control byte below 0x20 at once;
    // one with a C1 byte gets as far as the file.
    const std::string c1 = "\x9b[2Jx", c1_shown = "\\x9b[2Jx";
    struct Case {
        const char* name;
        Env env;
        std::string script;
        std::string shown;
    };
    const Env no_screen = {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt}};
    auto with = [&](Env env) {
        for (const auto& [name, value] : no_screen)
            env.try_emplace(name, value);
        return env;
    };
    const Case cases[] = {
        {"CURVES_DISPLAY", with({{"CURVES_DISPLAY", hostile}}), "", shown},
        {"CURVES_SCRIPT", with({{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", "/nonexistent/" + hostile}}), "",
         shown},
        {"DISPLAY", with({{"DISPLAY", hostile}}), "", shown},
        {"WAYLAND_DISPLAY", with({{"WAYLAND_DISPLAY", hostile}}), "", shown},
        {"SDL_VIDEODRIVER", with({{"SDL_VIDEODRIVER", hostile}}), "", shown},
        {"a file name", with({{"CURVES_DISPLAY", "headless"}}), "snapshot /nonexistent/" + c1 + ".png\n", c1_shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.argv = {BinPath("curve-sweep")};
        launch.env = c.env;
        launch.input = c.script;
        launch.limit = kWatchdog * TimeScale();
        const Exit exit = RunChild(launch);
        EXPECT_NE(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.signal, 0) << Describe(exit);
        ASSERT_FALSE(exit.err.empty());
        EXPECT_EQ(std::count(exit.err.begin(), exit.err.end(), '\n'), 1) << exit.err;
        EXPECT_EQ(exit.err.back(), '\n');
        EXPECT_TRUE(std::all_of(exit.err.begin(), exit.err.end() - 1, [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
            << exit.err;
        EXPECT_NE(exit.err.find(c.shown), std::string::npos) << exit.err;
    }
}

}  // namespace
}  // namespace curves::reliability
