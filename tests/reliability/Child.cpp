/*
 * Starts a child process with its streams tied to files, waits for it under a deadline, then
 * collects its exit status, resource use and output. The script runner sets up the program path,
 * display and script, then hands over to the general runner, which builds the environment and
 * argument list, spawns, waits and reaps. Waiting and reaping are separate steps: the wait leaves
 * the child unreaped, so its pid stays valid for a kill and its status and usage are still there
 * to collect. Numbered file names keep runs that share a scratch folder apart.
 */
#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace curves::reliability {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string. RunChild relies on this when standard
// output went elsewhere and no capture file exists.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test makes a failure of the buffered write show here; the destructor
    // would swallow it.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// Waits for the child to end or for the deadline; true when it ended.  A
// pidfd lets poll() sleep until the exit; without one, poll the status.
bool AwaitExit(pid_t pid, int pidfd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a whole millisecond left counts as expired.
        if (left.count() <= 0)
            return false;
        if (pidfd >= 0) {
            pollfd fd{pidfd, POLLIN, 0};
            // Each sleep is capped at one second, which also keeps a very long limit within poll's
            // int; the loop then works out the time left afresh.
            const int ready = poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        } else {
            siginfo_t info{};
            // WNOWAIT leaves the exit status for the wait4 in RunChild. With WNOHANG the call also
            // returns 0 while the child still runs, so only a matching si_pid means it ended.
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

}  // namespace

int TimeScale()
{
    const char* slow = std::getenv("CURVES_TEST_SLOW");
    // Unset, empty and "0" give 1; any other text, such as "1", gives 10.
    return slow && *slow && std::strcmp(slow, "0") != 0 ? 10 : 1;
}

Exit RunChild(const Launch& launch, const Scratch& scratch)
{
    static std::atomic<unsigned> serial{0};
    const std::string tag = std::to_string(serial++);
    const fs::path in = scratch / ("stdin." + tag), out = scratch / ("stdout." + tag),
                   err = scratch / ("stderr." + tag);
    WriteFile(in, launch.input);

    std::vector<std::string> environment;
    // Settings of ours that start with CURVES_ are dropped, so the child sees only those the
    // launch names.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "CURVES_", 7) != 0)
            environment.emplace_back(*e);
    for (const auto& [name, value] : launch.env)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, which must not change or go away
    // before the spawn. The same holds for `words` and argv below.
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    // The shell gets the program as $0 and its arguments as $@, so no quoting is needed. With exec
    // the program keeps the shell's pid, so the kill and the measured usage apply to it. If the
    // limit commands fail, the program never starts and the shell's status is reported.
    if (!launch.limits.empty())
        words.insert(words.begin(), {"/bin/sh", "-c", launch.limits + " && exec \"$0\" \"$@\""});
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.close_stdin)
        posix_spawn_file_actions_addclose(&actions, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // The first setting that applies wins: closed, then a descriptor, then a named file, then the
    // capture file.
    if (launch.close_stdout)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (launch.stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.stdout_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1,
                                         launch.stdout_path.empty() ? out.c_str() : launch.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + launch.program + ": " + std::strerror(spawned));
    if (launch.while_running)
        launch.while_running(pid);

    // Where the kernel has no pidfd_open this is -1, and AwaitExit falls back to checking the
    // status every 2 ms.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    Exit exit;
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(launch.limit));
    // The deadline counts from before the spawn, so time spent in while_running uses up part of
    // the limit.
    if (!AwaitExit(pid, pidfd, deadline)) {
        exit.timed_out = true;
        kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // This reaps the child, also after a kill, and is repeated when a signal interrupts it. A
    // killed child normally shows status -1 and signal 9 along with timed_out.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    exit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pidfd >= 0)
        close(pidfd);
    exit.peak_kib = usage.ru_maxrss;
    if (WIFEXITED(status))
        exit.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit.signal = WTERMSIG(status);
    exit.out = ReadFile(out);
    exit.err = ReadFile(err);
    std::error_code ignored;
    for (const fs::path& p : {in, out, err})
        fs::remove(p, ignored);
    return exit;
}

std::string BinPath(const std::string& name) { return std::string(CURVES_BIN_DIR) + "/" + name; }

Exit RunScript(const std::string& program, const std::string& script, const Scratch& scratch, double limit,
               bool on_stdin)
{
    Launch launch;
    launch.limit = limit;
    if (on_stdin)
        launch.input = script;
    return RunScript(program, on_stdin ? "" : script, scratch, std::move(launch));
}

// The script goes into a file named by CURVES_SCRIPT only when the launch has no input and leaves
// standard input open; otherwise `script` is not used. Any program set in the launch is replaced.
Exit RunScript(const std::string& program, const std::string& script, const Scratch& scratch, Launch launch)
{
    static std::atomic<unsigned> serial{0};
    const fs::path file = scratch / ("script." + std::to_string(serial++));
    launch.program = BinPath(program);
    launch.env.emplace_back("CURVES_DISPLAY", "headless");
    if (launch.input.empty() && !launch.close_stdin) {
        WriteFile(file, script);
        launch.env.emplace_back("CURVES_SCRIPT", file.string());
    }
    Exit exit = RunChild(launch, scratch);
    std::error_code ignored;
    fs::remove(file, ignored);
    return exit;
}

std::string Describe(const Exit& exit)
{
    auto clip = [](const std::string& s) { return s.size() > 2000 ? s.substr(0, 2000) + "..." : s; };
    std::ostringstream text;
    text << "status " << exit.status;
    if (exit.signal)
        text << ", signal " << exit.signal << " (" << strsignal(exit.signal) << ")";
    if (exit.timed_out)
        text << ", killed after the time limit";
    // Whole MiB, rounded down: 2047 KiB prints as 1.
    text << ", " << exit.seconds << " s, peak " << exit.peak_kib / 1024 << " MiB\nstderr:\n"
         << clip(exit.err) << "\nstdout:\n"
         << clip(exit.out);
    return text.str();
}

}  // namespace curves::reliability
