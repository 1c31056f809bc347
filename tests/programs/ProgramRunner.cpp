/*
 * Runs one program as a child process and turns what it leaves into values a test can judge. The
 * script goes to a scratch file named in the child's environment, and both output streams are
 * drained through pipes until they close or the deadline passes. The child is then reaped, and its
 * exit status or signal is stored beside the text. The remaining functions work on those results:
 * they check the exit, parse digest lines from the output, and load and compare pictures.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace curves::test {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the first and last 1000 characters, so 5000 characters lose the middle 3000.
std::string Shorten(const std::string& text)
{
    constexpr std::size_t kKeep = 2000;
    if (text.size() <= kKeep)
        return text;
    return text.substr(0, kKeep / 2) + "\n[...]\n" + text.substr(text.size() - kKeep / 2);
}

// Closes both ends of a pipe on every path out.
struct Pipe {
    // -1 marks an end that is not open, which the destructor skips.
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
};

}  // namespace

// A failure before the child starts returns with status still -1 and the reason in err, so
// ExitedCleanly rejects it.
RunResult RunProgram(const std::string& program, const std::string& script, std::chrono::seconds limit)
{
    RunResult result;
    ScratchDir dir;
    const std::filesystem::path scriptPath = dir / "script";
    {
        std::ofstream file(scriptPath, std::ios::binary);
        file << script;
        // Flushing forces the buffered text out, so a failed write shows here and not as a child
        // reading a cut script.
        if (!file.flush()) {
            result.err = "cannot write the script";
            return result;
        }
    }

    // The environment of the test, with the display and the script set.
    std::vector<std::string> env;
    // Inherited values are dropped first, so each name occurs once. The lengths 15 and 14 include
    // the '=', so longer names with the same beginning are kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "CURVES_DISPLAY=", 15) != 0 && std::strncmp(*e, "CURVES_SCRIPT=", 14) != 0)
            env.emplace_back(*e);
    env.push_back("CURVES_DISPLAY=headless");
    env.push_back("CURVES_SCRIPT=" + scriptPath.string());
    // These pointers refer into the strings of env, which must not change until the spawn is done.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string path = std::string(CURVES_BIN_DIR) + "/" + program;
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    Pipe out, err;
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on
    // stdout and stderr stay open.
    if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);

    const auto start = Clock::now();
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + path + ": " + std::strerror(spawned);
        return result;
    }
    // While the parent holds a write end, its reads never see end of file. Setting -1 keeps the
    // destructor from closing the number a second time.
    close(out.fd[1]);
    out.fd[1] = -1;
    close(err.fd[1]);
    err.fd[1] = -1;

    // Read both streams until they close or the time is up.
    const auto deadline = start + limit * kTimeScale;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        // A negative descriptor makes poll ignore the entry, so a finished stream no longer wakes
        // the loop.
        pollfd fds[2] = {{outOpen ? out.fd[0] : -1, POLLIN, 0}, {errOpen ? err.fd[0] : -1, POLLIN, 0}};
        // Waits for the time left, at most one second a turn: 250 ms left waits 250, 60000 waits
        // 1000.
        const int ready = poll(fds, 2, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            result.err += std::string("\n[poll: ") + std::strerror(errno) + "]";
            // Counted as a timeout so that the child is killed and reaped below.
            result.timed_out = true;
            break;
        }
        char chunk[65536];
        for (int n = 0; n < 2; ++n) {
            if (fds[n].fd < 0 || !(fds[n].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // One read per stream and turn: draining both side by side keeps the child from
            // blocking on a full pipe that nobody reads. A hang-up also leads here, as data may
            // remain before the final 0.
            const ssize_t got = read(fds[n].fd, chunk, sizeof chunk);
            if (got > 0)
                (n == 0 ? result.out : result.err).append(chunk, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                (n == 0 ? outOpen : errOpen) = false;
        }
    }

    int wstatus = 0;
    // SIGKILL cannot be caught, so the blocking wait ends. The wait status is not stored: status
    // stays -1 and signal 0, and timed_out alone tells what happened.
    if (result.timed_out) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return result;
    }
    // Both streams are closed; the process ends with them or very soon after.
    for (;;) {
        // Does not block, because a program may close its streams and run on; the same deadline
        // still applies.
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (Clock::now() >= deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        usleep(1000);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.timed_out)
        return result;
    // Exit code 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal 9.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.signal = WTERMSIG(wstatus);
    return result;
}

std::string Describe(const RunResult& result)
{
    std::ostringstream s;
    s << "status " << result.status;
    if (result.signal)
        s << ", killed by signal " << result.signal;
    if (result.timed_out)
        s << ", did not exit in time";
    s << ", " << result.seconds << " s\n--- stdout ---\n"
      << Shorten(result.out) << "\n--- stderr ---\n"
      << Shorten(result.err);
    return s.str();
}

testing::AssertionResult ExitedCleanly(const RunResult& result)
{
    // Even a single warning on stderr counts as a failure.
    if (result.status == 0 && result.signal == 0 && !result.timed_out && result.err.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected exit status 0 and an empty stderr; got " << Describe(result);
}

std::vector<Segment> ParseDigest(const std::string& out)
{
    // Built once, as compiling a regex is slow. Coordinates are matched as bare text, so "press
    // 37.9 80.2" is kept exactly as echoed.
    static const std::regex kLine(
        R"(segment ([0-9]+) (start|press \S+ \S+|release \S+ \S+) ops ([0-9]+) fnv1a64 ([0-9a-f]{16}))");
    std::vector<Segment> segments;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can only match at the start of the line.
        if (line.rfind("segment", 0) != 0)
            continue;
        std::smatch m;
        if (!std::regex_match(line, m, kLine)) {
            ADD_FAILURE() << "malformed digest line: " << line;
            continue;
        }
        Segment s;
        s.number = std::stoi(m[1]);
        s.event = m[2];
        s.ops = std::stoull(m[3]);
        // Sixteen hex digits fill 64 bits exactly, so this cannot overflow.
        s.hash = std::stoull(m[4], nullptr, 16);
        segments.push_back(s);
    }
    return segments;
}

void Image::Resize(int w, int h)
{
    // A new buffer is needed because the row length changes: pixel (0, 1) is at index 151 when the
    // width is 151, but at 301 when it is 301.
    Image larger(w, h);
    for (int y = 0; y < std::min(h, height); ++y)
        for (int x = 0; x < std::min(w, width); ++x)
            larger.Set(x, y, At(x, y));
    *this = std::move(larger);
}

void Image::Erase(int left, int top, int right, int bottom)
{
    // Both ends are inclusive, so (-5, -5, 2, 2) clears the nine pixels from (0, 0) to (2, 2).
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x)
            Set(x, y, kWhite);
}

Image ReadPng(const std::filesystem::path& path)
{
    png_image png;
    // libpng requires a zeroed structure with the version set before reading begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << png.message;
        return {};
    }
    // Must be set before the size is computed, since PNG_IMAGE_SIZE depends on it; libpng converts
    // other formats to three bytes per pixel.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
        png_image_free(&png);
        return {};
    }
    Image image(int(png.width), int(png.height));
    // Bytes 7F, 00, FF become 0x7F00FF.
    for (std::size_t n = 0; n < image.pixels.size(); ++n)
        image.pixels[n] = std::uint32_t(rgb[3 * n]) << 16 | std::uint32_t(rgb[3 * n + 1]) << 8 | rgb[3 * n + 2];
    return image;
}

testing::AssertionResult SameImage(const Image& actual, const Image& expected)
{
    // Sizes come first, since At does not check its coordinates.
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height
                                           << ", expected " << expected.width << " x " << expected.height;
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && ++differing <= 5) {
                // Reached for the first five differences only, while the count goes on to the end.
                char text[96];
                std::snprintf(text, sizeof text, "\n  (%d, %d) is %06x, expected %06x", x, y, actual.At(x, y),
                              expected.At(x, y));
                first << text;
            }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ:" << first.str();
}

}  // namespace curves::test
