/*
 * Starts child processes with posix_spawnp and collects their exit status, run time or early
 * output. Spawn is the common path: it builds the environment and argument arrays and redirects
 * the standard streams. RunProgram and RunCommand then wait for the child and turn its status into
 * a result, while SpawnProgram and SpawnReading hand back a pid still to be reaped. The children
 * share one stderr scratch file, truncated at each start, so its text has to be read before the
 * next child starts.
 */
#include "Child.h"

#include "Bench.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

std::string WriteScratch(const std::string& name, const std::string& text)
{
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

std::string ScratchDirFile(const std::string& name) { return ScratchDir() + "/" + name; }
std::string ProgramPath(const std::string& name) { return std::string(CURVES_PROGRAM_DIR) + "/" + name; }
std::string AllocationCounterPath() { return CURVES_ALLOCATION_COUNTER; }

namespace {

// The driver's environment without the kit's variables and preloads, then
// `extra`.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra)
{
    // Filtering comes first, so that for these names the caller's values are the only ones.
    // Nothing is merged: another name given in the extras and also inherited would appear twice.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("CURVES_") && !v.starts_with("LD_PRELOAD=") && !v.starts_with("DISPLAY="))
            env.emplace_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts argv[0] (a path, or a name looked up in PATH) with stdin from
// /dev/null, stdout to `out_fd` (or /dev/null when it is -1) and stderr to
// `err_path`; its pid, or -1 with the reason in `error`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra, int out_fd,
            const std::string& err_path, std::string* error)
{
    std::vector<std::string> env = ChildEnvironment(env_extra);
    // The spawn call wants null-terminated arrays of mutable char pointers. They point into the
    // strings of env and args, so neither vector may change until the call has returned.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate does not inherit the close-on-exec flag, so a pipe end opened with O_CLOEXEC
    // stays open in the child as its stdout only.
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The error number is the return value here, not errno.
    if (spawned != 0) {
        *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return -1;
    }
    return pid;
}

std::string ErrPath() { return ScratchDir() + "/stderr.txt"; }

// What the child wrote on stderr, on one line.
std::string ErrText()
{
    // An absent or empty file gives an empty string.
    std::ifstream in(ErrPath());
    std::stringstream text;
    text << in.rdbuf();
    std::string said = text.str();
    std::replace(said.begin(), said.end(), '\n', ' ');
    return said;
}

// Takes a status filled in by waitpid: an exit code of 3 reads "status 3", a death by SIGKILL
// "signal 9".
std::string Ending(int status)
{
    return WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

ChildRun RunProgram(const std::string& program, const std::string& script, const std::vector<std::string>& extra)
{
    ChildRun run;
    std::vector<std::string> env = {"CURVES_DISPLAY=headless", "CURVES_SCRIPT=" + script};
    env.insert(env.end(), extra.begin(), extra.end());
    // Taken before the spawn, so the measured time includes creating the process. If the spawn
    // fails, the status stays at -1 and the seconds at 0.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({ProgramPath(program)}, env, -1, ErrPath(), &run.error);
    if (pid < 0)
        return run;
    int status = 0;
    // A signal handler can interrupt the wait. Without the retry, status would still hold 0 and
    // read as a successful exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.status != 0)
        run.error = program + " ended with " + Ending(status) + ": " + ErrText();
    return run;
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& env, std::string* error)
{
    return Spawn({ProgramPath(program)}, env, -1, ErrPath(), error);
}

pid_t SpawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& until, std::chrono::milliseconds timeout, std::string* output,
                   std::string* error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = Spawn(argv, env, fds[1], ErrPath(), error);
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // child's output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[256];
    for (;;) {
        // The whole text is searched after each read, so a marker split between two reads is still
        // found. With "\n" as the marker, reads of "4" and "2\n" leave "42". The output is not
        // cleared on entry, so earlier contents are searched too.
        if (!until.empty() && output->find(until) != std::string::npos) {
            output->resize(output->find(until));
            break;
        }
        // Recomputed each round, so a child that keeps writing without the marker cannot stretch
        // the total beyond the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            *error = argv[0] + " said nothing within " + std::to_string(timeout.count()) + " ms";
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // End of output leaves the loop without an error, even when the marker never came; the
        // caller has to judge the text it got.
        if (n <= 0)
            break;
        output->append(buffer, size_t(n));
    }
    close(fds[0]);
    return pid;
}

// Blocks until the child ends, with no time limit. On success the error string is left untouched.
bool RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* error)
{
    const pid_t pid = Spawn(argv, env, -1, ErrPath(), error);
    if (pid < 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    *error = argv[0] + " " + argv[1] + " ended with " + Ending(status) + ": " + ErrText();
    return false;
}

}  // namespace bench
