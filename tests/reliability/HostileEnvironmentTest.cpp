// The real executables in a hostile environment: floods of input, standard
// streams closed, full or cut, limits on file sizes and memory, a kill in
// the middle of a write.  Each run must end with one clear line and the
// right status, keep its memory bounded, and leave every file it writes
// whole or as it was.
#include "Headless.h"
#include "Png.h"
#include "ProgramFacts.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace curves::reliability {
namespace {

using namespace curves::test;

namespace fs = std::filesystem;

bool Sanitized() { return TimeScale() > 1; }

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The width and height of a PNG that decodes to its end, or 0 x 0.
std::pair<int, int> PngSize(const fs::path& path)
{
    std::string error;
    const std::optional<PngImage> png = ReadPngFile(path, &error);
    return png ? std::pair{png->width, png->height} : std::pair{0, 0};
}

// A million input messages, far more than any queue should hold, sent
// while the window is still busy erasing a large canvas a thousand times:
// the script reader waits while the window's queue of input is full, so the
// peak resident memory stays that of a program at rest with that canvas
// (16 MiB).  The sanitizers' own memory says nothing of ours, so their
// builds run a tenth of the flood and check only that it ends cleanly.
TEST(InputFlood, AMillionInputsNeedNoMoreMemoryThanAFew)
{
    const int count = Sanitized() ? 100'000 : 1'000'000;
    for (const char* program : kProgramNames) {
        SCOPED_TRACE(program);
        std::string script = "resize 2000 2000\n";
        for (int n = 0; n < 1000; ++n)
            script += "expose 0 0 2000 2000\n";
        // A press in curve-sweep is a whole sweep: flood it with small
        // exposures.
        const std::string line = std::string(program) == "curve-sweep" ? "expose 0 0 1 1\n" : "click 30 40\n";
        script.reserve(script.size() + line.size() * size_t(count));
        for (int n = 0; n < count; ++n)
            script += line;
        const Exit exit = RunScript(program, script + "close\n", kWatchdog * TimeScale());
        EXPECT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.err, "") << Describe(exit);
        if (!Sanitized()) {
            EXPECT_LT(exit.peak_kib, 64 * 1024) << Describe(exit);
        }
    }
}

struct StreamCase {
    const char* name;
    std::string script;
    int status;
    const char* err;  // the whole of standard error, "" for nothing
};

// A closed standard input is an empty script; a standard output that is
// closed, full, or a pipe nobody reads any more makes `digest` and `info`
// fail with one line and status 2, not with a signal or in silence.
TEST(StandardStreams, ClosedFullOrCutEndTheRunClearly)
{
    for (const char* program : kProgramNames) {
        SCOPED_TRACE(program);
        const ScratchDir scratch;
        {
            Launch launch;
            launch.close_input = true;
            launch.limit = kWatchdog * TimeScale();
            const Exit exit = RunScript(program, "", launch);
            EXPECT_EQ(exit.status, 0) << "standard input closed: " << Describe(exit);
            EXPECT_EQ(exit.err, "") << Describe(exit);
        }
        struct Case {
            const char* name;
            const char* script;
            const char* reason;
        };
        for (const Case& c :
             {Case{"closed", "info\n", "Bad file descriptor"},
              Case{"full", "record\ndigest\n", "No space left on device"}, Case{"cut", "info\n", "Broken pipe"}}) {
            SCOPED_TRACE(std::string("standard output ") + c.name);
            Launch launch;
            launch.limit = kWatchdog * TimeScale();
            int pipe_ends[2] = {-1, -1};
            if (std::string(c.name) == "closed") {
                launch.out = Stream::kClosed;
            } else if (std::string(c.name) == "full") {
                launch.out_file = "/dev/full";
            } else {
                ASSERT_EQ(pipe(pipe_ends), 0);
                close(pipe_ends[0]);
                launch.out_fd = pipe_ends[1];
            }
            const std::string script = c.script;
            const int line = int(std::count(script.begin(), script.end(), '\n'));
            const Exit exit = RunScript(program, script + "snapshot " + (scratch / "after.png").string() + "\n",
                                        launch);
            if (pipe_ends[1] >= 0)
                close(pipe_ends[1]);
            EXPECT_EQ(exit.signal, 0) << Describe(exit);
            EXPECT_EQ(exit.status, 2) << Describe(exit);
            EXPECT_EQ(exit.err,
                      "script:" + std::to_string(line) + ": cannot write standard output: " + c.reason + "\n");
            EXPECT_FALSE(fs::exists(scratch / "after.png")) << "the run went on after the failed write";
        }
    }
}

// Every file the display writes appears whole or not at all.  Under a
// limit of one 512-byte block on file sizes each write fails, and the file
// that was there before stays byte for byte, with nothing left beside it.
// (`info` writes less than a block; it writes through the same file.)
TEST(Outputs, AFailedWriteLeavesTheOldFileAsItWas)
{
    const std::string old(5000, 'o');
    for (const char* command : {"snapshot", "digest"}) {
        SCOPED_TRACE(command);
        const ScratchDir scratch;
        const fs::path folder = scratch / "out";
        fs::create_directory(folder);
        const fs::path target = folder / "old";
        Put(target, old);
        Launch launch;
        launch.shell_first = "ulimit -f 1";
        launch.limit = kWatchdog * TimeScale();
        // Enough presses that the record and the picture each need more
        // than one block.
        std::string script = "resize 400 400\nrecord\n";
        for (int n = 0; n < 30; ++n)
            script += "press " + std::to_string(30 + n) + " 40\n";
        script += "wait idle\n" + std::string(command) + " " + target.string() + "\n";
        const Exit exit = RunScript("curve-sweep", script, launch);
        EXPECT_EQ(exit.status, 2) << Describe(exit);
        EXPECT_EQ(exit.err, "script:34: cannot write " + target.string() + ": File too large\n") << Describe(exit);
        EXPECT_EQ(Contents(target), old);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"old"}) << "a temporary file was left behind";
    }
}

// A symbolic link at the target is replaced by the new file; what it
// pointed to is left alone.
TEST(Outputs, ALinkAtTheTargetIsReplacedNotFollowed)
{
    const ScratchDir scratch;
    const fs::path elsewhere = scratch / "elsewhere.txt", link = scratch / "link.png";
    Put(elsewhere, "keep me\n");
    fs::create_symlink(elsewhere, link);
    const Exit exit = RunScript("curve-sweep", "snapshot " + link.string() + "\ninfo " + elsewhere.string() + ".info\n",
                                kWatchdog * TimeScale());
    ASSERT_EQ(exit.status, 0) << Describe(exit);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(PngSize(link), (std::pair{151, 151}));
    EXPECT_EQ(Contents(elsewhere), "keep me\n");
}

// Where the link at `path` leads, or "" when there is no link there.
std::string LinkTarget(const fs::path& path)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    return error ? "" : target.string();
}

// Standard output, named by a link (/dev/stdout, /dev/fd/1, /proc/self/fd/1
// or one of the test's own), is written straight, where it has got to, and
// the link stays; so is a device a link leads to.  A snapshot goes to
// standard output as `snapshot /dev/stdout`.  Each run writes `info` to
// standard output first, so that what follows must come after it, into a
// pipe or into a regular file.
TEST(Outputs, ALinkToStandardOutputOrADeviceIsWrittenThroughAndStays)
{
    const std::string system_link = LinkTarget("/dev/stdout");
    const std::string info = RunScript("curve-sweep", "info\n", kWatchdog * TimeScale()).out;
    ASSERT_NE(info, "");
    struct Case {
        const char* command;
        const char* path;  // "@" for a link of the test's own to /proc/self/fd/1
    };
    for (const bool into_file : {false, true})
        for (const Case& c :
             {Case{"snapshot", "/dev/stdout"}, Case{"snapshot", "/dev/fd/1"}, Case{"snapshot", "/proc/self/fd/1"},
              Case{"snapshot", "@"}, Case{"info", "/dev/stdout"}, Case{"digest", "/dev/fd/1"}, Case{"info", "@"}}) {
            SCOPED_TRACE(std::string(c.command) + " " + c.path + (into_file ? " into a file" : " into a pipe"));
            const ScratchDir scratch;
            const fs::path link = scratch / "out", file = scratch / "stdout";
            fs::create_symlink("/proc/self/fd/1", link);
            Launch launch;
            launch.limit = kWatchdog * TimeScale();
            if (into_file)
                launch.out_file = file.string();
            const std::string path = std::string(c.path) == "@" ? link.string() : c.path;
            Exit exit = RunScript("curve-sweep", "record\ninfo\n" + std::string(c.command) + " " + path + "\n", launch);
            if (into_file)
                exit.out = Contents(file);
            EXPECT_EQ(exit.status, 0) << Describe(exit);
            EXPECT_EQ(exit.err, "");
            ASSERT_EQ(exit.out.substr(0, info.size()), info) << "info came first";
            const std::string rest = exit.out.substr(info.size());
            if (std::string(c.command) == "snapshot") {
                Put(scratch / "picture.png", rest);
                EXPECT_EQ(PngSize(scratch / "picture.png"), (std::pair{151, 151}));
            } else if (std::string(c.command) == "info") {
                EXPECT_EQ(rest, info);
            } else {
                EXPECT_EQ(rest, "segment 1 start ops 0 fnv1a64 cbf29ce484222325\n");
            }
            EXPECT_EQ(LinkTarget(link), "/proc/self/fd/1");
            EXPECT_EQ(LinkTarget("/dev/stdout"), system_link) << "the system's link was replaced";
        }
    const ScratchDir scratch;
    const fs::path null = scratch / "null";
    fs::create_symlink("/dev/null", null);
    const Exit exit = RunScript("curve-sweep", "snapshot " + null.string() + "\n", kWatchdog * TimeScale());
    EXPECT_EQ(exit.status, 0) << Describe(exit);
    EXPECT_EQ(LinkTarget(null), "/dev/null");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"null"});
}

// Any name a file may have can be written, the longest (255 bytes)
// included, although the new file beside it would add eight bytes to it;
// a name one byte longer is refused in one line.
TEST(Outputs, ANameOfAnyLengthAFileMayHaveIsWritten)
{
    for (const size_t length : {1, 247, 248, 254, 255}) {
        SCOPED_TRACE(length);
        const ScratchDir scratch;
        const std::string snapshot(length, 's'), digest(length, 'd'), info(length, 'i');
        const Exit exit = RunScript("curve-sweep",
                                    "record\nsnapshot " + (scratch / snapshot).string() + "\ndigest " +
                                        (scratch / digest).string() + "\ninfo " + (scratch / info).string() + "\n",
                                    kWatchdog * TimeScale());
        EXPECT_EQ(exit.status, 0) << Describe(exit);
        EXPECT_EQ(exit.err, "");
        EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{digest, info, snapshot}));
        EXPECT_EQ(PngSize(scratch / snapshot), (std::pair{151, 151}));
        EXPECT_EQ(Contents(scratch / digest), "segment 1 start ops 0 fnv1a64 cbf29ce484222325\n");
    }
    const ScratchDir scratch;
    const fs::path target = scratch / std::string(256, 's');
    const Exit exit = RunScript("curve-sweep", "snapshot " + target.string() + "\n", kWatchdog * TimeScale());
    EXPECT_EQ(exit.status, 2) << Describe(exit);
    EXPECT_EQ(exit.err, "script:1: cannot write " + target.string() + ": File name too long\n");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{});
}

// Whether process `pid` holds a file open in `folder` that has no name
// there (one made with O_TMPFILE, which /proc shows as "FOLDER/#INODE
// (deleted)").
bool HoldsAnUnnamedFileIn(pid_t pid, const fs::path& folder)
{
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
        const std::string target = fs::read_symlink(entry.path(), failed).string();
        const std::string start = folder.string() + "/#";
        if (!failed && target.rfind(start, 0) == 0 && target.ends_with(" (deleted)"))
            return true;
    }
    return false;
}

// A run that is sent `signal` as soon as an output's new file exists for
// `folder` (one whose name starts with `prefix`, or one without a name
// yet), or after 30 s (scaled) without one; `*saw` says whether it came.
Launch SignalOnceANewFileAppears(const fs::path& folder, const std::string& prefix, int signal, bool* saw)
{
    Launch launch;
    launch.limit = kWatchdog * TimeScale();
    launch.while_running = [folder, prefix, signal, saw](pid_t pid) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30 * TimeScale());
        while (!*saw && std::chrono::steady_clock::now() < give_up && kill(pid, 0) == 0) {
            for (const std::string& name : Names(folder))
                *saw = *saw || name.rfind(prefix, 0) == 0;
            *saw = *saw || HoldsAnUnnamedFileIn(pid, folder);
            if (!*saw)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, signal);
    };
    return launch;
}

// A signal at any moment of a snapshot leaves either the old file or the
// whole new one under the target's name, never a part of one, and nothing
// beside the target: every signal that ends a program and can be caught
// ends it by that signal, and SIGKILL, which cannot be caught, finds a new
// file that has no name until it is whole (where the file system makes
// such files; elsewhere it may leave the new file beside the target).  The canvas is large so that
// the snapshot takes a while; each signal comes as soon as the new file
// exists, and those that dump core dump none here.
TEST(Outputs, ASignalDuringASnapshotLeavesTheOldFileOrTheNewOne)
{
    struct Case {
        int signal;
        bool caught;
    };
    std::vector<Case> cases{{SIGKILL, false}};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX})
        cases.push_back({signal, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const ScratchDir scratch;
        const fs::path folder = scratch / "out";
        fs::create_directory(folder);
        const fs::path target = folder / "huge.png";
        const std::string old = "an earlier picture\n";
        Put(target, old);
        bool saw_new_file = false;
        Launch launch = SignalOnceANewFileAppears(folder, ".huge.png.", c.signal, &saw_new_file);
        launch.shell_first = "ulimit -c 0";
        const Exit exit = RunScript(
            "curve-sweep", "resize 6000 6000\npress 30 40\nwait idle\nsnapshot " + target.string() + "\nwait 600000\n",
            launch);
        if (c.caught) {
            ASSERT_TRUE(saw_new_file) << "the snapshot never began: " << Describe(exit);
        }
        EXPECT_EQ(exit.signal, c.signal) << Describe(exit);
        if (c.caught || TakesUnnamedFiles(folder)) {
            EXPECT_EQ(Names(folder), std::vector<std::string>{"huge.png"}) << "a temporary file was left behind";
        }
        const std::string now = Contents(target);
        EXPECT_TRUE(now == old || PngSize(target) == std::pair(6001, 6001))
            << "the target holds " << now.size() << " bytes of neither"
            << (saw_new_file ? "" : " (the signal came late)");
    }
}

// A snapshot into a pipe goes straight into it, with no file anywhere
// else: none in TMPDIR while the pipe is full and its reader waits, none
// after the reader has read the whole picture, and none after a SIGTERM
// while it waits.  The pipe holds a page, far less than the picture.
TEST(Outputs, ASnapshotIntoAPipeNeedsNoOtherFile)
{
    for (const bool read_it : {true, false}) {
        SCOPED_TRACE(read_it ? "read to its end" : "killed while the reader waits");
        const ScratchDir scratch;
        const fs::path fifo = scratch / "pipe", tmp = scratch / "tmp";
        fs::create_directory(tmp);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opened before the program, so that its open finds a reader.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
        const int capacity = fcntl(reader, F_GETPIPE_SZ);
        Launch launch;
        launch.env = {{"TMPDIR", tmp.string()}};
        launch.limit = kWatchdog * TimeScale();
        std::vector<std::string> while_full;
        bool filled = false;
        std::string picture;
        launch.while_running = [&](pid_t pid) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30 * TimeScale());
            int waiting = 0;
            while (std::chrono::steady_clock::now() < give_up && kill(pid, 0) == 0 &&
                   ioctl(reader, FIONREAD, &waiting) == 0 && waiting < capacity)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            filled = waiting >= capacity;
            while_full = Names(tmp);
            if (!read_it) {
                kill(pid, SIGTERM);
                return;
            }
            fcntl(reader, F_SETFL, 0);
            char buffer[65536];
            for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) != 0;)
                if (got > 0)
                    picture.append(buffer, size_t(got));
                else if (errno != EINTR)
                    break;
        };
        const Exit exit = RunScript("curve-sweep",
                                    "resize 1500 1500\npress 30 40\nwait idle\nsnapshot " + fifo.string() + "\n",
                                    launch);
        close(reader);
        ASSERT_TRUE(filled) << "the pipe never filled: " << Describe(exit);
        EXPECT_EQ(while_full, std::vector<std::string>{}) << "the snapshot went through another file first";
        EXPECT_EQ(Names(tmp), std::vector<std::string>{}) << "a temporary file was left behind";
        EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{"pipe", "tmp"}));
        if (read_it) {
            EXPECT_EQ(exit.status, 0) << Describe(exit);
            Put(scratch / "read.png", picture);
            EXPECT_EQ(PngSize(scratch / "read.png"), (std::pair{1501, 1501}));
        } else {
            EXPECT_EQ(exit.signal, SIGTERM) << Describe(exit);
        }
    }
}

// Memory that runs out in a command ends the run with one line and status
// 2, not an abort; a snapshot needs the canvas and little more.  Address
// space limits break the sanitizers' own bookkeeping, so only plain builds
// run these.
TEST(Memory, RunningOutEndsTheRunClearlyAndASnapshotNeedsNoCopy)
{
    if (Sanitized())
        GTEST_SKIP() << "a sanitized build cannot run under a limit on its address space";
    const ScratchDir scratch;
    Launch launch;
    launch.shell_first = "ulimit -v 900000";
    launch.limit = kWatchdog;
    Exit exit = RunScript("curve-dots", "record\nresize 16383 16383\nwait idle\ninfo\n", launch);
    EXPECT_EQ(exit.status, 2) << Describe(exit);
    EXPECT_EQ(exit.err, "script:2: not enough memory for a canvas of 16384 x 16384 pixels\n") << Describe(exit);

    // 8001 x 8001 pixels are 244 MiB; the program and the canvas fit in
    // 488 MiB, but not with a second copy of the canvas beside them.
    launch.shell_first = "ulimit -v 500000";
    const fs::path shot = scratch / "big.png";
    exit = RunScript("curve-sweep", "resize 8000 8000\npress 30 40\nwait idle\nsnapshot " + shot.string() + "\n",
                     launch);
    EXPECT_EQ(exit.status, 0) << Describe(exit);
    EXPECT_EQ(PngSize(shot), (std::pair{8001, 8001}));
}

// Wherever a limit on the address space stops a program, from the loader
// on, the program ends with one line (`curves: ...` or `script:LINE: ...`)
// and status 1 or 2, never an abort.  The limits step through the band
// where the libraries, the threads' stacks, the canvases and the encoder
// each run out in turn.
TEST(Memory, ATightAddressSpaceEndsTheRunWithOneLine)
{
    if (Sanitized())
        GTEST_SKIP() << "a sanitized build cannot run under a limit on its address space";
    const ScratchDir scratch;
    const std::string script = "record\nresize 2000 2000\nexpose 0 0 2000 2000\nwait idle\nsnapshot " +
                               (scratch / "shot.png").string() + "\nresize 16383 16383\nwait idle\ninfo\ndigest\n";
    for (const char* program : kProgramNames)
        for (int mib = 16; mib <= 96; mib += 4) {
            SCOPED_TRACE(std::string(program) + " under ulimit -v " + std::to_string(mib * 1024));
            Launch launch;
            launch.shell_first = "ulimit -v " + std::to_string(mib * 1024);
            launch.limit = kWatchdog;
            const Exit exit = RunScript(program, script, launch);
            // Below some limit the loader cannot map the libraries, before
            // any code of ours runs.
            if (exit.status == 127 && exit.err.find("error while loading shared libraries") != std::string::npos)
                continue;
            EXPECT_EQ(exit.signal, 0) << Describe(exit);
            EXPECT_TRUE(exit.status == 1 || exit.status == 2) << Describe(exit);
            EXPECT_EQ(std::count(exit.err.begin(), exit.err.end(), '\n'), 1) << Describe(exit);
            EXPECT_TRUE(exit.err.rfind("curves: ", 0) == 0 || exit.err.rfind("script:", 0) == 0) << Describe(exit);
        }
}

// A memory control group of its own below this process's, limited to
// `bytes`, for a child to join; Why() says why not when this machine gives
// none (not root, no hierarchy to write, cgroup v2 without the memory
// controller handed down).
class MemoryGroup {
public:
    explicit MemoryGroup(uint64_t bytes)
    {
        std::ifstream mounts("/proc/self/mountinfo");
        std::string line, v1_point, v2_point;
        while (std::getline(mounts, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            const auto dash = std::find(w.begin(), w.end(), "-");
            if (w.size() < 5 || w[3] != "/" || w.end() - dash < 4)
                continue;
            if (dash[1] == "cgroup" && ("," + dash[3] + ",").find(",memory,") != std::string::npos)
                v1_point = w[4];
            else if (dash[1] == "cgroup2")
                v2_point = w[4];
        }
        std::ifstream groups("/proc/self/cgroup");
        std::string parent;
        bool v2 = false;
        while (std::getline(groups, line)) {
            const size_t first = line.find(':'), second = line.find(':', first + 1);
            const std::string controllers = line.substr(first + 1, second - first - 1);
            if (!v1_point.empty() && ("," + controllers + ",").find(",memory,") != std::string::npos)
                parent = v1_point + line.substr(second + 1);
            else if (parent.empty() && !v2_point.empty() && line.rfind("0::", 0) == 0)
                parent = v2_point + line.substr(second + 1), v2 = true;
        }
        if (parent.empty()) {
            why_not_ = "no memory control group hierarchy is mounted";
            return;
        }
        if (v2 && Contents(parent + "/cgroup.subtree_control").find("memory") == std::string::npos) {
            why_not_ = parent + " does not hand the memory controller down";
            return;
        }
        const std::string dir = parent + "/curves-test-" + std::to_string(getpid());
        if (mkdir(dir.c_str(), 0755) != 0) {
            why_not_ = "cannot make " + dir + ": " + std::strerror(errno);
            return;
        }
        dir_ = dir;
        std::ofstream(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes")) << bytes << "\n";
        if (std::stoull("0" + Contents(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"))) != bytes)
            why_not_ = "cannot limit " + dir;
    }
    ~MemoryGroup()
    {
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    const std::string& Why() const { return why_not_; }
    // A shell command that moves the shell that runs it into the group.
    std::string Join() const { return "echo $$ > " + dir_ + "/cgroup.procs"; }

private:
    std::string dir_;
    std::string why_not_;
};

// A canvas larger than the memory the system can give is refused with one
// line, the earlier canvas kept, even where the kernel would grant it on
// credit and then end the program as its pixels are filled in: here, a
// control group of 256 MiB and a canvas of 1 GiB.  A canvas that fits (64
// MiB) is still made.
TEST(Memory, ACanvasLargerThanTheMemoryThatCanBeHadIsRefused)
{
    if (Sanitized())
        GTEST_SKIP() << "the sanitizers' own memory makes a limit on the group's meaningless";
    const MemoryGroup group(256u << 20);
    if (!group.Why().empty())
        GTEST_SKIP() << group.Why();
    for (const char* program : kProgramNames) {
        SCOPED_TRACE(program);
        Launch launch;
        launch.shell_first = group.Join();
        launch.limit = kWatchdog;
        const Exit exit = RunScript(program, "resize 4000 4000\nwait idle\ninfo\nresize 16383 16383\nwait idle\ninfo\n",
                                    launch);
        EXPECT_EQ(exit.signal, 0) << Describe(exit);
        EXPECT_EQ(exit.status, 2) << Describe(exit);
        EXPECT_EQ(exit.err, "script:4: not enough memory for a canvas of 16384 x 16384 pixels\n") << Describe(exit);
        EXPECT_NE(exit.out.find("4000"), std::string::npos) << "the canvas that fits was not made: " << exit.out;
    }
}

}  // namespace
}  // namespace curves::reliability
